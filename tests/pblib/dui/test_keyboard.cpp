// The keyboard focus in the real main window: reading order, its frame, and where it goes when
// overlays, pages and page turns change what is shown.
#include <gtest/gtest.h>

#include <functional>

#include "pblib/dui/surface.h"
#include "pblib/dui/tabctrl.h"
#include "pblib/dui/turn3dview.h"
#include "tests/pblib/dui/uitestenv.h"

namespace {

using uitest::RecordingWindow;

// Fixture for tests on the real main window, which each test opens through RecordingWindow. Its
// helpers are public so that the table lambdas below, which take a KeyboardTest&, can build scenes
// with them.
class KeyboardTest : public testing::Test {
public:  // the table cases below set scenes up through these
    // A fatal failure here makes gtest skip the test body, so no test runs against a window that
    // failed to open.
    void SetUp() override { ASSERT_TRUE(window.Open()); }

    // Dereferences the lookup's result without a check, so callers pass only names that the main
    // layout holds. With duplicate names, such as btn_main_close, the first match in tree order is
    // returned.
    DUI::Control &Find(const wchar_t *name) { return *window.FindChildByName(name); }
    // The name of the focused control, or "" (the whole tree is searched).
    std::wstring Focused() const { return FocusedIn(*window.Root()); }
    // Visibility goes through the "show" attribute as the text "1" or "0". Messages are then
    // pumped so that any focus change caused by the new visibility has run before the caller reads
    // Focused().
    void Show(const wchar_t *name, bool show)
    {
        Find(name).SetAttribute(L"show", show ? L"1" : L"0");
        uitest::Pump(50);
    }
    // Waits until the tab control's slide has ended, then pumps once more, so that a focus
    // handover that follows the slide has run before the caller checks it.
    void SelectPage(const wchar_t *tab, const wchar_t *title)
    {
        auto *tabs = window.FindChildByName2<DUI::TabControl>(tab);
        tabs->SetCurSel(title);
        uitest::PumpUntil([&] { return !tabs->IsSliding(); });
        uitest::Pump(50);
    }

    RecordingWindow window;

private:
    // Depth-first and pre-order: a control is checked before its children, and the first non-empty
    // name found wins. A focused control whose name is empty reads the same as no focus at all.
    static std::wstring FocusedIn(const DUI::Control &control)
    {
        if (control.HasFocus())
            return control.Name();
        for (size_t i = 0; i < control.ChildCount(); ++i) {
            std::wstring name = FocusedIn(*control.Child(i));
            if (!name.empty())
                return name;
        }
        return L"";
    }
};

TEST_F(KeyboardTest, TabAndShiftTabFollowTheReadingOrderAndWrap)
{
    // Each case has a label for SCOPED_TRACE, a setUp that shapes the scene, and the expected Tab
    // order starting from the control that holds the focus first.
    struct Case {
        const char *scene;
        std::function<void(KeyboardTest &)> setUp;
        std::vector<std::wstring> order;
    } cases[] = {
        {"welcome, agreed",
         [](KeyboardTest &t) {
             // Both install controls start disabled, as MainLayout.StartingStates checks, so they
             // are enabled here to put them in the Tab order.
             t.Find(L"btn_page_install_quick").Enable(true);
             t.Find(L"link_page_install_custom").Enable(true);
         },
         {L"btn_main_close", L"btn_page_install_quick", L"ch_page_install_agree", L"link_page_install_protocol_link",
          L"link_page_install_custom"}},
        {"custom sub-page", [](KeyboardTest &t) { t.SelectPage(L"tab_install_info", L"page_install_custom"); },
         {L"btn_main_close", L"btn_page_install_choose", L"link_page_install_back", L"btn_page_install_custom"}},
        {"licence page", [](KeyboardTest &t) { t.SelectPage(L"tab_install", L"page_2"); },
         {L"btn_main_close", L"richedit_protocol", L"btn_page_continue_setup"}},
        {"exit box", [](KeyboardTest &t) { t.Show(L"win_exit_occlusion", true); },
         {L"btn_exit_title_close", L"btn_exit_channel", L"btn_exit_ok"}},
    };
    // All cases run on the same window, one after another, so each scene builds on the one before
    // it. The exit box, for example, is shown over the licence page that the previous case
    // selected.
    for (Case &c : cases) {
        SCOPED_TRACE(c.scene);
        c.setUp(*this);
        uitest::Pump(50);
        // If the scene left nothing focused, one Tab is expected to land on the first entry of the
        // order.
        if (Focused().empty())
            window.Key(VK_TAB);
        ASSERT_EQ(c.order.front(), Focused());
        std::vector<std::wstring> forward, backward, expectedForward, expectedBackward;
        // N Tabs are sent for N entries, and the i-th Tab expects order[i % N], so the last Tab
        // must wrap back to the first entry. With 3 entries the expected names are order[1],
        // order[2], order[0].
        for (size_t i = 1; i <= c.order.size(); ++i) {
            window.Key(VK_TAB);
            forward.push_back(Focused());
            expectedForward.push_back(c.order[i % c.order.size()]);
        }
        // This starts from order[0], where the forward wrap left the focus, and sends N Shift+Tabs
        // expecting order[N-1] down to order[0]. Writing the test as i-- > 0 lets the unsigned i
        // run from N-1 to 0 without wrapping. With 3 entries it expects order[2], order[1],
        // order[0].
        for (size_t i = c.order.size(); i-- > 0;) {
            window.Key(VK_TAB, true);
            backward.push_back(Focused());
            expectedBackward.push_back(c.order[i]);
        }
        // The comparison is made only after both loops, so a failure shows the whole sequence that
        // was visited, not just the first wrong step.
        EXPECT_EQ(expectedForward, forward);
        EXPECT_EQ(expectedBackward, backward);
    }
}

TEST_F(KeyboardTest, TheFocusedControlIsFramedVisibly)
{
    Find(L"btn_page_install_quick").Enable(true);
    Find(L"link_page_install_custom").Enable(true);
    for (const wchar_t *name : {L"btn_main_close", L"btn_page_install_quick", L"ch_page_install_agree",
                                L"link_page_install_protocol_link", L"link_page_install_custom"}) {
        SCOPED_TRACE(testing::Message() << name);
        DUI::Control &control = Find(name);
        // The rectangle is used directly as frame pixel coordinates for both samplings. It is read
        // once, before the focus changes.
        const RECT r = control.Rect();
        // The redraw happens before sampling, so the baseline is the unfocused look.
        window.RedrawNow();
        std::vector<DWORD> before;
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                before.push_back(window.Frame()->Pixel(x, y));
        control.SetFocus();
        window.RedrawNow();
        // Walks the same row-major order as the first sampling, so before[i] is the same pixel.
        // For the 140 x 40 quick button, the check below needs more than (140 + 40) / 2 = 90
        // changed pixels.
        size_t changed = 0, i = 0;
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                changed += window.Frame()->Pixel(x, y) != before[i++];
        // At least a dotted line around half of the control.
        EXPECT_GT(changed, static_cast<size_t>((r.right - r.left) + (r.bottom - r.top)) / 2);
        // Only the check box and the quick install button have their focused frames written out,
        // as focus_<name>.png in the render folder.
        if (control.Name() == L"ch_page_install_agree" || control.Name() == L"btn_page_install_quick")
            window.Frame()->SavePng(uitest::RenderFolder() + L"/focus_" + control.Name() + L".png");
    }
}

TEST_F(KeyboardTest, OverlaysTakeTheFocusAndGiveItBack)
{
    // Each case pairs an overlay with the control that must hold the focus as soon as that overlay
    // is shown.
    struct Case {
        const wchar_t *overlay, *first;
    } cases[] = {
        {L"win_msg_occlusion", L"btn_main_message_close"},
        {L"win_exit_occlusion", L"btn_exit_title_close"},
        {L"win_getver_failed", L"btn_main_close"},
    };
    for (const Case &c : cases) {
        // Each overlay is run twice: once with the check box focused beforehand and once with
        // nothing focused. Hiding the overlay must restore exactly that state.
        for (bool hadFocus : {true, false}) {
            SCOPED_TRACE(testing::Message() << (hadFocus ? "focus on the check box " : "no focus ") << c.first);
            window.Root()->FindChildByName(L"ch_page_install_agree")->SetFocus();
            if (!hadFocus)
                window.SetFocusedControl(nullptr);
            uitest::Pump(50);
            Show(c.overlay, true);
            // The first control is looked up inside the overlay. btn_main_close occurs four times
            // in the tree, and a plain Find would return page_1's copy rather than the copy in
            // win_getver_failed.
            DUI::Control *first = Find(c.overlay).FindChildByName(c.first);
            EXPECT_TRUE(first->HasFocus());
            window.Key(VK_TAB);
            EXPECT_FALSE(first->HasFocus());
            EXPECT_TRUE(Find(c.overlay).FindChildByName(Focused()) != nullptr) << "Tab stays in the overlay";
            Show(c.overlay, false);
            // After the overlay hides, the focus is back on the check box, or nothing is focused,
            // just as before the overlay was shown.
            EXPECT_EQ(hadFocus ? L"ch_page_install_agree" : L"", Focused());
        }
    }
}

TEST_F(KeyboardTest, TheLaterOfTwoOverlaysHoldsTheFocusUntilItGoes)
{
    Show(L"win_msg_occlusion", true);
    // One Tab moves the focus from the message box's first control to its OK button.
    window.Key(VK_TAB);
    EXPECT_EQ(L"btn_main_message_ok", Focused());
    Show(L"win_exit_occlusion", true);
    // The exit box, shown over the message box, takes the focus. Hiding it must restore the OK
    // button that had the focus, not the message box's first control.
    EXPECT_EQ(L"btn_exit_title_close", Focused());
    Show(L"win_exit_occlusion", false);
    EXPECT_EQ(L"btn_main_message_ok", Focused());
}

TEST_F(KeyboardTest, ANewPageTakesTheFocusWhenTheFocusedControlGoes)
{
    // The link starts disabled and must be enabled before it can take the focus.
    Find(L"link_page_install_custom").Enable(true);
    Find(L"link_page_install_custom").SetFocus();
    // The custom sub-page hides the quick page, link included, so the focus moves to the new
    // page's first control.
    SelectPage(L"tab_install_info", L"page_install_custom");
    EXPECT_EQ(L"btn_page_install_choose", Focused());

    Find(L"btn_main_close").SetFocus();  // still shown after the change: it keeps the focus
    SelectPage(L"tab_install_info", L"page_install_quick");
    EXPECT_EQ(L"btn_main_close", Focused());
}

TEST_F(KeyboardTest, APageTurnHandsTheFocusOnWhenItEnds)
{
    auto *turn = window.FindChildByName2<DUI::Turn3dView>(L"turn3d");
    auto *main = window.FindChildByName2<DUI::TabControl>(L"tab_main");
    Find(L"btn_page_install_quick").Enable(true);
    Find(L"btn_page_install_quick").SetFocus();
    // Turns tab_main from page_install to page_install_ing. FindPage gives the index that Page
    // turns into the page control.
    ASSERT_TRUE(turn->Turn(main->Page(main->FindPage(L"page_install")), main->Page(main->FindPage(L"page_install_ing"))));
    uitest::Pump(50);
    EXPECT_EQ(L"", Focused()) << "nothing has the focus while the pages turn";
    // The ASSERT on PumpUntil's result ends the test if the turn never reports its end.
    // turnsFinished counts the turns the window has seen finish.
    ASSERT_TRUE(uitest::PumpUntil([&] { return window.turnsFinished == 1; }));
    main->SetCurSel(L"page_install_ing");  // what the window does when the turn ends
    uitest::Pump(50);
    EXPECT_EQ(L"btn_main_close", Focused()) << "the progress page has no control: the window's first";

    // A turn that ends on the page it started from gives the focus back.
    Find(L"btn_main_close").SetFocus();
    auto *install = window.FindChildByName2<DUI::TabControl>(L"tab_install");
    // No SetCurSel follows this turn, so tab_install still shows page 0 when the turn ends, and
    // the close button focused beforehand must hold the focus again.
    ASSERT_TRUE(turn->Turn(install->Page(0), install->Page(1)));
    ASSERT_TRUE(uitest::PumpUntil([&] { return window.turnsFinished == 2; }));
    uitest::Pump(50);
    EXPECT_EQ(L"btn_main_close", Focused());
}

TEST_F(KeyboardTest, AltF4AndEscapeCloseLikeTheCloseButton)
{
    SendMessageW(window.Handle(), WM_SYSKEYDOWN, VK_F4, 0x20000001);  // bit 29: Alt is held
    // The lParam flags are Win32 keystroke bits: a repeat count of 1, bit 29 for Alt, bit 30 for
    // the key having been down, and bit 31 for release.
    SendMessageW(window.Handle(), WM_SYSKEYUP, VK_F4, 0xE0000001);
    uitest::Pump(50);
    // closes counts the close requests that RecordingWindow records. Escape must add a second one.
    EXPECT_EQ(1, window.closes);
    window.Key(VK_ESCAPE);
    EXPECT_EQ(2, window.closes);
}

}  // namespace
