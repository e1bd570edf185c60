#include <gtest/gtest.h>

#include "pblib/common/ctransfer.h"
#include "src/base/lmsettings.h"
#include "src/lminstaller/commandline.h"
#include "src/lminstaller/exitcodes.h"
#include "src/lminstaller/installpath.h"
#include "src/lminstaller/silentinstall.h"
#include "tests/support/testserver.h"
#include "tests/support/testsupport.h"

namespace {

TEST(CommandLine, WindowSilentOrRefused)
{
    struct Case {
        const wchar_t *line;
        LaunchOptions::Mode mode;
        const wchar_t *folder;
    } cases[] = {
        {L"LMInstaller.exe", LaunchOptions::Window, L""},
        {L"\"C:\\Program Files\\x\\LMInstaller.exe\"", LaunchOptions::Window, L""},
        {L"\"C:\\a b\\LMInstaller.exe\"   ", LaunchOptions::Window, L""},
        {L"LMInstaller.exe /S", LaunchOptions::Silent, L""},
        {L"LMInstaller.exe /s", LaunchOptions::Silent, L""},
        {L"LMInstaller.exe /S /D=C:\\Program Files (x86)\\\x5b66\x6821 apps  ", LaunchOptions::Silent,
         L"C:\\Program Files (x86)\\\x5b66\x6821 apps"},
        {L"LMInstaller.exe /S \"/D=C:\\a b\"", LaunchOptions::Silent, L"C:\\a b"},
        {L"LMInstaller.exe /S /D=\"C:\\a b\"", LaunchOptions::Silent, L"C:\\a b"},
        {L"LMInstaller.exe /S /D=C:\\x /S", LaunchOptions::Silent, L"C:\\x /S"},  // /D= takes the rest
        {L"LMInstaller.exe /X", LaunchOptions::Invalid, L""},
        {L"LMInstaller.exe /S /SS", LaunchOptions::Invalid, L""},
        {L"LMInstaller.exe /D=C:\\x", LaunchOptions::Invalid, L"C:\\x"},
        {L"LMInstaller.exe /S /D=", LaunchOptions::Invalid, L""},
        {L"LMInstaller.exe S", LaunchOptions::Invalid, L""},
    };
    for (const Case &c : cases) {
        const LaunchOptions options = ParseCommandLine(c.line);
        EXPECT_EQ(c.mode, options.mode) << std::string(c.line, c.line + wcslen(c.line));
        if (c.mode == LaunchOptions::Silent) {
            EXPECT_EQ(std::wstring(c.folder), options.installFolder);
        }
        if (c.mode == LaunchOptions::Invalid) {
            EXPECT_FALSE(options.problem.empty());
        }
    }
}

TEST(InstallPath, ProductFolderRules)
{
    struct Case {
        const wchar_t *chosen, *folder;
    } cases[] = {
        {L"D:\\", L"D:/Lumora"},
        {L"D:\\Apps\\LUMORA", L"D:/Apps/LUMORA"},
        {L"D:\\Apps\\Lumora2", L"D:/Apps/Lumora2/Lumora"},
        {L"D:\\Apps\\", L"D:/Apps/Lumora"},
        {L"D:/Apps/myLumora", L"D:/Apps/myLumora/Lumora"},
        {L"C:\\Program Files (x86)\\Lumora", L"C:/Program Files (x86)/Lumora"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(std::wstring(c.folder), InstallPath::WithProductFolder(c.chosen));
}

TEST(InstallPath, DefaultIsUnderTheProgramFilesOf32BitPrograms)
{
    const std::wstring folder = InstallPath::Default();
    EXPECT_EQ(L"C:/Program Files (x86)/Lumora", folder);
    ULONGLONG freeBytes = 0;
    EXPECT_TRUE(InstallPath::FreeBytesOf(folder, &freeBytes));
    EXPECT_GT(freeBytes, 0u);
    EXPECT_FALSE(InstallPath::FreeBytesOf(L"", &freeBytes));
    EXPECT_FALSE(InstallPath::FreeBytesOf(L"Q:/Nowhere", &freeBytes));
}

TEST(InstallPath, FreeSpaceTurnsRedAtFiveHundredMebibytes)
{
    EXPECT_STREQ(L"#ff5e60", InstallPath::FreeSpaceColour(0));
    EXPECT_STREQ(L"#ff5e60", InstallPath::FreeSpaceColour(524288000));
    EXPECT_STREQ(L"#999999", InstallPath::FreeSpaceColour(524288001));
}

// Wine does not deliver console control events here, so the handler the console would call
// is called directly, while a real installation runs.
TEST(SilentInstall, ConsoleControlCancelsTheRunningInstallation)
{
    MAGA::SetTrustedCaFile(lmtest::TestServer::Get().CaFile());
    lmtest::ServerFaults faults(R"({"/e2e/ok/pc/res/big.dat.cab": {"slow_ms": 100}})");
    lmtest::ScratchDir dir;
    lmtest::LogCapture log;
    SilentInstallRequest request;
    request.installFolder = std::wstring(dir.Path().begin(), dir.Path().end());
    request.packageUrl = lmtest::TestServer::Get().Url() + "/e2e/ok/pc";
    request.versionName = "8.0.3.2505141";

    EXPECT_FALSE(OnConsoleControl(CTRL_C_EVENT)) << "nothing to cancel yet";
    HANDLE pressCtrlC = CreateThread(nullptr, 0, [](void *) -> DWORD {
        for (int i = 0; i < 400 && !OnConsoleControl(CTRL_C_EVENT); ++i)
            Sleep(50);
        return 0;
    }, nullptr, 0, nullptr);
    EXPECT_EQ(kExitCancelled, RunSilentInstall(request));
    WaitForSingleObject(pressCtrlC, 30000);
    CloseHandle(pressCtrlC);
    EXPECT_TRUE(log.Contains("[RunSilentInstall] exit code : 9"));
    EXPECT_FALSE(lmtest::ReadFileBytes(dir / "Lumora\\LMLanuch.exe").size()) << "nothing is moved";
}

}  // namespace
