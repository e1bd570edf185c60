// Attribute values, anchored layout, the real main window's tree and its rectangles.
#include <gtest/gtest.h>

#include <cmath>

#include "pblib/dui/attrvalue.h"
#include "pblib/dui/button.h"
#include "pblib/dui/layout.h"
#include "pblib/dui/progress.h"
#include "pblib/dui/tabctrl.h"
#include "tests/pblib/dui/uitestenv.h"

namespace {

// The text given to ParseColor, whether it must be accepted, and the ARGB value expected when it
// is.
struct ColorCase {
    const wchar_t *text;
    bool ok;
    DUI::Argb color;
};

TEST(AttributeValues, Colors)
{
    // Eight digits are read as RGBA, so "#0000007f" moves the alpha 0x7F into the top byte. "#fff"
    // expands each nibble to 0xFFFFFFFF. In rgba(1,2,3,4) the alpha is a 0–255 byte, giving
    // 0x04010203. Surrounding spaces are accepted. Rejected: five digits, non-hex digits, a
    // component over 255, two components, colour names and the empty string.
    const ColorCase cases[] = {
        {L"#1686F9", true, 0xFF1686F9},      {L"#0000007f", true, 0x7F000000}, {L"#fff", true, 0xFFFFFFFF},
        {L"rgb(255,0,0)", true, 0xFFFF0000}, {L"rgba(1,2,3,4)", true, 0x04010203}, {L" #808080 ", true, 0xFF808080},
        {L"#12345", false, 0},               {L"#gg0000", false, 0},            {L"rgb(256,0,0)", false, 0},
        {L"rgb(1,2)", false, 0},             {L"red", false, 0},                {L"", false, 0},
    };
    for (const ColorCase &c : cases) {
        // The colour is reset for each case. After a rejected text its value is not checked.
        DUI::Argb color = 0;
        EXPECT_EQ(c.ok, DUI::ParseColor(c.text, color)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.color, color) << c.text;
        }
    }
}

TEST(AttributeValues, NumbersAndEdges)
{
    int number = 0;
    // A 0x prefix is read as hex, while a leading zero stays decimal.
    EXPECT_TRUE(DUI::ParseInt(L"0x25", number));
    EXPECT_EQ(0x25, number);
    EXPECT_TRUE(DUI::ParseInt(L"08", number));  // decimal, not octal
    EXPECT_EQ(8, number);
    EXPECT_TRUE(DUI::ParseInt(L"-36", number));
    EXPECT_EQ(-36, number);
    // A trailing unit makes the whole text fail, not just the unit.
    EXPECT_FALSE(DUI::ParseInt(L"12px", number));
    EXPECT_FALSE(DUI::ParseInt(L"", number));
    // Only these indices are checked: "7" gives edges[3] = 7, "23,10" gives edges[2] = 23 and
    // edges[3] = 10, and three values are refused.
    float edges[4];
    ASSERT_TRUE(DUI::ParseEdges(L"7", edges));
    EXPECT_EQ(7, edges[3]);
    ASSERT_TRUE(DUI::ParseEdges(L"23,10", edges));
    EXPECT_EQ(23, edges[2]);
    EXPECT_EQ(10, edges[3]);
    EXPECT_FALSE(DUI::ParseEdges(L"1,2,3", edges));
}

// Placement attributes, a scale, and the rectangle expected in a 200 x 100 parent.
struct AnchorCase {
    std::vector<std::pair<const wchar_t *, const wchar_t *>> attributes;
    float scale;
    RECT expected;
};

TEST(Layout, ResolvesAnchorsSizesAndReferences)
{
    // prev and named are the sibling rectangles that the sibling lookup below returns for "prev"
    // and "ed".
    const RECT prev = {20, 20, 60, 40}, named = {100, 50, 150, 70};
    // Worked: right 10 and bottom 5 give 190 - 30 = 160 and 95 - 10 = 85. hcenter 0 with size
    // 100,40 gives (200 - 100) / 2 = 50, and vcenter -20 gives (100 - 40) / 2 - 20 = 10.
    // prev.right+5 gives 65, and prev's centre 30 gives 25..35 for the height 10. ed.left-18 = 82
    // is a right edge, so the left is 52. Top 230 with bottom 0 is kept, not clamped.
    const AnchorCase cases[] = {
        {{}, 1, {0, 0, 200, 100}},
        {{{L"left", L"10"}, {L"top", L"5"}, {L"width", L"50"}, {L"height", L"20"}}, 1, {10, 5, 60, 25}},
        {{{L"right", L"10"}, {L"bottom", L"5"}}, 1, {160, 85, 190, 95}},  // natural size 30 x 10
        {{{L"hcenter", L"0"}, {L"vcenter", L"-20"}, {L"size", L"100,40"}}, 1, {50, 10, 150, 50}},
        {{{L"margin", L"7"}}, 1, {7, 7, 193, 93}},
        {{{L"left", L"parent.right-36"}, {L"top", L"24"}}, 1, {164, 24, 194, 34}},
        {{{L"left", L"prev.right+5"}, {L"vcenter", L"prev.vcenter"}}, 1, {65, 25, 95, 35}},
        {{{L"right", L"ed.left-18"}, {L"top", L"ed.bottom+23"}}, 1, {52, 93, 82, 103}},
        {{{L"top", L"230"}, {L"bottom", L"0"}}, 1, {0, 230, 200, 100}},
        {{{L"left", L"10"}, {L"top", L"10"}, {L"size", L"20,20"}}, 1.5f, {15, 15, 45, 45}},
        {{{L"right", L"10"}, {L"top", L"0"}}, 1.5f, {155, 0, 185, 10}},
    };
    // Each case starts from a fresh LayoutSpec and context, so no attribute carries over between
    // rows.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const AnchorCase &c = cases[i];
        DUI::LayoutSpec placement;
        for (const auto &attribute : c.attributes)
            ASSERT_TRUE(placement.SetAttribute(attribute.first, attribute.second)) << i << " " << attribute.first;
        DUI::LayoutContext context;
        context.parent = RECT{0, 0, 200, 100};
        context.scale = c.scale;
        // Every name other than "prev" and "ed" resolves to nullptr.
        context.sibling = [&](const std::wstring &ref) -> const RECT * {
            return ref == L"prev" ? &prev : ref == L"ed" ? &named : nullptr;
        };
        // The natural size is 30 x 10 for any argument, and it is not scaled. At scale 1.5, right
        // 10 becomes 200 - 15 = 185, and the left is 185 - 30 = 155. By contrast, left 10 with
        // size 20,20 scales to 15..45.
        RECT got = DUI::ResolveLayout(placement, context, [](int) { return SIZE{30, 10}; });
        EXPECT_TRUE(EqualRect(&got, &c.expected)) << "case " << i << ": " << got.left << "," << got.top << ","
                                                  << got.right << "," << got.bottom;
    }
}

TEST(Layout, RefusesBadAnchors)
{
    DUI::LayoutSpec placement;
    // Refused: an unknown edge, a reference without an edge, an edge without a reference, a
    // non-number, a multiplication, and a non-numeric offset. A negative width is refused too.
    for (const wchar_t *bad : {L"prev.nowhere", L"prev", L".left", L"ten", L"prev.left*2", L"parent.right-x"})
        EXPECT_FALSE(placement.SetAttribute(L"left", bad)) << bad;
    EXPECT_FALSE(placement.SetAttribute(L"width", L"-3"));
}

// A layout text that must fail to load, and a piece of text that must appear in the log.
struct BrokenCase {
    const char *xml;
    const char *logged;
};

TEST(LayoutLoader, BrokenLayoutsFailWithTheirReason)
{
    const BrokenCase cases[] = {
        {"<window/>", "the document is no <host>"},
        {"<host><root/></host>", "<host> has no size"},
        {"<host size='10,10'/>", "<host> has no <root>"},
        {"<host size='10,10' sparkle='1'><root/></host>", "<host>: bad attribute sparkle"},
        {"<host size='10,10'><root><gadget/></root></host>", "unknown control class <gadget>"},
        {"<host size='10,10'><root><text name='t' colorText='blue-ish'/></root></host>",
         "<text name=\"t\">: bad attribute colorText=\"blue-ish\""},
        {"<host size='10,10'><root><text name='u' frobnicate='1'/></root></host>", "bad attribute frobnicate"},
        {"<host size='10,10'><root><img name='i' skin='skin.not_there'/></root></host>", "bad attribute skin"},
        {"<host size='10,10'><root><button class='no_style'/></root></host>", "uses the unknown style no_style"},
        {"<host size='10,10'><root><text name='a' left='b.right+5'/><text name='b'/></root></host>",
         "refers to b, which is no earlier sibling"},
    };
    // Each broken text must make the load return false, leave the root empty, and put its reason
    // into the log text. The last case shows that a reference may point only to an earlier
    // sibling, not to one declared after it.
    for (const BrokenCase &c : cases) {
        DUI::LoadedLayout layout;
        EXPECT_FALSE(uitest::LoadLayoutText(c.xml, layout)) << c.xml;
        EXPECT_FALSE(layout.root) << c.xml;
        EXPECT_NE(std::string::npos, uitest::LogText().find(c.logged)) << c.xml;
    }
}

// The element sets its own colorText, yet the hand cursor from the btn_public_tran_28 style must
// still apply.
TEST(LayoutLoader, StyleAndClassDefaultsComeBeforeTheElementsOwnAttributes)
{
    DUI::LoadedLayout layout;
    ASSERT_TRUE(uitest::LoadLayoutText(
        "<host size='100,50'><root><button name='b' class='btn_public_tran_28' colorText='#123456'/></root></host>",
        layout));
    DUI::Control *button = layout.root->FindChildByName(L"b");
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->WantsHandCursor());  // from the style
}

struct NamedControl {
    const wchar_t *name, *className;
};

// Every name the window's code looks up, with the class it expects.
TEST(MainLayout, HasEveryNamedControlOfItsClass)
{
    // The class names are the ones IsClass accepts. Turn3dView is spelled in mixed case.
    const NamedControl controls[] = {
        {L"tab_install", L"tabctrl"},
        {L"tx_main_ver", L"text"},
        {L"btn_main_close", L"imgbtn"},
        {L"tab_main", L"tabctrl"},
        {L"tab_install_info", L"tabctrl"},
        {L"btn_page_install_quick", L"imgbtn"},
        {L"link_page_install_custom", L"link"},
        {L"ch_page_install_agree", L"check"},
        {L"link_page_install_protocol_link", L"link"},
        {L"ed_page_install_path", L"edit"},
        {L"btn_page_install_choose", L"imgbtn"},
        {L"tx_page_install_available_can_use_space", L"text"},
        {L"tx_page_install_available_space", L"text"},
        {L"btn_page_install_custom", L"imgbtn"},
        {L"link_page_install_back", L"link"},
        {L"tx_page_install_ing_text", L"text"},
        {L"prog_install_ing", L"progress"},
        {L"tx_install_ing_percent_text", L"text"},
        {L"btn_page_install_complete_start_using", L"imgbtn"},
        {L"richedit_protocol", L"richedit"},
        {L"btn_page_continue_setup", L"imgbtn"},
        {L"win_msg_occlusion", L"window"},
        {L"tx_msg_dlg_title", L"text"},
        {L"btn_main_message_close", L"imgbtn"},
        {L"btn_main_message_text", L"text"},
        {L"btn_main_message_ok", L"button"},
        {L"win_exit_occlusion", L"window"},
        {L"btn_exit_title_close", L"imgbtn"},
        {L"btn_main_exit_text", L"text"},
        {L"btn_exit_ok", L"button"},
        {L"btn_exit_channel", L"button"},
        {L"win_getver_failed", L"window"},
        {L"turn3d", L"Turn3dView"},
    };
    std::unique_ptr<DUI::Control> root = uitest::LoadMainLayout();
    ASSERT_TRUE(root);
    for (const NamedControl &c : controls) {
        DUI::Control *found = root->FindChildByName(c.name);
        ASSERT_TRUE(found) << c.name;
        // On a mismatch, the message shows the class the control reports.
        EXPECT_TRUE(found->IsClass(c.className)) << c.name << " is a " << found->ClassName();
    }
}

struct StartingText {
    const wchar_t *name, *text;
};

TEST(MainLayout, TextsAreTranslatedAtLoad)
{
    // Texts are compared exactly, so the version, message text and path fields must start out
    // empty.
    const StartingText texts[] = {
        {L"btn_page_install_quick", L"快速安装"},
        {L"link_page_install_custom", L"自定义安装"},
        {L"ch_page_install_agree", L"我已阅读并同意"},
        {L"link_page_install_protocol_link", L"《软件许可协议》"},
        {L"btn_page_install_choose", L"浏览"},
        {L"tx_page_install_available_can_use_space", L"可用空间:"},
        {L"tx_page_install_available_space", L"23.5G"},
        {L"btn_page_install_custom", L"安装"},
        {L"link_page_install_back", L"<上一步"},
        {L"tx_page_install_ing_text", L"正在安装中，请稍等……"},
        {L"tx_install_ing_percent_text", L"0%"},
        {L"btn_page_install_complete_start_using", L"开始使用"},
        {L"btn_page_continue_setup", L"继续安装"},
        {L"tx_msg_dlg_title", L"提示"},
        {L"btn_main_message_ok", L"确定"},
        {L"btn_main_exit_text", L"您确定要退出安装吗？"},
        {L"btn_exit_ok", L"确定"},
        {L"btn_exit_channel", L"取消"},
        {L"tx_main_ver", L""},
        {L"btn_main_message_text", L""},
        {L"ed_page_install_path", L""},
    };
    std::unique_ptr<DUI::Control> root = uitest::LoadMainLayout();
    ASSERT_TRUE(root);
    for (const StartingText &t : texts)
        EXPECT_EQ(std::wstring(t.text), root->FindChildByName(t.name)->Text()) << t.name;
}

TEST(MainLayout, StartingStates)
{
    std::unique_ptr<DUI::Control> root = uitest::LoadMainLayout();
    ASSERT_TRUE(root);
    // Overlays and the page-turn view start hidden.
    for (const wchar_t *hidden : {L"win_msg_occlusion", L"win_exit_occlusion", L"win_getver_failed", L"turn3d"})
        EXPECT_FALSE(root->FindChildByName(hidden)->IsVisible()) << hidden;
    for (const wchar_t *disabled : {L"btn_page_install_quick", L"link_page_install_custom"})
        EXPECT_FALSE(root->FindChildByName(disabled)->IsEnabled()) << disabled;
    EXPECT_TRUE(root->FindChildByName2<DUI::CheckBox>(L"ch_page_install_agree")->IsChecked());
    EXPECT_EQ(0, root->FindChildByName2<DUI::ProgressBar>(L"prog_install_ing")->Value());
    for (const wchar_t *tab : {L"tab_install", L"tab_main", L"tab_install_info"})
        EXPECT_EQ(0, root->FindChildByName2<DUI::TabControl>(tab)->CurSel()) << tab;
    // IsVisible is a control's own flag, while IsShownInTree covers the whole chain of parents.
    // richedit_protocol lies on page_2 of tab_install, which starts at page 0, so it is not shown.
    EXPECT_TRUE(root->FindChildByName(L"btn_page_install_quick")->IsShownInTree());
    EXPECT_FALSE(root->FindChildByName(L"richedit_protocol")->IsShownInTree());
}

// Four controls share the name btn_main_close; a lookup finds page_1's title-bar button first.
TEST(MainLayout, FirstBtnMainCloseInTreeOrderIsPage1s)
{
    std::unique_ptr<DUI::Control> root = uitest::LoadMainLayout();
    ASSERT_TRUE(root);
    int count = 0;
    // Counts matching descendants at any depth. The root itself is not counted.
    std::function<void(DUI::Control &)> visit = [&](DUI::Control &c) {
        for (size_t i = 0; i < c.ChildCount(); ++i) {
            count += c.Child(i)->Name() == L"btn_main_close";
            visit(*c.Child(i));
        }
    };
    visit(*root);
    EXPECT_EQ(4, count);
    DUI::Control *first = root->FindChildByName(L"btn_main_close");
    DUI::Control *page1 = root->FindChildByName2<DUI::TabControl>(L"tab_install")->Page(0);
    bool insidePage1 = false;
    // Walks up the parent chain. The loop runs on to the root even after page1 has been met.
    for (DUI::Control *c = first; c; c = c->Parent())
        insidePage1 = insidePage1 || c == page1;
    EXPECT_TRUE(insidePage1);
    EXPECT_TRUE(first->IsClass(L"imgbtn"));
}

TEST(MainLayout, TypedLookupReportsAMiss)
{
    std::unique_ptr<DUI::Control> root = uitest::LoadMainLayout();
    ASSERT_TRUE(root);
    // A name that exists under another class is a miss, and the miss is logged. The log shows [-1]
    // levels when no depth limit was given.
    EXPECT_FALSE(root->FindChildByName2<DUI::ProgressBar>(L"btn_main_close"));  // exists, other class
    EXPECT_NE(std::string::npos,
              uitest::LogText().find("FindChildByName2 Failed, no window of class [progress] with name of "
                                     "[btn_main_close] was found within [-1] levels"));
    // An image button also passes a typed lookup for Button.
    EXPECT_TRUE(root->FindChildByName2<DUI::Button>(L"btn_main_close"));  // an image button is a button
    // The depth limit counts levels below the root: tab_install_info lies deeper than 3 levels but
    // within 7.
    EXPECT_FALSE(root->FindChildByName(L"tab_install_info", 3));  // deeper than three levels
    EXPECT_TRUE(root->FindChildByName(L"tab_install_info", 7));
}

struct RectCase {
    const wchar_t *name;
    RECT at100, at150;
};

TEST(MainLayout, KeyRectanglesAt100And150Percent)
{
    // Values at 150 % are the 100 % values times 1.5, with halves rounded up: tab_install's left 7
    // becomes 10.5, so 11, and its width 600 becomes 900. btn_main_close's left 571 becomes 856.5,
    // so 857, and it grows from 16 x 16 to 24 x 24.
    const RectCase cases[] = {
        {L"tab_install", {7, 7, 607, 407}, {11, 11, 911, 611}},
        {L"btn_main_close", {571, 31, 587, 47}, {857, 47, 881, 71}},
        {L"btn_page_install_quick", {237, 287, 377, 327}, {356, 431, 566, 491}},
        {L"prog_install_ing", {35, 355, 535, 366}, {53, 533, 803, 550}},
        {L"btn_main_message_ok", {266, 234, 348, 262}, {401, 352, 524, 394}},
        {L"btn_exit_ok", {320, 234, 402, 262}, {482, 352, 605, 394}},
        {L"btn_exit_channel", {226, 234, 308, 262}, {341, 352, 464, 394}},
    };
    std::unique_ptr<DUI::Control> at100 = uitest::LoadMainLayout(1), at150 = uitest::LoadMainLayout(1.5f);
    ASSERT_TRUE(at100 && at150);
    // The root spans 614 x 414 at 100 %, which at 1.5 gives 921 x 621.
    EXPECT_EQ(921, at150->Rect().right);
    EXPECT_EQ(621, at150->Rect().bottom);
    for (const RectCase &c : cases) {
        for (int i = 0; i < 2; ++i) {
            const RECT &got = (i ? at150 : at100)->FindChildByName(c.name)->Rect();
            const RECT &want = i ? c.at150 : c.at100;
            EXPECT_TRUE(EqualRect(&got, &want)) << c.name << (i ? " 150%: " : " 100%: ") << got.left << ","
                                                << got.top << "," << got.right << "," << got.bottom;
        }
    }
    // Edges fixed from the bottom and right, whatever the font makes of the height.
    const RECT &agree = at100->FindChildByName(L"ch_page_install_agree")->Rect();
    // The check box is placed from the left and the bottom, so only its top depends on the font.
    EXPECT_EQ(15, agree.left);
    EXPECT_EQ(382, agree.bottom);
    const RECT &licence = at100->FindChildByName(L"richedit_protocol")->Rect();
    EXPECT_EQ(25, licence.left);
    EXPECT_EQ(607, licence.right);
    EXPECT_EQ(331, licence.bottom);
    const RECT &link = at100->FindChildByName(L"link_page_install_protocol_link")->Rect();
    // The link sits 5 right of the check box and is centred on it vertically, in the prev.right+5
    // and prev.vcenter form of the anchor test. Both centres use the same integer halving.
    EXPECT_EQ(agree.right + 5, link.left);
    EXPECT_EQ((agree.top + agree.bottom) / 2, (link.top + link.bottom) / 2);
}

// An overlay, the text control inside it, and the gap in device-independent pixels from the
// title's bottom edge to the text's top edge.
struct BoxTextCase {
    const wchar_t *overlay, *text;
    int gapDp;  // from the title's bottom to the text's top
};

TEST(MainLayout, BoxTextsSitTheirDistanceBelowTheTitle)
{
    const BoxTextCase cases[] = {
        {L"win_msg_occlusion", L"btn_main_message_text", 28},
        {L"win_exit_occlusion", L"btn_main_exit_text", 24},
        {L"win_getver_failed", L"btn_main_exit_text", 28},
    };
    for (float scale : {1.0f, 1.5f}) {
        std::unique_ptr<DUI::Control> root = uitest::LoadMainLayout(scale);
        ASSERT_TRUE(root);
        for (const BoxTextCase &c : cases) {
            // win_getver_failed reuses the name btn_main_exit_text, so the text is looked up
            // inside each overlay.
            DUI::Control *text = root->FindChildByName(c.overlay)->FindChildByName(c.text);
            ASSERT_TRUE(text) << c.overlay;
            DUI::Control *box = text->Parent(), *title = nullptr;
            // The title is the first sibling whose text equals the title string that
            // TextsAreTranslatedAtLoad lists for tx_msg_dlg_title.
            for (size_t i = 0; i < box->ChildCount() && !title; ++i) {
                if (box->Child(i)->Text() == L"提示")
                    title = box->Child(i);
            }
            ASSERT_TRUE(title) << c.overlay;
            // The title sits 18 dp below the box's top edge, which is 18 at 100 % and 27 at 150 %.
            EXPECT_EQ(lroundf(18 * scale) + box->Rect().top, title->Rect().top) << c.overlay;
            // The gap may be off by one pixel: 28 dp is 28 or 42, and 24 dp is 24 or 36.
            EXPECT_NEAR(c.gapDp * scale, text->Rect().top - title->Rect().bottom, 1) << c.overlay << " at " << scale;
        }
    }
}

TEST(MainLayout, TextSizeFollowsItsText)
{
    std::unique_ptr<DUI::Control> root = uitest::LoadMainLayout();
    ASSERT_TRUE(root);
    DUI::Control *space = root->FindChildByName(L"tx_page_install_available_space");
    DUI::Control *label = root->FindChildByName(L"tx_page_install_available_can_use_space");
    // The amount label and its value touch, with the value starting at the label's right edge.
    EXPECT_EQ(label->Rect().right, space->Rect().left);
    LONG before = space->Rect().right - space->Rect().left;
    // A longer text and a fresh arrange at scale 1, over the root's own rectangle, must widen the
    // text control.
    space->SetText(L"1023.5G");
    root->Arrange(root->Rect(), 1);
    EXPECT_GT(space->Rect().right - space->Rect().left, before);
}

}  // namespace
