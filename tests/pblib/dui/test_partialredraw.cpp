// The window redraws only what changed; what it shows then must be what a full drawing of the
// same state shows, pixel for pixel, for every control of every page and overlay.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "pblib/dui/surface.h"
#include "pblib/dui/tabctrl.h"
#include "tests/pblib/dui/uitestenv.h"

namespace {

// A view has a label, tab selections applied in order as pairs of tab control and page title, and
// at most one overlay (nullptr for none).
struct View {
    const char *name;
    std::vector<std::pair<const wchar_t *, const wchar_t *>> pages;  // tab control, page title
    const wchar_t *overlay;
};

const wchar_t *const kOverlays[] = {L"win_msg_occlusion", L"win_exit_occlusion", L"win_getver_failed"};

// Views are applied one after another to the same window, so each lists only what it changes.
// "custom install" switches only tab_install_info and keeps page_1 and page_install from "quick
// install". The overlay views sit over whatever pages were selected last.
const View kViews[] = {
    {"quick install", {{L"tab_install", L"page_1"}, {L"tab_main", L"page_install"}, {L"tab_install_info", L"page_install_quick"}}, nullptr},
    {"custom install", {{L"tab_install_info", L"page_install_custom"}}, nullptr},
    {"progress", {{L"tab_main", L"page_install_ing"}}, nullptr},
    {"complete", {{L"tab_main", L"page_install_complete"}}, nullptr},
    {"unused protocol page", {{L"tab_main", L"page_install_protocol"}}, nullptr},
    {"agreement", {{L"tab_install", L"page_2"}}, nullptr},
    {"message box", {}, L"win_msg_occlusion"},
    {"exit box", {}, L"win_exit_occlusion"},
    {"version failure", {}, L"win_getver_failed"},
};

// GdiFlush makes GDI finish pending drawing into the bits before they are copied. The copy takes
// one DWORD per pixel, Width × Height in all.
std::vector<DWORD> Pixels(const DUI::Surface &surface)
{
    GdiFlush();
    return std::vector<DWORD>(surface.Bits(), surface.Bits() + surface.Width() * surface.Height());
}

// A hidden control prunes its whole subtree. A visible control with an empty rectangle is left out
// itself, but its children are still walked.
void CollectShown(DUI::Control &control, std::vector<DUI::Control *> &out)
{
    if (!control.IsVisible())
        return;
    if (!IsRectEmpty(&control.Rect()))
        out.push_back(&control);
    for (size_t i = 0; i < control.ChildCount(); ++i)
        CollectShown(*control.Child(i), out);
}

class PartialRedrawTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window.Open());
        // Consent given, so the install controls have their hover and pressed looks too.
        for (const wchar_t *name : {L"btn_page_install_quick", L"link_page_install_custom"})
            window.FindChildByName(name)->SetAttribute(L"enable", L"1");
    }

    // Every overlay's show attribute is set by comparing it with view.overlay, and only then are
    // the tab pages selected.
    void Show(const View &view)
    {
        for (const wchar_t *overlay : kOverlays)
            window.FindChildByName(overlay)->SetAttribute(L"show", overlay == view.overlay ? L"1" : L"0");
        for (const auto &page : view.pages) {
            auto *tabs = window.FindChildByName2<DUI::TabControl>(page.first);
            ASSERT_TRUE(tabs && tabs->SetCurSel(page.second)) << view.name;
            // Each slide must end before the next tab is switched and before the final redraw.
            ASSERT_TRUE(uitest::PumpUntil([&] { return !tabs->IsSliding(); }));
        }
        window.RedrawNow();
    }

    void Send(UINT message, WPARAM wParam, POINT point)
    {
        // Mouse messages take client coordinates, packed into lParam as x in the low word and y in
        // the high word.
        SendMessageW(window.Handle(), message, wParam, MAKELPARAM(point.x, point.y));
    }

    // Draws what the last input changed, then everything, and compares the two.
    void ExpectPartialEqualsFull(const std::string &what)
    {
        // This redraw paints only what the last input invalidated. Relayout and the second redraw
        // then produce the full drawing to compare with.
        window.RedrawNow();
        std::vector<DWORD> partial = Pixels(*window.Frame());
        window.Relayout();
        window.RedrawNow();
        std::vector<DWORD> full = Pixels(*window.Frame());
        ASSERT_EQ(full.size(), partial.size());
        int width = window.Frame()->Width(), differing = 0;
        size_t first = 0;
        // Counts all differing pixels and records the first one, whose index becomes x = i % width
        // and y = i / width. With width 614, index 1230 is 2,2.
        for (size_t i = 0; i < full.size(); ++i) {
            if (full[i] != partial[i] && differing++ == 0)
                first = i;
        }
        EXPECT_EQ(0, differing) << what << ": first at " << first % width << "," << first / width << " partial "
                                << std::hex << partial[first] << " full " << full[first];
    }

    uitest::RecordingWindow window;
};

#ifndef WM_DPICHANGED
// This is the Win32 message number for a DPI change, defined here for headers that lack it.
#define WM_DPICHANGED 0x02E0
#endif

// The parameter is the DPI that the window is switched to.
class PartialRedrawAtDpi : public PartialRedrawTest, public testing::WithParamInterface<UINT> {};

// At 100 % stretched images are blended by GDI, at 150 % they are filtered first: both ways.
TEST_P(PartialRedrawAtDpi, HoverAndPressedLookTheSameAsAFullRedrawForEveryControl)
{
    RECT r;
    GetWindowRect(window.Handle(), &r);
    // The suggested size is 614 x 414 scaled by DPI/96, so 144 DPI gives 921 x 621, the 150 % root
    // of the layout test.
    RECT suggested = {r.left, r.top, r.left + MulDiv(614, GetParam(), 96), r.top + MulDiv(414, GetParam(), 96)};
    SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(GetParam(), GetParam()), reinterpret_cast<LPARAM>(&suggested));
    ASSERT_EQ(GetParam() / 96.0f, window.Scale());
    // A control shown in several views is tested only once, in the first view that shows it.
    std::set<DUI::Control *> tested;
    for (const View &view : kViews) {
        Show(view);
        std::vector<DUI::Control *> shown;
        CollectShown(*window.Root(), shown);
        for (DUI::Control *control : shown) {
            if (!tested.insert(control).second)
                continue;
            POINT center = uitest::CenterOf(*control);
            std::string what = std::string(view.name) + " / " + DUI::WideToUtf8(control->Name()) + " (" +
                               DUI::WideToUtf8(control->ClassName()) + ")";
            Send(WM_MOUSEMOVE, 0, center);
            ExpectPartialEqualsFull(what + " hover");
            Send(WM_LBUTTONDOWN, MK_LBUTTON, center);
            ExpectPartialEqualsFull(what + " pressed");
            // Releasing at -10,-10 ends the press outside every control. ReleaseCapture then frees
            // the mouse for the next control. Together these keep commands empty, as checked at
            // the end.
            Send(WM_LBUTTONUP, 0, POINT{-10, -10});  // released outside: no click
            ReleaseCapture();
        }
    }
    // More than 60 distinct controls must have been tested across all views.
    EXPECT_GT(tested.size(), 60u);
    EXPECT_TRUE(window.commands.empty());
}

// Runs once at 96 DPI (100 %) and once at 144 DPI (150 %).
INSTANTIATE_TEST_SUITE_P(Scales, PartialRedrawAtDpi, testing::Values(96u, 144u));

}  // namespace
