// Helpers shared by the test executables: scratch folders, files, and child processes that
// run a role of the same test executable (for cross-process cases).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace lmtest {

// A fresh folder under %TEMP%, deleted with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::string &Path() const { return m_path; }  // ANSI, backslashes, no trailing "\"
    std::string operator/(const std::string &relative) const { return m_path + "\\" + relative; }

private:
    std::string m_path;
};

std::string ReadFileBytes(const std::string &path);
std::string ReadFileBytes(const std::wstring &path);  // by its UTF-16 name, of any length
// A path of the tests (ANSI, as ScratchDir gives it) as the wide path the product takes.
std::wstring Wide(const std::string &path);
// The names in folder that match pattern ("*" and "?" as FindFirstFile takes them).
std::vector<std::string> NamesIn(const std::string &folder, const std::string &pattern);
void WriteFileBytes(const std::string &path, const std::string &bytes);

// Roles are functions of the test executable that a child process runs instead of the tests;
// the child's exit code is the role's result.
typedef std::function<int(const std::string &argument)> ChildRole;
void RegisterChildRole(const std::string &name, ChildRole role);

class ChildProcess {
public:
    ChildProcess(const std::string &role, const std::string &argument);
    ~ChildProcess();
    // Exit code, or -1 when the child did not end within the time.
    int Wait(DWORD milliseconds = 60000);
    HANDLE Handle() const { return m_process; }

private:
    HANDLE m_process;
};

// A named event that parent and child use to hand over control.
HANDLE NamedEvent(const std::string &name);

}  // namespace lmtest

// Registers a child role at static initialisation: LMTEST_CHILD_ROLE(name) { ... return 0; }
#define LMTEST_CHILD_ROLE(name)                                                              \
    static int ChildRole_##name([[maybe_unused]] const std::string &argument);                               \
    static const bool kChildRoleRegistered_##name =                                          \
        (lmtest::RegisterChildRole(#name, ChildRole_##name), true);                          \
    static int ChildRole_##name([[maybe_unused]] const std::string &argument)

// In a child role: ends the role with the failing line's number as its exit code.
#define LMTEST_CHILD_CHECK(condition) \
    do {                              \
        if (!(condition))             \
            return __LINE__;          \
    } while (0)

namespace lmtest {

// The log that CLog wrote for baseName in folder (it prefixes the day: 20261215_baseName).
std::string ReadDatedLog(const std::string &folder, const std::string &baseName);

// Sends the process log (WriteLog) to a file of its own for the scope; Text() reads it back.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::string Text() const;
    bool Contains(const std::string &piece) const { return Text().find(piece) != std::string::npos; }

private:
    ScratchDir m_dir;
};

}  // namespace lmtest
