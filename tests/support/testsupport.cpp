/*
 * Implements the shared test helpers: scratch folders, reading and writing files, child processes
 * that rerun this same executable in a named role, and capture of the process log.
 * LMTEST_CHILD_ROLE adds roles to a map during static initialisation. ChildProcess starts this
 * executable with the role switch. In the child, the test main calls RunChildRoleIfAsked before
 * any test runs and returns the role's code. LogCapture points the global log into its scratch
 * folder for its lifetime and reads the dated file back.
 */
#include "tests/support/testsupport.h"

#include <stdio.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "pblib/common/cfileutil.h"
#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"

namespace lmtest {

namespace {

// A function-local static, so the map exists before any role registration that runs during static
// initialisation, whatever order the translation units start in.
std::map<std::string, ChildRole> &Roles()
{
    static std::map<std::string, ChildRole> roles;
    return roles;
}

const char kRoleSwitch[] = "--lmtest-child=";

}  // namespace

// A program that runs until the named event is set: stands in for a running client program.
LMTEST_CHILD_ROLE(wait_for_event)
{
    // Opens or creates the event named by the argument and waits up to 60 seconds: exit 0 when it
    // was set, 1 on timeout or when the wait fails.
    HANDLE release = NamedEvent(argument);
    return WaitForSingleObject(release, 60000) == WAIT_OBJECT_0 ? 0 : 1;
}

ScratchDir::ScratchDir()
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id and an atomically bumped per-process counter give e.g. lmtest_4120_1, then
    // lmtest_4120_2, so parallel test processes and several scratch folders in one process do not
    // collide; the temp path already ends in a backslash.
    static LONG counter = 0;
    char name[64];
    sprintf(name, "lmtest_%lu_%ld", GetCurrentProcessId(), InterlockedIncrement(&counter));
    m_path = std::string(temp) + name;
    MAGA::DelFolder(Wide(m_path), true, true);
    if (!MAGA::CreateDirTree(m_path))
        throw std::runtime_error("cannot create " + m_path);
}

ScratchDir::~ScratchDir() { MAGA::DelFolder(Wide(m_path), true, true); }

std::string ReadFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a file that cannot be opened gives the same empty string as
    // an empty file.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadFileBytes(const std::wstring &path)
{
    DWORD size = 0;
    std::unique_ptr<char[]> bytes(MAGA::GetFileData(path, 0, &size));
    // A null buffer from GetFileData yields an empty string.
    return bytes ? std::string(bytes.get(), size) : std::string();
}

std::wstring Wide(const std::string &path) { return MAGA::MultiByteToWide(path, CP_ACP); }

std::vector<std::string> NamesIn(const std::string &folder, const std::string &pattern)
{
    std::vector<std::string> found;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "\\" + pattern).c_str(), &entry);
    // No match, or no such folder, gives an empty list; in a non-root folder the pattern "*" also
    // returns "." and "..".
    if (find == INVALID_HANDLE_VALUE)
        return found;
    do
        found.push_back(entry.cFileName);
    while (FindNextFileA(find, &entry));
    FindClose(find);
    return found;
}

void WriteFileBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), bytes.size());
}

// A later registration under the same name replaces the earlier one.
void RegisterChildRole(const std::string &name, ChildRole role) { Roles()[name] = role; }

ChildProcess::ChildProcess(const std::string &role, const std::string &argument) : m_process(nullptr)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" ";
    // The role and argument are widened byte by byte, so they must be ASCII; the argument goes
    // unquoted, so only its first space-free word reaches the role as argv[2].
    std::string rest = kRoleSwitch + role + " " + argument;
    command += std::wstring(rest.begin(), rest.end());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    // CreateProcessW may write into the command line, so it gets the string's own writable buffer.
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        throw std::runtime_error("cannot start child role " + role);
    // Only the process handle is kept; the thread handle is closed at once.
    CloseHandle(info.hThread);
    m_process = info.hProcess;
}

ChildProcess::~ChildProcess()
{
    if (m_process) {
        // A child still running when the object goes is terminated with code 1, so a failing test
        // does not leave it behind.
        if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_process, 1);
        CloseHandle(m_process);
    }
}

int ChildProcess::Wait(DWORD milliseconds)
{
    if (WaitForSingleObject(m_process, milliseconds) != WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(m_process, &code);
    return static_cast<int>(code);
}

HANDLE NamedEvent(const std::string &name)
{
    // Manual reset and initially clear; when the name already exists, this opens that event, which
    // is how parent and child reach the same one.
    return CreateEventA(nullptr, TRUE, FALSE, name.c_str());
}

// Called by the test main: runs a child role when asked to, else returns -1.
int RunChildRoleIfAsked(int argc, char **argv)
{
    // Only argv[1] is checked, e.g. "--lmtest-child=wait_for_event" selects wait_for_event; sizeof
    // kRoleSwitch - 1 leaves out the terminating null.
    if (argc < 2 || strncmp(argv[1], kRoleSwitch, sizeof kRoleSwitch - 1) != 0)
        return -1;
    std::string role = argv[1] + sizeof kRoleSwitch - 1;
    auto found = Roles().find(role);
    // An unknown role exits with 99 instead of falling through to the tests.
    if (found == Roles().end())
        return 99;
    // The role gets argv[2], or an empty string when there is none.
    return found->second(argc > 2 ? argv[2] : "");
}

}  // namespace lmtest

namespace lmtest {

// Points the global log, at LOG_INFO, to capture.log in the scratch folder; m_dir is the only
// member, so it exists before this body runs.
LogCapture::LogCapture() { MAGA::GlobalLog().Init(Wide(m_dir / "capture.log"), LOG_INFO); }

// Pointing the log at a folder that does not exist closes the file, so the folder can go.
LogCapture::~LogCapture() { MAGA::GlobalLog().Init(Wide(m_dir / "gone\\capture.log"), LOG_INFO); }

std::string ReadDatedLog(const std::string &folder, const std::string &baseName)
{
    WIN32_FIND_DATAA found;
    // Matches any file ending in "_" plus baseName and reads the first one the listing returns, so
    // with several days present, which one is read follows the listing order.
    HANDLE find = FindFirstFileA((folder + "\\*_" + baseName).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return std::string();
    // The search handle can close first, because the file name is already copied into found.
    FindClose(find);
    return ReadFileBytes(folder + "\\" + found.cFileName);
}

std::string LogCapture::Text() const { return ReadDatedLog(m_dir.Path(), "capture.log"); }

}  // namespace lmtest
