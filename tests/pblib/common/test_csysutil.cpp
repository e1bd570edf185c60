#include "pblib/common/csysutil.h"

#include <gtest/gtest.h>

#include "tests/support/testsupport.h"

namespace {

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
    EXPECT_EQ("Windows Server", MAGA::OsNameOf(Version(10, 0, 0, VER_NT_SERVER)));
    EXPECT_EQ("Windows Server", MAGA::OsNameOf(Version(6, 1, 1, VER_NT_DOMAIN_CONTROLLER)));
}

TEST(Windows, TrueVersionOfTheRunningSystem)
{
    OSVERSIONINFOEXW v;
    ASSERT_TRUE(MAGA::GetTrueWindowsVersion(&v));
    EXPECT_GE(v.dwMajorVersion, 5u);
    EXPECT_TRUE(MAGA::IsWindowsVersionOrGreater(v.dwMajorVersion, v.dwMinorVersion, v.wServicePackMajor));
    EXPECT_TRUE(MAGA::IsWindowsVersionOrGreater(5, 1, 0));
    EXPECT_FALSE(MAGA::IsWindowsVersionOrGreater(v.dwMajorVersion + 1, 0, 0));
    EXPECT_FALSE(MAGA::IsWindowsVersionOrGreater(v.dwMajorVersion, v.dwMinorVersion, v.wServicePackMajor + 1));
    EXPECT_EQ(MAGA::OsNameOf(v), MAGA::GetOsName());
}

TEST(Processes, FindAndKillByImageName)
{
    lmtest::ScratchDir dir;
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string image = "LmVictim" + std::to_string(GetCurrentProcessId()) + ".exe";
    const std::string program = dir / image;
    ASSERT_TRUE(CopyFileA(self, program.c_str(), FALSE));

    const std::string eventName = "lmtest_never_" + std::to_string(GetCurrentProcessId());
    HANDLE never = lmtest::NamedEvent(eventName);
    PROCESS_INFORMATION infos[2] = {};
    for (PROCESS_INFORMATION &info : infos) {
        std::string command = "\"" + program + "\" --lmtest-child=wait_for_event " + eventName;
        STARTUPINFOA startup = {sizeof startup};
        ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
        CloseHandle(info.hThread);
    }
    Sleep(300);

    std::vector<DWORD> found;
    ASSERT_TRUE(MAGA::FindProcessByName(image.substr(0, 2) + "VICTIM" + image.substr(8), found));  // any case
    ASSERT_EQ(2u, found.size());
    EXPECT_TRUE(found[0] == infos[0].dwProcessId || found[1] == infos[0].dwProcessId);

    EXPECT_TRUE(MAGA::KillProcessByName(image));
    for (PROCESS_INFORMATION &info : infos) {
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, 10000));
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        EXPECT_EQ(1067u, code);
        CloseHandle(info.hProcess);
    }
    EXPECT_TRUE(MAGA::FindProcessByName(image, found));
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(MAGA::KillProcessByName("no-such-program.exe"));
    CloseHandle(never);
}

}  // namespace
