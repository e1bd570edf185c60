// The page-turn control on the real window.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <vector>

#include "pblib/dui/surface.h"
#include "pblib/dui/tabctrl.h"
#include "pblib/dui/turn3dview.h"
#include "pblib/dui/turnprojection.h"
#include "tests/pblib/dui/uitestenv.h"

namespace {

class Turn3dTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window.Open());
        turn = window.FindChildByName2<DUI::Turn3dView>(L"turn3d");
        tabs = window.FindChildByName2<DUI::TabControl>(L"tab_install");
        ASSERT_TRUE(turn && tabs);
    }

    uitest::RecordingWindow window;
    DUI::Turn3dView *turn = nullptr;
    DUI::TabControl *tabs = nullptr;
};

TEST_F(Turn3dTest, TurnsInFramesThenShowsTheContentHidesItselfAndReports)
{
    EXPECT_EQ(18, turn->FrameCount());
    DUI::Control *content = window.Root()->Child(0);
    ASSERT_TRUE(turn->Turn(tabs->Page(0), tabs->Page(1)));
    EXPECT_TRUE(turn->IsTurning());
    EXPECT_TRUE(turn->IsVisible());
    EXPECT_FALSE(content->IsVisible());
    EXPECT_FALSE(turn->Turn(tabs->Page(1), tabs->Page(0)));  // one turn at a time

    int lastFrame = 0;
    bool framesInOrder = true, savedMiddle = false;
    ASSERT_TRUE(uitest::PumpUntil([&] {
        if (turn->IsTurning()) {
            framesInOrder = framesInOrder && turn->FramesShown() >= lastFrame;
            lastFrame = turn->FramesShown();
            if (!savedMiddle && lastFrame >= turn->FrameCount() / 2 - 1) {
                window.RedrawNow();
                window.Frame()->SavePng(uitest::RenderFolder() + L"/turn_midway.png");
                // Where the page stood, the narrowed page leaves the turn's background.
                EXPECT_EQ(0xFFEEF3F9u, window.Frame()->Pixel(12, 200));
                savedMiddle = true;
            }
        }
        return window.turnsFinished > 0;
    }));
    EXPECT_TRUE(framesInOrder);
    EXPECT_EQ(turn->FrameCount() - 1, lastFrame);  // the last frame ends the turn instead of drawing
    EXPECT_EQ(1, window.turnsFinished);
    EXPECT_FALSE(turn->IsTurning());
    EXPECT_FALSE(turn->IsVisible());
    EXPECT_TRUE(content->IsVisible());
    EXPECT_EQ(0, tabs->CurSel());  // selecting the back page is the handler's job
    EXPECT_TRUE(turn->Turn(tabs->Page(0), tabs->Page(1)));  // ready for the next
}

// The page over the turn's opaque background colour (#EEF3F9), channel by channel.
DWORD OverHole(DWORD pixel)
{
    const DWORD hole = 0xFFEEF3F9, keep = 255 - (pixel >> 24);
    DWORD result = 0;
    for (int shift = 0; shift < 32; shift += 8)
        result |= (((pixel >> shift) & 0xFF) + (((hole >> shift) & 0xFF) * keep + 127) / 255) << shift;
    return result;
}

TEST_F(Turn3dTest, FirstFrameFacesTheViewerAndShowsTheWindowUnchanged)
{
    window.RedrawNow();
    const DUI::Surface &frame = *window.Frame();
    GdiFlush();
    std::vector<DWORD> before(frame.Bits(), frame.Bits() + frame.Width() * frame.Height());
    RECT page = tabs->Page(0)->Rect();
    ASSERT_TRUE(turn->Turn(tabs->Page(0), tabs->Page(1)));
    window.RedrawNow();
    EXPECT_EQ(0, turn->FramesShown());
    int differing = 0, translucent = 0;
    for (int y = 0; y < frame.Height(); ++y) {
        for (int x = 0; x < frame.Width(); ++x) {
            DWORD was = before[y * frame.Width() + x], now = frame.Pixel(x, y);
            POINT at = {x, y};
            // The card's rounded corners are translucent: there the turn's background shows through.
            if (PtInRect(&page, at) && (was >> 24) < 255) {
                ++translucent;
                for (int shift = 0; shift < 32; shift += 8)
                    differing += abs(static_cast<int>((OverHole(was) >> shift) & 0xFF) - static_cast<int>((now >> shift) & 0xFF)) > 1;
            } else {
                differing += was != now;
            }
        }
    }
    EXPECT_EQ(0, differing);
    EXPECT_LT(translucent, 20);
}

TEST_F(Turn3dTest, PageSelectedJustBeforeCanTurnAtOnce)
{
    // The installer selects the progress page when one turn ends and may turn from it at once
    // (a fast installation): the page has its place although no drawing happened in between.
    auto *main = window.FindChildByName2<DUI::TabControl>(L"tab_main");
    ASSERT_TRUE(main);
    ASSERT_TRUE(main->SetCurSel(L"page_install_ing"));
    DUI::Control *progress = main->Page(main->FindPage(L"page_install_ing"));
    DUI::Control *complete = main->Page(main->FindPage(L"page_install_complete"));
    EXPECT_TRUE(turn->Turn(progress, complete));
}

TEST_F(Turn3dTest, YStepSetsTheFrameCount)
{
    ASSERT_TRUE(turn->SetAttribute(L"yStep", L"30"));
    EXPECT_EQ(6, turn->FrameCount());
    EXPECT_FALSE(turn->SetAttribute(L"yStep", L"0"));
}

TEST_F(Turn3dTest, ClicksDuringATurnReachNothing)
{
    ASSERT_TRUE(turn->Turn(tabs->Page(0), tabs->Page(1)));
    window.Click(uitest::CenterOf(*window.FindChildByName(L"btn_main_close")));
    EXPECT_TRUE(window.commands.empty());
}

// A page with sharp edges, colours and translucency: 8-pixel squares, a translucent band.
std::unique_ptr<DUI::Surface> TestPage(int width, int height)
{
    std::unique_ptr<DUI::Surface> page(new DUI::Surface(width, height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            DWORD pixel = ((x / 8 + y / 8) % 2) ? 0xFF1686F9 : 0xFFFFFFFF;
            if (y >= height / 2 && y < height / 2 + 10)
                pixel = 0x80400000;  // premultiplied translucent red
            page->Bits()[y * width + x] = pixel;
        }
    }
    return page;
}

// The expected picture computed the long way: for each screen pixel, the page column whose
// projection lands on its centre (found by bisection on the forward projection), then the four
// nearest page pixels mixed by distance, transparent outside the page.
double Expected(const DUI::Surface &page, double degrees, double depth, double viewer, double screenX,
                double screenY, int channel)
{
    double w = page.Width(), h = page.Height(), a = degrees * 3.14159265358979 / 180;
    auto factor = [&](double x) { return viewer / (viewer + depth + x * sin(a)); };
    auto project = [&](double x) { return w / 2 + x * cos(a) * factor(x); };
    double low = -w, high = w;  // the projection grows with x over this range at the angles tested
    for (int i = 0; i < 60; ++i) {
        double middle = (low + high) / 2;
        (project(middle) < screenX ? low : high) = middle;
    }
    double pageX = (low + high) / 2, u = pageX + w / 2 - 0.5;
    double v = (screenY - h / 2) / factor(pageX) + h / 2 - 0.5;
    auto sample = [&](int x, int y) -> double {
        if (x < 0 || y < 0 || x >= page.Width() || y >= page.Height())
            return 0;
        return (page.Bits()[y * page.Width() + x] >> (8 * channel)) & 0xFF;
    };
    int x0 = static_cast<int>(floor(u)), y0 = static_cast<int>(floor(v));
    double fx = u - x0, fy = v - y0;
    double upper = sample(x0, y0) * (1 - fx) + sample(x0 + 1, y0) * fx;
    double lower = sample(x0, y0 + 1) * (1 - fx) + sample(x0 + 1, y0 + 1) * fx;
    return upper * (1 - fy) + lower * fy;
}

struct TurnCase {
    float degrees, depth;
};

TEST(TurnProjection, MidTurnFramesAreTheFilteredPage)
{
    std::unique_ptr<DUI::Surface> page = TestPage(120, 80);
    const float viewer = 240;
    for (TurnCase c : {TurnCase{30, 150}, TurnCase{-50, 300}, TurnCase{80, 400}}) {
        DUI::TurnedPage turned;
        ASSERT_TRUE(DUI::ProjectTurnedPage(*page, c.degrees, c.depth, viewer, turned));
        const DUI::Surface &out = *turned.pixels;
        int worst = 0, partlyCovered = 0;
        for (int y = 0; y < turned.size.cy; ++y) {
            for (int x = 0; x < turned.size.cx; ++x) {
                DWORD got = out.Pixel(x, y);
                double screenX = turned.origin.x + x + 0.5, screenY = turned.origin.y + y + 0.5;
                for (int channel = 0; channel < 4; ++channel) {
                    double want = Expected(*page, c.degrees, c.depth, viewer, screenX, screenY, channel);
                    worst = std::max(worst, abs(static_cast<int>((got >> (8 * channel)) & 0xFF) - static_cast<int>(lround(want))));
                }
                DWORD alpha = got >> 24;
                partlyCovered += alpha > 0 && alpha < 0x80;  // the edges fade out
                ASSERT_LE((got >> 16) & 0xFF, alpha) << "premultiplied";
            }
        }
        EXPECT_LE(worst, 2) << c.degrees;
        EXPECT_GT(partlyCovered, 0) << c.degrees;
        // Narrower than the page and smaller, as it is turned away and pushed back.
        EXPECT_LT(turned.size.cx, page->Width());
        EXPECT_LT(turned.size.cy, page->Height() + 2);
    }
}

TEST(TurnProjection, StraightOnIsThePageItselfAndEdgeOnIsNothing)
{
    std::unique_ptr<DUI::Surface> page = TestPage(61, 40);  // odd width: the centre line halves a pixel
    DUI::TurnedPage turned;
    ASSERT_TRUE(DUI::ProjectTurnedPage(*page, 0, 0, 122, turned));
    EXPECT_EQ(page->Width() + 2, turned.size.cx);  // and a transparent pixel around it
    EXPECT_EQ(page->Height() + 2, turned.size.cy);
    for (int y = -1; y <= page->Height(); ++y) {
        for (int x = -1; x <= page->Width(); ++x)
            ASSERT_EQ(page->Pixel(x, y), turned.pixels->Pixel(x - turned.origin.x, y - turned.origin.y)) << x << "," << y;
    }
    ASSERT_TRUE(DUI::ProjectTurnedPage(*page, 90, 100, 122, turned));
    EXPECT_EQ(0, turned.size.cx * turned.size.cy);  // edge-on
}

TEST(Turn3d, RefusesWithoutAWindow)
{
    std::unique_ptr<DUI::Control> root = uitest::LoadMainLayout();
    ASSERT_TRUE(root);
    auto *turn = root->FindChildByName2<DUI::Turn3dView>(L"turn3d");
    auto *tabs = root->FindChildByName2<DUI::TabControl>(L"tab_install");
    EXPECT_FALSE(turn->Turn(tabs->Page(0), tabs->Page(1)));
    EXPECT_FALSE(turn->IsTurning());
}

}  // namespace
