/*
 * Tests the Windows version helpers, first on version records built by hand and then on the
 * running system. It also tests the process finder and the folder-scoped process terminator. The
 * process test copies this test executable, under a name that contains the current process id,
 * into folders inside and outside the target. Each copy is started in a child mode that waits on a
 * named event nobody sets. The test then expects only the copies under the target folder to be
 * ended, before the call returns.
 */
#include "pblib/common/csysutil.h"

#include <gtest/gtest.h>

#include "pblib/common/cstrutil.h"
#include "tests/support/testsupport.h"

namespace {

// Only the version numbers, service pack and product type are filled. The rest of the record is
// zeroed, so no result depends on stray fields.
OSVERSIONINFOEXW Version(DWORD major, DWORD minor, WORD servicePack, BYTE productType = VER_NT_WORKSTATION)
{
    OSVERSIONINFOEXW v = {};
    v.dwMajorVersion = major;
    v.dwMinorVersion = minor;
    v.wServicePackMajor = servicePack;
    v.wProductType = productType;
    return v;
}

TEST(Windows, NamesOfVersions)
{
    // Names follow the table, not a formula. 5.0 reads "Unknown". 5.1 sp3 and 5.2 sp2 both read
    // "Windows XP sp3". Vista and 7 show their service packs. Any major above 10 reads "Windows
    // 10".
    struct Case {
        DWORD major, minor;
        WORD sp;
        const char *name;
    } cases[] = {
        {5, 0, 4, "Unknown"},        {5, 1, 0, "Windows XP"},       {5, 1, 3, "Windows XP sp3"},
        {5, 2, 2, "Windows XP sp3"}, {6, 0, 1, "Windows Vista sp1"}, {6, 0, 2, "Windows Vista sp2"},
        {6, 1, 0, "Windows 7"},      {6, 1, 1, "Windows 7 sp1"},    {6, 2, 0, "Windows 8"},
        {6, 3, 0, "Windows 8.1"},    {10, 0, 0, "Windows 10"},      {11, 0, 0, "Windows 10"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.name, MAGA::OsNameOf(Version(c.major, c.minor, c.sp))) << c.major << "." << c.minor << " sp" << c.sp;
    // A server or domain-controller product type gives one name whatever the version numbers are.
    EXPECT_EQ("Windows Server", MAGA::OsNameOf(Version(10, 0, 0, VER_NT_SERVER)));
    EXPECT_EQ("Windows Server", MAGA::OsNameOf(Version(6, 1, 1, VER_NT_DOMAIN_CONTROLLER)));
}

TEST(Windows, TrueVersionOfTheRunningSystem)
{
    OSVERSIONINFOEXW v;
    ASSERT_TRUE(MAGA::GetTrueWindowsVersion(&v));
    EXPECT_GE(v.dwMajorVersion, 5u);
    // The system must count as at least its own reported version and at least 5.1. It must not
    // count as one major version, or one service pack, above what was reported.
    EXPECT_TRUE(MAGA::IsWindowsVersionOrGreater(v.dwMajorVersion, v.dwMinorVersion, v.wServicePackMajor));
    EXPECT_TRUE(MAGA::IsWindowsVersionOrGreater(5, 1, 0));
    EXPECT_FALSE(MAGA::IsWindowsVersionOrGreater(v.dwMajorVersion + 1, 0, 0));
    EXPECT_FALSE(MAGA::IsWindowsVersionOrGreater(v.dwMajorVersion, v.dwMinorVersion, v.wServicePackMajor + 1));
    EXPECT_EQ(MAGA::OsNameOf(v), MAGA::GetOsName());
}

// Starts a copy of this test program at path that waits for a named event nobody sets.
PROCESS_INFORMATION StartWaiting(const std::string &path, const std::string &eventName)
{
    char self[MAX_PATH];
    // The child is a copy of the running test executable, so the child mode it is asked for is
    // handled by this same program.
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    CopyFileA(self, path.c_str(), FALSE);
    // The path is quoted in case the scratch folder contains spaces. CreateProcessA may write into
    // the command-line buffer, hence the writable std::string storage.
    std::string command = "\"" + path + "\" --lmtest-child=wait_for_event " + eventName;
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION info = {};
    CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
    // Only the process handle is needed by callers, so the thread handle is closed at once.
    CloseHandle(info.hThread);
    return info;
}

TEST(Processes, OnlyProgramsInsideTheFolderAreEnded)
{
    lmtest::ScratchDir dir;
    // The process id in the image name keeps parallel runs from finding or ending each other's
    // copies.
    const std::string image = "LmVictim" + std::to_string(GetCurrentProcessId()) + ".exe";
    // The third folder's name begins with the first's, so a plain prefix match on paths would
    // wrongly take it in.
    for (const char *folder : {"Lumora", "Lumora\\bin", "Lumora2"})
        CreateDirectoryA((dir / folder).c_str(), nullptr);
    const std::string eventName = "lmtest_never_" + std::to_string(GetCurrentProcessId());
    HANDLE never = lmtest::NamedEvent(eventName);
    // Two inside the folder (one a level down); a same-named program in a folder whose name
    // merely begins like it, and one elsewhere, stay.
    PROCESS_INFORMATION inside[] = {StartWaiting(dir / "Lumora\\" + image, eventName),
                                    StartWaiting(dir / "Lumora\\bin\\" + image, eventName)};
    PROCESS_INFORMATION outside[] = {StartWaiting(dir / "Lumora2\\" + image, eventName),
                                     StartWaiting(dir / image, eventName)};
    for (const PROCESS_INFORMATION &info : inside)
        ASSERT_NE(nullptr, info.hProcess);
    // Gives the four copies time to start before they are searched for.
    Sleep(300);

    std::vector<DWORD> found;
    // substr(0, 2) and substr(8) keep the text around the middle six letters, which are replaced
    // by an uppercase spelling. So the finder must match names in any case, and it returns all
    // four copies, inside the folder or not.
    ASSERT_TRUE(MAGA::FindProcessByName(image.substr(0, 2) + "VICTIM" + image.substr(8), found));  // any case
    EXPECT_EQ(4u, found.size());

    std::vector<MAGA::EndedProcess> ended;
    const std::wstring folder = MAGA::MultiByteToWide(dir / "Lumora", CP_ACP);
    // The list holds a name that matches nothing and the target name twice. The call must still
    // succeed and report each of the two inside copies once, each marked as exited.
    ASSERT_TRUE(MAGA::EndProcessesInFolder({"no-such-program.exe", image, image}, folder, 10000, ended));
    ASSERT_EQ(2u, ended.size()) << "a name listed twice ends each program once";
    for (const MAGA::EndedProcess &process : ended)
        EXPECT_TRUE(process.exited);
    for (const PROCESS_INFORMATION &info : inside) {
        // A zero timeout only polls, so WAIT_OBJECT_0 here proves the process had already exited
        // when the call returned.
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, 0)) << "ended before the call returned";
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        EXPECT_EQ(1067u, code);
        CloseHandle(info.hProcess);
    }
    for (const PROCESS_INFORMATION &info : outside) {
        EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(info.hProcess, 0)) << "still running";
        // The outside copies are ended by the test and awaited, so none outlives it.
        TerminateProcess(info.hProcess, 0);
        WaitForSingleObject(info.hProcess, 10000);
        CloseHandle(info.hProcess);
    }
    CloseHandle(never);
}

}  // namespace
