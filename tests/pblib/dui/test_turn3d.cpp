// The page-turn control on the real window.
#include <gtest/gtest.h>

#include "pblib/dui/surface.h"
#include "pblib/dui/tabctrl.h"
#include "pblib/dui/turn3dview.h"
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
