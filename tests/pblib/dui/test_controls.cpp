// Controls' own behaviour, without a window.
#include <gtest/gtest.h>

#include "pblib/dui/button.h"
#include "pblib/dui/progress.h"
#include "pblib/dui/tabctrl.h"
#include "tests/pblib/dui/uitestenv.h"

namespace {

// The layout is loaded without a window. SetAttribute returns false for a value it cannot parse
// and keeps the old state, so "maybe" leaves the button enabled.
TEST(Controls, AttributesShowEnableAndColourAtRunTime)
{
    std::unique_ptr<DUI::Control> root = uitest::LoadMainLayout();
    ASSERT_TRUE(root);
    DUI::Control *overlay = root->FindChildByName(L"win_getver_failed");
    EXPECT_TRUE(overlay->SetAttribute(L"show", L"1"));
    EXPECT_TRUE(overlay->IsShownInTree());
    DUI::Control *quick = root->FindChildByName(L"btn_page_install_quick");
    EXPECT_TRUE(quick->SetAttribute(L"enable", L"1"));
    EXPECT_TRUE(quick->IsEnabled());
    // IsEnabled and the kStateDisabled bit must agree.
    EXPECT_FALSE(quick->State() & DUI::kStateDisabled);
    EXPECT_TRUE(root->FindChildByName(L"tx_page_install_available_space")->SetAttribute(L"colorText", L"#ff5e60"));
    EXPECT_FALSE(quick->SetAttribute(L"enable", L"maybe"));
    EXPECT_TRUE(quick->IsEnabled());
}

TEST(Controls, DisablingAPageDisablesItsControls)
{
    std::unique_ptr<DUI::Control> root = uitest::LoadMainLayout();
    ASSERT_TRUE(root);
    // Disabling an ancestor makes its descendants report disabled, flag included, without
    // disabling each of them.
    root->FindChildByName(L"tab_install")->Enable(false);
    EXPECT_FALSE(root->FindChildByName(L"ch_page_install_agree")->IsEnabled());
    EXPECT_TRUE(root->FindChildByName(L"ch_page_install_agree")->State() & DUI::kStateDisabled);
}

TEST(Controls, CheckBoxReportsOnlyChangesOfItsCheckedFlag)
{
    std::unique_ptr<DUI::Control> root = uitest::LoadMainLayout();
    auto *agree = root->FindChildByName2<DUI::CheckBox>(L"ch_page_install_agree");
    std::vector<std::pair<DWORD, DWORD>> seen;
    agree->Subscribe(DUI::kEventStateChanged, [&](DUI::Event &e) { seen.emplace_back(e.oldState, e.newState); });
    // Neither the hover change nor SetChecked(true) on an already checked box is reported; only a
    // change of kStateChecked is.
    agree->SetStateFlags(DUI::kStateHover, 0);
    agree->SetChecked(true);  // already checked
    EXPECT_TRUE(seen.empty());
    agree->OnClick();
    ASSERT_EQ(1u, seen.size());
    // The event carries whole state words, so hover shows in both; the click clears the checked
    // flag: old is checked plus hover, new is hover alone.
    EXPECT_EQ(DUI::kStateChecked | DUI::kStateHover, seen[0].first);
    EXPECT_EQ(DUI::kStateHover, seen[0].second);
    agree->Enable(false);
    agree->OnClick();  // disabled: no change
    EXPECT_EQ(1u, seen.size());
}

TEST(Controls, ProgressBarKeepsItsValueInRange)
{
    std::unique_ptr<DUI::Control> root = uitest::LoadMainLayout();
    auto *bar = root->FindChildByName2<DUI::ProgressBar>(L"prog_install_ing");
    // Values are clamped to 0..100: 120 reads back as 100 and -5 as 0.
    for (std::pair<int, int> c : {std::make_pair(42, 42), {100, 100}, {120, 100}, {-5, 0}}) {
        bar->SetValue(c.first);
        EXPECT_EQ(c.second, bar->Value()) << c.first;
    }
}

TEST(Controls, TabsSelectByTitleOrIndex)
{
    std::unique_ptr<DUI::Control> root = uitest::LoadMainLayout();
    auto *main = root->FindChildByName2<DUI::TabControl>(L"tab_main");
    EXPECT_EQ(4, main->PageCount());
    EXPECT_EQ(3, main->FindPage(L"page_install_protocol"));
    EXPECT_TRUE(main->SetCurSel(L"page_install_complete"));
    EXPECT_EQ(2, main->CurSel());
    EXPECT_TRUE(main->Page(2)->IsVisible());
    EXPECT_FALSE(main->Page(0)->IsVisible());
    // An out-of-range index is rejected and leaves the selection at 2.
    EXPECT_FALSE(main->SetCurSel(7));
    EXPECT_EQ(2, main->CurSel());
}

}  // namespace
