#include "src/lminstaller/maindlg.h"

#include <gtest/gtest.h>

#include "pblib/dui/control.h"
#include "src/lminstaller/installpath.h"
#include "tests/pblib/dui/uitestenv.h"
#include "tests/support/plainlistener.h"
#include "tests/support/testsupport.h"

namespace {

// The main window shown as start-up shows it, with a version to install and the licence agreed.
void OpenAgreed(CMainDlg &window, const std::string &packageUrl)
{
    ASSERT_TRUE(window.Create(nullptr, RECT{0, 0, 0, 0}));
    SendMessageW(window.Handle(), WM_INITDIALOG, 0, 0);
    window.CenterWindow();
    window.AnimateHostWindow(60, AW_ACTIVATE | AW_CENTER);
    uitest::Pump(50);
    window.m_packageUrl = packageUrl;  // as after the version query
    DUI::Control *agree = window.FindChildByName(L"ch_page_install_agree");
    ASSERT_TRUE(agree);
    agree->OnClick();
}

bool Shown(CMainDlg &window, const wchar_t *name)
{
    DUI::Control *control = window.FindChildByName(name);
    return control && control->IsVisible();
}

// Handles the queue up to and with the status message the test posted; what the worker posts
// after it stays unread.
bool DispatchThrough(HWND window, int status)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 5000) {
        MSG message;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
        if (message.hwnd == window && message.message == WM_UPGRADE_STATUS && LOWORD(message.wParam) == status)
            return true;
    }
    return false;
}

TEST(MainWindowHandlers, MissingControlIsLoggedUnderTheButtonThatWasClicked)
{
    CMainDlg window;
    OpenAgreed(window, "https://cdn.example/lumora/pc");
    DUI::Control *quick = window.FindChildByName(L"btn_page_install_quick");
    ASSERT_TRUE(quick);
    ASSERT_TRUE(quick->IsEnabled()) << "agreeing enables quick install";
    window.FindChildByName(L"tab_main")->SetAttribute(L"name", L"tab_gone");

    lmtest::LogCapture log;
    quick->OnClick();
    uitest::Pump(50);
    const std::string logged = log.Text();
    EXPECT_NE(std::string::npos, logged.find("[CMainDlg::OnQuickInstallClick] can not find control obj")) << logged;
    EXPECT_EQ(std::string::npos, logged.find("[CMainDlg::OnInstallClick]")) << logged;
    DestroyWindow(window.Handle());
}

// The worker's last notification can be on its way while the exit box asks whether to leave:
// the question then no longer stands, and a confirmed exit ends the window whatever the outcome.
TEST(MainWindowHandlers, TheWorkersLastWordEndsTheExitQuestion)
{
    struct Case {
        const char *name;
        UpgradeStatus last;
        bool confirmed;  // the user pressed OK in the exit box before the last word was read
    } cases[] = {
        {"completed while asking", US_COMPLETE, false},
        {"failed while asking", US_DOWN_FAILED, false},
        {"completed, then exit confirmed", US_COMPLETE, true},
        {"failed, then exit confirmed", US_INSTALL_FAILED, true},
    };
    const std::wstring installFolder = InstallPath::Default();
    const bool folderExisted = GetFileAttributesW(installFolder.c_str()) != INVALID_FILE_ATTRIBUTES;
    lmtest::PlainListener silentServer(false);  // the installation downloads nothing, ends only when told
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        CMainDlg window;
        OpenAgreed(window, "https://127.0.0.1:" + std::to_string(silentServer.Port()) + "/pc");
        window.FindChildByName(L"btn_page_install_quick")->OnClick();
        SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
        ASSERT_TRUE(Shown(window, L"win_exit_occlusion")) << "closing while installing asks first";

        PostMessageW(window.Handle(), WM_UPGRADE_STATUS, test.last, 0);
        if (test.confirmed)
            window.FindChildByName(L"btn_exit_ok")->OnClick();
        ASSERT_TRUE(DispatchThrough(window.Handle(), test.last));

        if (test.confirmed) {
            EXPECT_FALSE(IsWindow(window.Handle())) << "the window stays open after the user chose to leave";
            continue;
        }
        EXPECT_FALSE(Shown(window, L"win_exit_occlusion")) << "the exit box still asks about a finished run";
        EXPECT_EQ(test.last != US_COMPLETE, Shown(window, L"win_msg_occlusion")) << "the failure is told";
        DestroyWindow(window.Handle());
    }
    if (!folderExisted)
        RemoveDirectoryW(installFolder.c_str());  // the runs above left it empty
}

}  // namespace
