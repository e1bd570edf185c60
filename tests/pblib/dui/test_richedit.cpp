// The licence text: laying out rich text, and the rich edit on the real window.
#include <gtest/gtest.h>

#include "pblib/dui/richedit.h"
#include "pblib/dui/surface.h"
#include "pblib/dui/tabctrl.h"
#include "pblib/dui/textflow.h"
#include "tests/pblib/dui/uitestenv.h"

namespace {

// Builds a paragraph holding one run with all of the text, the given alignment and default
// formatting otherwise.
DUI::Rtf::Paragraph Para(const std::wstring &text, DUI::Rtf::Align align = DUI::Rtf::Align::Left)
{
    DUI::Rtf::Paragraph paragraph;
    DUI::Rtf::Run run;
    run.text = text;
    paragraph.runs.push_back(run);
    paragraph.format.align = align;
    return paragraph;
}

// Lays the paragraphs out at the given pixel width and scale 1, and returns the flow so its lines
// and height can be read.
DUI::TextFlow Flow(const std::vector<DUI::Rtf::Paragraph> &paragraphs, int width)
{
    DUI::Rtf::Document document;
    document.paragraphs = paragraphs;
    DUI::TextFlow flow;
    flow.Layout(document, width, 1, L"");
    return flow;
}

TEST(TextFlow, WrapsChineseAnywhereButNotBeforeClosingPunctuation)
{
    // 12 pt characters are 16 px wide: 10 fit in 165 px.
    DUI::TextFlow flow = Flow({Para(L"一二三四五六七八九十，十一十二")}, 165);
    // Ten characters of 16 px need 160 px, so 165 px would hold ten. But the comma may not open a
    // line, so the tenth character moves down with it and the first line keeps nine.
    ASSERT_EQ(2u, flow.LineCount());
    EXPECT_EQ(L"一二三四五六七八九", flow.LineText(0));
    EXPECT_EQ(L"十，十一十二", flow.LineText(1));
}

TEST(TextFlow, WrapsLatinTextBetweenWordsAndKeepsForcedBreaks)
{
    DUI::TextFlow flow = Flow({Para(L"alpha beta gamma delta\nepsilon")}, 100);
    // At 100 px the four words cannot share one line, so at least three lines come out. Breaks
    // fall at spaces, and the newline puts epsilon on a line of its own, the last one.
    ASSERT_GE(flow.LineCount(), 3u);
    for (size_t i = 0; i < flow.LineCount(); ++i) {
        std::wstring line = flow.LineText(i);
        // An empty line is given a placeholder character so that line[0] is never read past the
        // end.
        EXPECT_NE(L' ', line.empty() ? L'x' : line[0]) << "line " << i << " starts with a space";
        EXPECT_EQ(std::wstring::npos, line.find(L"lph a")) << "words stay whole";
    }
    EXPECT_EQ(L"epsilon", flow.LineText(flow.LineCount() - 1));
}

TEST(TextFlow, EmptyParagraphsStillTakeALine)
{
    DUI::TextFlow one = Flow({Para(L"字")}, 300), three = Flow({Para(L"字"), Para(L""), Para(L"字")}, 300);
    EXPECT_EQ(3u, three.LineCount());
    // An empty paragraph still takes one line's height, so three paragraphs are three times as
    // tall as one.
    EXPECT_EQ(3 * one.Height(), three.Height());
}

class RichEditTest : public testing::Test {
protected:
    // Opens the real window, switches the install tab to page_2, where the licence is, and redraws
    // at once so the rich edit has its rectangle, scroll range and drawn frame before each test.
    void SetUp() override
    {
        ASSERT_TRUE(window.Open());
        window.FindChildByName2<DUI::TabControl>(L"tab_install")->SetCurSel(L"page_2");
        licence = window.FindChildByName2<DUI::RichEdit>(L"richedit_protocol");
        ASSERT_TRUE(licence);
        window.RedrawNow();
    }

    void Wheel(int delta)
    {
        // Wheel messages carry screen coordinates, so the licence centre is converted from client
        // coordinates first.
        POINT at = uitest::CenterOf(*licence);
        ClientToScreen(window.Handle(), &at);
        SendMessageW(window.Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(at.x, at.y));
    }

    uitest::RecordingWindow window;
    DUI::RichEdit *licence = nullptr;
};

TEST_F(RichEditTest, ShowsTheLicenceWrappedWithRoomToScroll)
{
    const RECT &r = licence->Rect();
    // The document is more than three times the visible height, so there is room to scroll.
    EXPECT_GT(licence->DocumentHeight(), 3 * (r.bottom - r.top));
    EXPECT_GT(licence->ScrollMaximum(), 0);
    window.Frame()->SavePng(uitest::RenderFolder() + L"/screen_agreement.png");
    // Text is drawn, and none of it runs into the gap before the scrollbar.
    int ink = 0, overrun = 0;
    LONG gapRight = licence->ScrollBar().Rect().left;
    // Only columns left of the scrollbar are scanned. A pixel whose blue byte is below 160 counts
    // as ink, and ink in the last 10 columns before the bar counts as overrun.
    for (LONG y = r.top; y < r.bottom; ++y) {
        for (LONG x = r.left; x < gapRight; ++x) {
            bool dark = (window.Frame()->Pixel(x, y) & 0xFF) < 160;
            ink += dark;
            overrun += dark && x >= gapRight - 10;
        }
    }
    EXPECT_GT(ink, 2000);
    EXPECT_EQ(0, overrun);
}

TEST_F(RichEditTest, WheelScrollsAndStopsAtTheTop)
{
    // A negative delta scrolls down: one notch moves past 0, two more move further, and ten
    // notches up stop at 0 instead of going negative.
    Wheel(-WHEEL_DELTA);
    int after = licence->ScrollPosition();
    EXPECT_GT(after, 0);
    Wheel(-2 * WHEEL_DELTA);
    EXPECT_GT(licence->ScrollPosition(), after);
    Wheel(10 * WHEEL_DELTA);
    EXPECT_EQ(0, licence->ScrollPosition());
}

TEST_F(RichEditTest, ThumbDragAndTrackClick)
{
    RECT thumb = licence->ScrollBar().ThumbRect();
    POINT grab = {(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    // The mouse first moves onto the thumb, then presses, drags 40 px down and releases; the thumb
    // must follow within a pixel.
    SendMessageW(window.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(grab.x, grab.y));
    SendMessageW(window.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grab.x, grab.y));
    SendMessageW(window.Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(grab.x, grab.y + 40));
    SendMessageW(window.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(grab.x, grab.y + 40));
    RECT moved = licence->ScrollBar().ThumbRect();
    EXPECT_NEAR(thumb.top + 40, moved.top, 1);
    EXPECT_GT(licence->ScrollPosition(), 0);

    // After a return to the top, a click 3 px above the bottom of the track lies below the thumb
    // and scrolls down by exactly one page.
    licence->ScrollTo(0);
    int page = licence->ScrollBar().Page();
    const RECT &bar = licence->ScrollBar().Rect();
    window.Click(POINT{(bar.left + bar.right) / 2, bar.bottom - 3});
    EXPECT_EQ(page, licence->ScrollPosition());
}

TEST_F(RichEditTest, KeyboardScrollsOnceItHasTheFocus)
{
    // Keys reach the licence only once it has the focus: End goes to the maximum, Home back to 0,
    // and Page Down moves forward.
    licence->SetFocus();
    window.Key(VK_END);
    EXPECT_EQ(licence->ScrollMaximum(), licence->ScrollPosition());
    window.Key(VK_HOME);
    EXPECT_EQ(0, licence->ScrollPosition());
    window.Key(VK_NEXT);
    EXPECT_GT(licence->ScrollPosition(), 0);
}

TEST(RichEdit, RejectsBytesThatAreNoRtfAndKeepsItsDocument)
{
    std::unique_ptr<DUI::Control> root = uitest::LoadMainLayout();
    ASSERT_TRUE(root);
    auto *licence = root->FindChildByName2<DUI::RichEdit>(L"richedit_protocol");
    int height = licence->DocumentHeight();
    // Bytes that are not an RTF document are refused, the height of the old document is kept, and
    // the reason is logged.
    EXPECT_FALSE(licence->LoadRtf("plain text"));
    EXPECT_EQ(height, licence->DocumentHeight());
    EXPECT_NE(std::string::npos, uitest::LogText().find("[RichEdit::LoadRtf] not a document"));
    // SetAttribute returns false for readOnly, and for an rtf address that does not resolve.
    EXPECT_FALSE(licence->SetAttribute(L"readOnly", L"0"));  // a viewer only
    EXPECT_FALSE(licence->SetAttribute(L"rtf", L"rtf:rtf_missing"));
}

}  // namespace
