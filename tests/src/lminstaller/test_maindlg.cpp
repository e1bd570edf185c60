#include "src/lminstaller/maindlg.h"

#include <gtest/gtest.h>

#include "pblib/dui/control.h"
#include "tests/pblib/dui/uitestenv.h"
#include "tests/support/testsupport.h"

namespace {

TEST(MainWindowHandlers, MissingControlIsLoggedUnderTheButtonThatWasClicked)
{
    CMainDlg window;
    ASSERT_TRUE(window.Create(nullptr, RECT{0, 0, 0, 0}));
    SendMessageW(window.Handle(), WM_INITDIALOG, 0, 0);
    window.CenterWindow();
    window.AnimateHostWindow(60, AW_ACTIVATE | AW_CENTER);
    uitest::Pump(50);
    window.m_packageUrl = "https://cdn.example/lumora/pc";  // a version to install, as after the query
    DUI::Control *agree = window.FindChildByName(L"ch_page_install_agree");
    DUI::Control *quick = window.FindChildByName(L"btn_page_install_quick");
    ASSERT_TRUE(agree && quick);
    agree->OnClick();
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

}  // namespace
