// The real main window under the virtual display: creation, messages, mouse and keyboard input.
#include <gtest/gtest.h>

#include <vector>

#include "pblib/dui/button.h"
#include "pblib/dui/inputrouter.h"
#include "pblib/dui/surface.h"
#include "pblib/dui/tabctrl.h"
#include "tests/pblib/dui/uitestenv.h"

namespace {

using uitest::RecordingWindow;

// Each test opens its own RecordingWindow; Find dereferences the lookup without checking it.
class HostWindowTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(window.Open()); }

    DUI::Control &Find(const wchar_t *name) { return *window.FindChildByName(name); }
    // Clicks the centre of the control in client coordinates.
    void ClickOn(const wchar_t *name) { window.Click(uitest::CenterOf(Find(name))); }

    RecordingWindow window;
};

TEST_F(HostWindowTest, IsABorderlessTranslucentToolWindowOfTheLayoutsSize)
{
    HWND hwnd = window.Handle();
    EXPECT_EQ(1, window.initDialogs);
    LONG style = GetWindowLongW(hwnd, GWL_STYLE), exStyle = GetWindowLongW(hwnd, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME));
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(exStyle & WS_EX_LAYERED);
    RECT r;
    GetWindowRect(hwnd, &r);
    // The size is the layout's 614×414 times the DPI scale, rounded; at scale 1.0 that is exactly
    // 614×414.
    EXPECT_EQ(lroundf(614 * window.Scale()), r.right - r.left);
    EXPECT_EQ(lroundf(414 * window.Scale()), r.bottom - r.top);
    wchar_t className[64];
    GetClassNameW(hwnd, className, 64);
    EXPECT_STREQ(L"SOUIHOST", className);
    wchar_t title[64];
    GetWindowTextW(hwnd, title, 64);
    EXPECT_STREQ(L"安装卢摩拉", title);
    window.SetTitle(L"卢摩拉-安装");
    // SetTitle changes the window text, so FindWindowW finds the window by its new title.
    EXPECT_EQ(hwnd, FindWindowW(nullptr, L"卢摩拉-安装"));
}

TEST_F(HostWindowTest, IsCentredOnTheWorkArea)
{
    RECT r, work;
    GetWindowRect(window.Handle(), &r);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // A tolerance of 1 allows for integer halving of odd sizes.
    EXPECT_NEAR((work.left + work.right) / 2, (r.left + r.right) / 2, 1);
    EXPECT_NEAR((work.top + work.bottom) / 2, (r.top + r.bottom) / 2, 1);
}

TEST_F(HostWindowTest, ClickDeliversTheSendersName)
{
    ClickOn(L"btn_main_close");
    ClickOn(L"btn_page_install_quick");  // disabled: nothing
    Find(L"btn_page_install_quick").SetAttribute(L"enable", L"1");
    // Only this click, after enabling, produces a command for the quick button; the one before it
    // added nothing.
    ClickOn(L"btn_page_install_quick");
    ClickOn(L"link_page_install_protocol_link");
    EXPECT_EQ((std::vector<std::wstring>{L"btn_main_close", L"btn_page_install_quick",
                                          L"link_page_install_protocol_link"}),
              window.commands);
}

TEST_F(HostWindowTest, PressAndReleaseOnDifferentControlsIsNoClick)
{
    POINT from = uitest::CenterOf(Find(L"link_page_install_protocol_link"));
    POINT to = uitest::CenterOf(Find(L"btn_main_close"));
    // Sent directly, so no real cursor moves; the press on the link and the release on the close
    // button are on different controls, and neither counts as a click.
    SendMessageW(window.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    SendMessageW(window.Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    SendMessageW(window.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    EXPECT_TRUE(window.commands.empty());
}

TEST_F(HostWindowTest, CheckBoxClickFlipsTheCheckedFlagAndReportsBothStates)
{
    auto &agree = *window.FindChildByName2<DUI::CheckBox>(L"ch_page_install_agree");
    ClickOn(L"ch_page_install_agree");
    ASSERT_EQ(1u, window.stateChanges.size());
    // The layout starts the box checked, so the first click has the flag in the old state and not
    // in the new.
    EXPECT_TRUE(window.stateChanges[0].first & DUI::kStateChecked);
    EXPECT_FALSE(window.stateChanges[0].second & DUI::kStateChecked);
    EXPECT_FALSE(agree.IsChecked());
    ClickOn(L"ch_page_install_agree");
    ASSERT_EQ(2u, window.stateChanges.size());
    EXPECT_FALSE(window.stateChanges[1].first & DUI::kStateChecked);
    EXPECT_TRUE(window.stateChanges[1].second & DUI::kStateChecked);
    EXPECT_TRUE(window.commands.empty());  // a check box sends no command
}

TEST_F(HostWindowTest, SubscribedHandlerHearsTheStateChange)
{
    DUI::Control &agree = Find(L"ch_page_install_agree");
    DWORD newState = 0xFFFF;
    agree.Subscribe(DUI::kEventStateChanged, [&](DUI::Event &event) { newState = event.newState; });
    ClickOn(L"ch_page_install_agree");
    // The handler runs within the click, so newState is already set when ClickOn returns.
    EXPECT_EQ(0u, newState & DUI::kStateChecked);
}

TEST_F(HostWindowTest, HoverFollowsTheMouse)
{
    DUI::Control &close = Find(L"btn_main_close");
    auto moveTo = [&](POINT point) {
        // SetCursorPos moves the real cursor in screen coordinates; hover follows from the mouse
        // messages the pump delivers.
        ClientToScreen(window.Handle(), &point);
        SetCursorPos(point.x, point.y);
        uitest::Pump(60);
    };
    auto hovered = [&] { return (close.State() & DUI::kStateHover) != 0; };
    moveTo(uitest::CenterOf(close));
    EXPECT_TRUE(hovered());
    moveTo(POINT{300, 300});
    EXPECT_FALSE(hovered());
    moveTo(uitest::CenterOf(close));
    RECT r;
    GetWindowRect(window.Handle(), &r);
    SetCursorPos(r.right + 50, r.bottom + 50);  // leaving the window ends the hover too
    // The hover ends only once the window hears the mouse leave, hence the wait.
    EXPECT_TRUE(uitest::PumpUntil([&] { return !hovered(); }, 2000));
}

TEST_F(HostWindowTest, TabReachesButtonsLinksAndTheCheckBoxAndSpaceOrEnterPresses)
{
    window.Key(VK_TAB);  // page_1's close button comes first in reading order
    EXPECT_TRUE(Find(L"btn_main_close").HasFocus());
    window.Key(VK_SPACE);
    window.Key(VK_TAB);  // the disabled quick install button and custom link are skipped
    EXPECT_TRUE(Find(L"ch_page_install_agree").HasFocus());
    window.Key(VK_SPACE);
    window.Key(VK_TAB);
    EXPECT_TRUE(Find(L"link_page_install_protocol_link").HasFocus());
    window.Key(VK_RETURN);
    window.Key(VK_TAB, true);
    EXPECT_TRUE(Find(L"ch_page_install_agree").HasFocus());
    // Space on the close button and Enter on the link each sent a command; Space on the check box
    // changed its state once.
    EXPECT_EQ((std::vector<std::wstring>{L"btn_main_close", L"link_page_install_protocol_link"}), window.commands);
    EXPECT_EQ(1u, window.stateChanges.size());
}

TEST_F(HostWindowTest, AnOverlayKeepsTheKeyboardToItself)
{
    Find(L"win_exit_occlusion").SetAttribute(L"show", L"1");
    // A router over the root gives the tab order; with the overlay shown, only the overlay's
    // buttons are in it.
    DUI::InputRouter router(*window.Root());
    std::vector<std::wstring> names;
    for (DUI::Control *c : router.FocusOrder())
        names.push_back(c->Name());
    EXPECT_EQ((std::vector<std::wstring>{L"btn_exit_title_close", L"btn_exit_channel", L"btn_exit_ok"}), names);
    ClickOn(L"btn_exit_channel");
    EXPECT_EQ(std::vector<std::wstring>{L"btn_exit_channel"}, window.commands);
    window.Click(POINT{300, 100});  // on the dark layer over the quick install page: nothing
    EXPECT_EQ(1u, window.commands.size());
}

TEST_F(HostWindowTest, EscapeClosesLikeTheCloseButton)
{
    window.Key(VK_ESCAPE);
    // Escape is counted as one close.
    EXPECT_EQ(1, window.closes);
}

TEST_F(HostWindowTest, CaptionAreasDragTheWindow)
{
    RECT before;
    GetWindowRect(window.Handle(), &before);
    auto hitTest = [&](int x, int y) {
        // WM_NCHITTEST takes screen coordinates, so offsets from the window's top-left corner are
        // added.
        return SendMessageW(window.Handle(), WM_NCHITTEST, 0, MAKELPARAM(before.left + x, before.top + y));
    };
    EXPECT_EQ(HTCAPTION, hitTest(60, 100));   // the white band
    EXPECT_EQ(HTCAPTION, hitTest(307, 190));  // over the title text in the band
    POINT agree = uitest::CenterOf(Find(L"ch_page_install_agree"));
    // CenterOf gives client coordinates; adding them to the window's corner works because this
    // popup has no caption or frame.
    EXPECT_EQ(HTCLIENT, hitTest(agree.x, agree.y));

    // Real input: press on the band, move, release.
    int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    std::vector<INPUT> inputs;
    auto at = [&](LONG x, LONG y, DWORD flags) {
        INPUT input = {};
        input.type = INPUT_MOUSE;
        // Absolute mouse input uses 0..65535 across the primary screen; MulDiv maps x = 0 to 0 and
        // x = width - 1 to 65535.
        input.mi.dx = MulDiv(x, 65535, screenWidth - 1);
        input.mi.dy = MulDiv(y, 65535, screenHeight - 1);
        input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
        inputs.push_back(input);
    };
    LONG x = before.left + 60, y = before.top + 100;
    // The cursor is first placed on the band without a button, so the press lands there.
    at(x, y, 0);
    at(x, y, MOUSEEVENTF_LEFTDOWN);
    at(x + 40, y + 20, 0);
    at(x + 80, y + 30, 0);
    at(x + 80, y + 30, MOUSEEVENTF_LEFTUP);
    // All at once: the system's move loop runs inside the button-down message until the release.
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    uitest::Pump(300);
    RECT after;
    GetWindowRect(window.Handle(), &after);
    // The window moves by the release point minus the press point: 80 across and 30 down.
    EXPECT_EQ(before.left + 80, after.left);
    EXPECT_EQ(before.top + 30, after.top);
}

TEST_F(HostWindowTest, SubPagesSlideAndAreFoundByTitle)
{
    auto &info = *window.FindChildByName2<DUI::TabControl>(L"tab_install_info");
    EXPECT_FALSE(info.SetCurSel(L"no_such_page"));
    ASSERT_TRUE(info.SetCurSel(L"page_install_custom"));
    EXPECT_EQ(1, info.CurSel());
    EXPECT_TRUE(info.IsSliding());
    EXPECT_TRUE(uitest::PumpUntil([&] { return !info.IsSliding(); }));
    EXPECT_TRUE(Find(L"ed_page_install_path").IsShownInTree());
    EXPECT_FALSE(Find(L"btn_page_install_quick").IsShownInTree());
}

TEST_F(HostWindowTest, TheScreenShowsTheLayeredWindow)
{
    window.RedrawNow();
    uitest::Pump(100);
    RECT r;
    GetWindowRect(window.Handle(), &r);
    DUI::Surface shot(r.right - r.left, r.bottom - r.top);
    HDC screen = GetDC(nullptr);
    // Copies what the screen shows, so the layered window's composed pixels are read.
    BitBlt(shot.Dc(), 0, 0, shot.Width(), shot.Height(), screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    shot.SavePng(uitest::RenderFolder() + L"/screen_welcome.png");
    // The top byte is masked off before comparing with white.
    EXPECT_EQ(0xFFFFFFu, shot.Pixel(60, 100) & 0xFFFFFF);  // the white band
    // The blue title under the logo.
    int bluish = 0;
    for (int x = 220; x < 400; ++x) {
        DWORD p = shot.Pixel(x, 182);
        // A pixel counts when its low byte is above 200 and bits 16 to 23 are below 120; across
        // the 180 columns of row 182, more than 5 must match.
        bluish += (p & 0xFF) > 200 && ((p >> 16) & 0xFF) < 120;
    }
    EXPECT_GT(bluish, 5);
}

#ifndef WM_DPICHANGED
// Defined here for headers that lack the message.
#define WM_DPICHANGED 0x02E0
#endif

// The window moved to a monitor of 144 DPI (or the user changed the scale): it takes the
// rectangle Windows suggests and lays out and draws everything at 150 %.
TEST_F(HostWindowTest, DpiChangeTakesTheSuggestedRectangleAndLaysOutAndDrawsAtTheNewScale)
{
    ASSERT_EQ(1.0f, window.Scale()) << "the test prefix runs at 96 DPI";
    const wchar_t *const names[] = {L"tab_install", L"btn_main_close", L"btn_page_install_quick",
                                    L"ch_page_install_agree", L"prog_install_ing", L"richedit_protocol",
                                    L"btn_exit_ok", L"turn3d"};
    std::unique_ptr<DUI::Control> reference = uitest::LoadMainLayout(1.5f);
    ASSERT_TRUE(reference);
    auto sendDpi = [&](UINT dpi, RECT suggested) {
        // wParam carries the new DPI in both words and lParam points to the suggested rectangle,
        // which the window must take exactly.
        SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        RECT now;
        GetWindowRect(window.Handle(), &now);
        EXPECT_TRUE(EqualRect(&now, &suggested)) << dpi << ": " << now.left << "," << now.top << "," << now.right
                                                 << "," << now.bottom;
    };
    RECT before;
    GetWindowRect(window.Handle(), &before);
    std::vector<RECT> at100;
    for (const wchar_t *name : names)
        at100.push_back(Find(name).Rect());

    // 921×621 is 614×414 at 1.5: 614 × 1.5 = 921 and 414 × 1.5 = 621.
    sendDpi(144, RECT{before.left - 150, before.top - 100, before.left - 150 + 921, before.top - 100 + 621});
    EXPECT_EQ(1.5f, window.Scale());
    ASSERT_TRUE(window.Frame());
    EXPECT_EQ(921, window.Frame()->Width());
    EXPECT_EQ(621, window.Frame()->Height());
    for (size_t i = 0; i < at100.size(); ++i) {  // nested layouts round at every level
        // Rectangles must equal those of a layout loaded at 1.5 directly; scaling the 100 %
        // rectangle is only checked to within 2 pixels.
        const RECT &got = Find(names[i]).Rect(), &want = reference->FindChildByName(names[i])->Rect();
        EXPECT_TRUE(EqualRect(&got, &want)) << DUI::WideToUtf8(names[i]);
        EXPECT_NEAR(at100[i].left * 1.5, got.left, 2) << DUI::WideToUtf8(names[i]);
        EXPECT_NEAR(at100[i].bottom * 1.5, got.bottom, 2) << DUI::WideToUtf8(names[i]);
    }
    // Drawn at the new size: the white band, and the quick install button where it now lies.
    EXPECT_EQ(0xFFFFFFFFu, window.Frame()->Pixel(90, 150));
    EXPECT_EQ(0xFFB5D7FBu, window.Frame()->Pixel(363, 460));
    window.Frame()->SavePng(uitest::RenderFolder() + L"/dpi_144.png");

    // Going back to 96 DPI must restore the first rectangle and the original layout exactly.
    sendDpi(96, before);  // and back
    EXPECT_EQ(614, window.Frame()->Width());
    RECT quick = Find(L"btn_page_install_quick").Rect();
    EXPECT_TRUE(EqualRect(&quick, &at100[2]));
}

TEST(HostWindow, DestroyingTheApplicationWindowEndsTheLoopWithOne)
{
    RecordingWindow window;
    ASSERT_TRUE(window.Open());
    // With closes no longer swallowed, WM_CLOSE destroys the window; Run then returns 1 and the
    // handle reads null.
    window.swallowClose = false;
    PostMessageW(window.Handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(1, uitest::App().Run());
    EXPECT_EQ(nullptr, window.Handle());
    EXPECT_EQ(1, window.closes);
}

TEST(HostWindow, HideAnimationHidesAndShowAnimationShows)
{
    RecordingWindow window;
    ASSERT_TRUE(window.Open());
    // AW_HIDE must leave the window hidden and AW_ACTIVATE must leave it shown, each call
    // returning true.
    EXPECT_TRUE(window.AnimateHostWindow(80, AW_HIDE | AW_CENTER));
    EXPECT_FALSE(IsWindowVisible(window.Handle()));
    EXPECT_TRUE(window.AnimateHostWindow(80, AW_ACTIVATE | AW_CENTER));
    EXPECT_TRUE(IsWindowVisible(window.Handle()));
}

TEST(HostWindow, UnknownLayoutFailsCleanly)
{
    class Missing : public DUI::HostWindow {
    public:
        Missing() : HostWindow(L"LAYOUT:XML_NOT_THERE") {}
    } window;
    // A layout name that cannot be loaded makes Create return null and write the message checked
    // below to the log.
    EXPECT_EQ(nullptr, window.Create(nullptr, RECT{0, 0, 0, 0}));
    EXPECT_NE(std::string::npos, uitest::LogText().find("[HostWindow::Create] cannot load the layout LAYOUT:XML_NOT_THERE"));
}

}  // namespace
