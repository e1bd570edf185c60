/*
 * Checks start-up pieces of the installer: how ParseCommandLine sorts a command line into a
 * window, silent, layout or refused run, the rules InstallPath uses to pick and measure the
 * install folder, that a main window with no handle posts nothing, and that the console control
 * handler cancels a silent install or a layout already under way. The cancellation tests run
 * against the shared test server with one file served slowly, while a helper thread calls the
 * handler with Ctrl+C until a run accepts it.
 */
#include <gtest/gtest.h>

#include "pblib/common/ctransfer.h"
#include "src/base/lmsettings.h"
#include "src/lminstaller/commandline.h"
#include "src/lminstaller/console.h"
#include "src/lminstaller/exitcodes.h"
#include "src/lminstaller/installpath.h"
#include "src/lminstaller/layoutmode.h"
#include "src/lminstaller/maindlg.h"
#include "src/lminstaller/silentinstall.h"
#include "tests/support/testserver.h"
#include "tests/support/testsupport.h"

namespace {

TEST(CommandLine, WindowSilentLayoutOrRefused)
{
    // Single-letter aliases keep the case table narrow; X is the refused mode, whose other fields
    // go unchecked.
    const LaunchOptions::Mode W = LaunchOptions::Window, S = LaunchOptions::Silent, L = LaunchOptions::Layout,
                              X = LaunchOptions::Invalid;
    // Each row gives the raw line, the expected mode and the four expected values, each empty when
    // its option is absent.
    struct Case {
        const wchar_t *line;
        LaunchOptions::Mode mode;
        const wchar_t *folder, *layout, *source, *log;
    } cases[] = {
        {L"LMInstaller.exe", W, L"", L"", L"", L""},
        {L"\"C:\\Program Files\\x\\LMInstaller.exe\"", W, L"", L"", L"", L""},
        {L"\"C:\\a b\\LMInstaller.exe\"   ", W, L"", L"", L"", L""},
        {L"LMInstaller.exe /S", S, L"", L"", L"", L""},
        {L"LMInstaller.exe /s", S, L"", L"", L"", L""},
        {L"LMInstaller.exe /S /D=C:\\Program Files (x86)\\\x5b66\x6821 apps  ", S,
         L"C:\\Program Files (x86)\\\x5b66\x6821 apps", L"", L"", L""},
        {L"LMInstaller.exe /S \"/D=C:\\a b\"", S, L"C:\\a b", L"", L"", L""},
        {L"LMInstaller.exe /S /D=\"C:\\a b\"", S, L"C:\\a b", L"", L"", L""},
        {L"LMInstaller.exe /S /D=C:\\x /S", S, L"C:\\x /S", L"", L"", L""},  // /D= takes the rest
        // Layouts and logs: values quoted whole or in part, a final backslash kept.
        {L"LMInstaller.exe /layout \\\\srv\\share\\lumora", L, L"", L"\\\\srv\\share\\lumora", L"", L""},
        {L"LMInstaller.exe /LAYOUT \"D:\\Layout\\\" /LOG=\"D:\\logs\\a b.log\"", L, L"", L"D:\\Layout\\", L"",
         L"D:\\logs\\a b.log"},
        {L"LMInstaller.exe /layout=D:\\L", L, L"", L"D:\\L", L"", L""},
        {L"LMInstaller.exe /S /SOURCE=\\\\srv\\share\\lumora /log=C:\\x.log /D=C:\\Apps", S, L"C:\\Apps",
         L"", L"\\\\srv\\share\\lumora", L"C:\\x.log"},
        {L"LMInstaller.exe \"/SOURCE=M:\\room 12\"", W, L"", L"", L"M:\\room 12", L""},
        {L"LMInstaller.exe /LOG=C:\\x.log", W, L"", L"", L"", L"C:\\x.log"},
        // What the window does not know it ignores; an unattended run refuses it.
        {L"LMInstaller.exe /X --from-portal S", W, L"", L"", L"", L""},
        {L"LMInstaller.exe /X /LOG=C:\\x.log", W, L"", L"", L"", L"C:\\x.log"},
        {L"LMInstaller.exe /S /SS", X, L"", L"", L"", L""},
        {L"LMInstaller.exe /layout D:\\L /X", X, L"", L"", L"", L""},
        {L"LMInstaller.exe /D=C:\\x", X, L"", L"", L"", L""},
        {L"LMInstaller.exe /S /D=", X, L"", L"", L"", L""},
        {L"LMInstaller.exe /layout", X, L"", L"", L"", L""},
        {L"LMInstaller.exe /layout /S", X, L"", L"", L"", L""},
        {L"LMInstaller.exe /layout D:\\L /S", X, L"", L"", L"", L""},
        {L"LMInstaller.exe /layout D:\\L /SOURCE=D:\\M", X, L"", L"", L"", L""},
        {L"LMInstaller.exe /layout D:\\L /layout D:\\M", X, L"", L"", L"", L""},
        {L"LMInstaller.exe /S /SOURCE=", X, L"", L"", L"", L""},
        {L"LMInstaller.exe /S /LOG=a /LOG=b", X, L"", L"", L"", L""},
    };
    for (const Case &c : cases) {
        // Each wide character is cut down to a char, which only affects the trace text; lines with
        // non-ASCII characters show mangled there.
        SCOPED_TRACE(std::string(c.line, c.line + wcslen(c.line)));
        const LaunchOptions options = ParseCommandLine(c.line);
        EXPECT_EQ(c.mode, options.mode);
        // A refused line must come with an explanation in problem, and its parsed values are not
        // compared.
        if (c.mode == X) {
            EXPECT_FALSE(options.problem.empty());
            continue;
        }
        EXPECT_EQ(std::wstring(c.folder), options.installFolder);
        EXPECT_EQ(std::wstring(c.layout), options.layoutFolder);
        EXPECT_EQ(std::wstring(c.source), options.sourceFolder);
        EXPECT_EQ(std::wstring(c.log), options.logFile);
    }
    // ignored keeps the unknown words in their order, including S without a slash, which is not
    // read as /S.
    EXPECT_EQ((std::vector<std::wstring>{L"/X", L"--from-portal", L"S"}),
              ParseCommandLine(L"LMInstaller.exe /X --from-portal S").ignored);
}

TEST(MainWindow, NotificationsAfterTheWindowIsGoneAreNotPosted)
{
    CMainDlg window;  // never created, as after its destruction: no window handle
    // Both notification entry points are called the way the worker would call them after the
    // window has closed.
    window.OnUpgradeStatus(US_DOWN_ITEM, 5, L"x.dll");
    window.OnDownProgress(L"x.dll.cab", 10, 5);
    MSG message;
    // A post to no window would land in this thread's own queue, its copy never freed.
    EXPECT_FALSE(PeekMessageW(&message, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
}

TEST(InstallPath, ProductFolderRules)
{
    // A chosen folder already named after the product, matched without regard to case, is kept.
    // Anything else gets the product folder appended, even a name that only contains the product
    // name, a drive root or a path with a final separator. Backslashes come back as forward
    // slashes.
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
    // An empty path and the drive Q:, expected to be absent, must both fail.
    EXPECT_FALSE(InstallPath::FreeBytesOf(L"", &freeBytes));
    EXPECT_FALSE(InstallPath::FreeBytesOf(L"Q:/Nowhere", &freeBytes));
}

TEST(InstallPath, FreeSpaceTurnsRedAtFiveHundredMebibytes)
{
    // 524288000 bytes is 500 × 1024 × 1024; exactly that amount still gets the low-space colour,
    // and one byte more gets the normal one.
    EXPECT_STREQ(L"#ff5e60", InstallPath::FreeSpaceColour(0));
    EXPECT_STREQ(L"#ff5e60", InstallPath::FreeSpaceColour(524288000));
    EXPECT_STREQ(L"#999999", InstallPath::FreeSpaceColour(524288001));
}

// Wine does not deliver console control events here, so the handler the console would call
// is called directly, while a real run goes on: until it answers TRUE, nothing is registered.
class ConsoleControlTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The runs below reach the test server over TLS, so its CA file is set as the one to
        // trust.
        MAGA::SetTrustedCaFile(lmtest::TestServer::Get().CaFile());
        // Before any run the handler returns FALSE, which is why the thread below keeps retrying
        // until a run has registered something to cancel.
        EXPECT_FALSE(OnConsoleControl(CTRL_C_EVENT)) << "nothing to cancel yet";
        m_pressCtrlC = CreateThread(nullptr, 0, [](void *) -> DWORD {
            // Up to 400 tries 50 ms apart, about 20 seconds, after which the thread gives up and
            // the run is left to finish on its own.
            for (int i = 0; i < 400 && !OnConsoleControl(CTRL_C_EVENT); ++i)
                Sleep(50);
            return 0;
        }, nullptr, 0, nullptr);
    }
    void TearDown() override
    {
        // 30 seconds leaves room beyond the thread's 20 seconds of tries, so the handle is
        // normally closed only after the thread has ended.
        WaitForSingleObject(m_pressCtrlC, 30000);
        CloseHandle(m_pressCtrlC);
    }

    // slow_ms 100 on the large cab keeps the download going long enough for the Ctrl+C to reach
    // the run while it is still working.
    lmtest::ServerFaults faults{R"({"/e2e/ok/pc/res/big.dat.cab": {"slow_ms": 100}})"};
    lmtest::ScratchDir dir;
    lmtest::LogCapture log;
    const std::string packageUrl = lmtest::TestServer::Get().Url() + "/e2e/ok/pc";

private:
    HANDLE m_pressCtrlC = nullptr;
};

TEST_F(ConsoleControlTest, CancelsTheRunningInstallation)
{
    SilentInstallRequest request;
    // The path is widened byte by byte, which keeps an ASCII scratch path intact.
    request.installFolder = std::wstring(dir.Path().begin(), dir.Path().end());
    request.packageUrl = packageUrl;
    request.versionName = "8.0.3.2505141";
    EXPECT_EQ(kExitCancelled, RunSilentInstall(request));
    // The log line must report code 9 as well as the returned kExitCancelled.
    EXPECT_TRUE(log.Contains("[RunSilentInstall] exit code : 9"));
    // Nothing read back means the executable never reached the product folder, so the cancel came
    // before files were moved into place.
    EXPECT_FALSE(lmtest::ReadFileBytes(dir / "Lumora\\LMLanuch.exe").size()) << "nothing is moved";
}

TEST_F(ConsoleControlTest, StopsTheLayoutBeingWritten)
{
    // Only the name and url are filled in, which is all RunLayout is given to fetch the package
    // from the test server.
    LMAppVersionInfo version;
    version.versionName = "8.0.3.2505141";
    version.url = packageUrl;
    EXPECT_EQ(kExitCancelled, RunLayout(lmtest::Wide(dir / "layout"), version));
    EXPECT_TRUE(log.Contains("[RunLayout] exit code : 9"));
    EXPECT_FALSE(lmtest::ReadFileBytes(dir / "layout\\version.json").size()) << "the layout stays incomplete";
}

}  // namespace
