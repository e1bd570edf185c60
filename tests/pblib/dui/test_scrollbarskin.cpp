// The thin scrollbar skin of the licence page, and the scrollbar it draws.
#include <gtest/gtest.h>

#include <vector>

#include "pblib/dui/canvas.h"
#include "pblib/dui/scrollbar.h"
#include "pblib/dui/surface.h"
#include "src/lminstaller/mgvscrollbar.h"
#include "tests/pblib/dui/uitestenv.h"

namespace {

using S = DUI::ScrollbarSkin;

// Builds the skin as the layout does, with the vertical image, the horizontal one if asked, three
// states and a margin of 1; each attribute must be accepted.
std::unique_ptr<CMGVScrollbar> MakeSkin(bool withHorizontal = true)
{
    auto skin = std::make_unique<CMGVScrollbar>();
    EXPECT_TRUE(skin->SetAttribute(L"srcVert", L"img:img_vscrollbar"));
    if (withHorizontal) {
        EXPECT_TRUE(skin->SetAttribute(L"srcHorz", L"img:img_hscrollbar"));
    }
    EXPECT_TRUE(skin->SetAttribute(L"states", L"3"));
    EXPECT_TRUE(skin->SetAttribute(L"margin", L"1"));
    return skin;
}

// A part, a state and an orientation, with the source rectangle PartRect must give for them.
struct PartCase {
    int part, state;
    bool vertical;
    RECT rect;
};

TEST(ScrollbarSkin, PartRectangles)
{
    // Vertical frames are 18 px wide, and state s of the thumb spans x from 18s to 18s + 18 at y
    // 0..6, with the page parts in the next 6 rows. Horizontal rectangles are the same ones
    // transposed. Line arrows, corner and gripper give empty rectangles.
    const PartCase cases[] = {
        {S::kPartThumb, 0, true, {0, 0, 18, 6}},       {S::kPartThumb, 2, true, {36, 0, 54, 6}},
        {S::kPartPageUp, 1, true, {18, 6, 36, 12}},    {S::kPartPageDown, 0, true, {0, 6, 18, 12}},
        {S::kPartThumb, 1, false, {0, 18, 6, 36}},     {S::kPartPageDown, 2, false, {6, 36, 12, 54}},
        {S::kPartLineUp, 0, true, {0, 0, 0, 0}},       {S::kPartLineDown, 1, false, {0, 0, 0, 0}},
        {S::kPartCorner, 0, true, {0, 0, 0, 0}},       {S::kPartGripper, 0, true, {0, 0, 0, 0}},
        // Disabled has its own frame, beyond the three of this skin: nothing shows.
        {S::kPartThumb, S::kPartDisabled, true, {54, 0, 72, 6}}, {S::kPartThumb, S::kPartDisabled, false, {0, 54, 6, 72}},
        {S::kPartThumb, S::kPartInactive, true, {0, 0, 18, 6}},  // no inactive frame: normal
    };
    std::unique_ptr<CMGVScrollbar> skin = MakeSkin();
    for (const PartCase &c : cases) {
        RECT got = skin->PartRect(c.part, c.state, c.vertical);
        EXPECT_TRUE(EqualRect(&got, &c.rect)) << c.part << "/" << c.state << "/" << c.vertical << ": " << got.left
                                              << "," << got.top << "," << got.right << "," << got.bottom;
    }
    // The frame width is the 54 px of the image divided by its three states.
    EXPECT_EQ(18, skin->FrameSize().cx);
}

TEST(ScrollbarSkin, AttributesParseAndAnUnknownImageChangesNothing)
{
    std::unique_ptr<CMGVScrollbar> skin = MakeSkin();
    // A failed srcVert leaves the previous image in place.
    EXPECT_FALSE(skin->SetAttribute(L"srcVert", L"img:img_not_there"));
    EXPECT_EQ(18, skin->FrameSize().cx);  // still the old image
    // margin also accepts the 0x2 form. hasInactive accepts 1 but refuses yes, and an unknown
    // attribute name is refused.
    EXPECT_TRUE(skin->SetAttribute(L"margin", L"0x2"));
    EXPECT_TRUE(skin->SetAttribute(L"hasGripper", L"1"));
    EXPECT_FALSE(skin->SetAttribute(L"hasInactive", L"yes"));
    EXPECT_FALSE(skin->SetAttribute(L"srcDiagonal", L"img:img_vscrollbar"));
}

// Column 8 lies inside the 4-pixel bar drawn in each 18-pixel frame, and column 1 lies outside it.
DWORD Row(const DUI::Surface &s, int y) { return s.Pixel(8, y); }

TEST(ScrollbarSkin, ThumbStretchesBetweenItsFixedEnds)
{
    std::unique_ptr<CMGVScrollbar> skin = MakeSkin();
    DUI::Surface shortThumb(18, 6), longThumb(18, 100);
    {
        DUI::Canvas a(shortThumb, 1), b(longThumb, 1);
        skin->Draw(a, RECT{0, 0, 18, 6}, S::PackState(S::kPartThumb, 0, true));
        skin->Draw(b, RECT{0, 0, 18, 100}, S::PackState(S::kPartThumb, 0, true));
    }
    // The ends are drawn at their own size, so the first and last rows of a 6-px thumb and of a
    // 100-px thumb match, while the rows between are stretched from the plain part.
    EXPECT_EQ(Row(shortThumb, 0), Row(longThumb, 0));    // rounded end keeps its look
    EXPECT_EQ(Row(shortThumb, 5), Row(longThumb, 99));
    // The rounded end is partly transparent.
    EXPECT_LT(Row(longThumb, 0) >> 24, 255u);
    EXPECT_EQ(0xFFD4D4D4u, Row(longThumb, 50));          // the middle is the plain bar
    EXPECT_EQ(0u, longThumb.Pixel(1, 50));               // outside the 4-pixel bar
}

TEST(ScrollbarSkin, HoverAndPressDarkenTheThumbAndTheTrackStaysInvisible)
{
    std::unique_ptr<CMGVScrollbar> skin = MakeSkin();
    DUI::Surface surface(54, 40);
    {
        DUI::Canvas canvas(surface, 1);
        // Normal, hover and pressed are drawn side by side, 18 px each, and the bar darkens from
        // D4 to BE to AA grey; the page-down track below must stay fully transparent.
        for (int state = 0; state < 3; ++state)
            skin->Draw(canvas, RECT{state * 18, 0, state * 18 + 18, 20}, S::PackState(S::kPartThumb, state, true));
        skin->Draw(canvas, RECT{0, 20, 54, 40}, S::PackState(S::kPartPageDown, 0, true));
    }
    EXPECT_EQ(0xFFD4D4D4u, surface.Pixel(8, 10));
    EXPECT_EQ(0xFFBEBEBEu, surface.Pixel(26, 10));
    EXPECT_EQ(0xFFAAAAAAu, surface.Pixel(44, 10));
    for (int x = 0; x < 54; ++x)
        ASSERT_EQ(0u, surface.Pixel(x, 30)) << x;
}

TEST(ScrollbarSkin, WithoutTheHorizontalImageNothingIsDrawn)
{
    // Built without srcHorz, the skin draws nothing even for a vertical thumb, so pixel 8,15 stays
    // zero.
    std::unique_ptr<CMGVScrollbar> skin = MakeSkin(false);
    DUI::Surface surface(18, 30);
    {
        DUI::Canvas canvas(surface, 1);
        skin->Draw(canvas, RECT{0, 0, 18, 30}, S::PackState(S::kPartThumb, 0, true));
    }
    EXPECT_EQ(0u, surface.Pixel(8, 15));
}

TEST(ScrollbarSkin, DisabledDrawsItsOwnFrameAndInactiveFallsBackToNormalUnlessCarried)
{
    std::unique_ptr<CMGVScrollbar> skin = MakeSkin();
    DUI::Surface surface(18, 30);
    {
        DUI::Canvas canvas(surface, 1);
        // Disabled is state 3, whose frame at x 54..72 lies past the 54 px of the image.
        skin->Draw(canvas, RECT{0, 0, 18, 30}, S::PackState(S::kPartThumb, S::kPartDisabled, true));
    }
    EXPECT_EQ(0u, surface.Pixel(8, 15));  // its frame lies outside the three of this image
    // Once hasInactive is set, the inactive state gets its own frame after disabled, at x 72..90,
    // the fifth frame of 18 px.
    ASSERT_TRUE(skin->SetAttribute(L"hasInactive", L"1"));
    RECT inactive = skin->PartRect(S::kPartThumb, S::kPartInactive, true);
    EXPECT_EQ(72, inactive.left);
    EXPECT_EQ(90, inactive.right);
}

TEST(ScrollbarSkin, TileRepeatsTheFrameInsteadOfStretchingIt)
{
    std::unique_ptr<CMGVScrollbar> skin = MakeSkin();
    // Draws a thumb 36 px wide and lists the columns of row 20 that show the plain bar grey.
    auto barColumns = [&](const CMGVScrollbar &drawn) {
        DUI::Surface surface(36, 40);
        DUI::Canvas canvas(surface, 1);
        drawn.Draw(canvas, RECT{0, 0, 36, 40}, S::PackState(S::kPartThumb, 0, true));
        std::vector<int> columns;
        for (int x = 0; x < 36; ++x) {
            if (surface.Pixel(x, 20) == 0xFFD4D4D4u)
                columns.push_back(x);
        }
        return columns;
    };
    std::vector<int> stretched = barColumns(*skin);
    ASSERT_TRUE(skin->SetAttribute(L"tile", L"1"));
    std::vector<int> tiled = barColumns(*skin);
    // Stretched, the 18-px frame is doubled to 36, so the 4-px bar becomes 8 adjoining columns,
    // first to last 7 apart. Tiled, the frame repeats at its own size, giving two 4-px bars whose
    // starts are 18 apart.
    ASSERT_EQ(8u, stretched.size());  // one bar twice as wide
    EXPECT_EQ(stretched.back() - stretched.front(), 7);
    ASSERT_EQ(8u, tiled.size());      // two bars of four, one frame apart
    EXPECT_EQ(tiled.front() + 18, tiled[4]);
    EXPECT_EQ(tiled[3] - tiled[0], 3);
    // tile accepts 1 but refuses a word that is not a flag.
    EXPECT_FALSE(skin->SetAttribute(L"tile", L"sometimes"));
}

TEST(ScrollbarSkin, ScaleMakesCopiesOfBothImagesForTheDpi)
{
    std::unique_ptr<CMGVScrollbar> skin = MakeSkin();
    // Scale(150) returns a new skin of the same class with its images resized by 1.5, and the
    // original is left as it was. Frames become 27 x 9 vertically and 9 x 27 horizontally, so the
    // pressed horizontal frame starts at y 2 * 27 = 54.
    std::unique_ptr<DUI::ImageListSkin> scaled = skin->Scale(150);
    ASSERT_TRUE(scaled && scaled->IsClass(L"mgvscrollbar"));
    auto &copy = static_cast<CMGVScrollbar &>(*scaled);
    EXPECT_EQ(150, copy.ScalePercent());
    EXPECT_EQ(18, copy.FrameSize().cx);  // still the same scrollbar in dp
    const RECT wantHover = {27, 0, 54, 9}, wantAcross = {0, 54, 9, 81}, wantOriginal = {18, 0, 36, 6};
    RECT hover = copy.PartRect(S::kPartThumb, 1, true), across = copy.PartRect(S::kPartThumb, 2, false);
    EXPECT_TRUE(EqualRect(&hover, &wantHover));    // 18 x 6 frames became 27 x 9
    EXPECT_TRUE(EqualRect(&across, &wantAcross));  // 6 x 18 frames became 9 x 27
    RECT original = skin->PartRect(S::kPartThumb, 1, true);
    EXPECT_TRUE(EqualRect(&original, &wantOriginal));

    // At 150 % the copy draws its pixels as they are: sharp ends of 2 pixels, the plain bar between.
    DUI::Surface surface(27, 60);
    {
        // The canvas scale of 1.5 matches the copy's 150 %, so row 2 is already bar grey, row 0 is
        // the translucent end and column 2 lies outside the bar.
        DUI::Canvas canvas(surface, 1.5f);
        copy.Draw(canvas, RECT{0, 0, 27, 60}, S::PackState(S::kPartThumb, 1, true));
    }
    EXPECT_EQ(0xFFBEBEBEu, surface.Pixel(13, 30));
    EXPECT_LT(surface.Pixel(13, 0) >> 24, 255u);
    EXPECT_EQ(0xFFBEBEBEu, surface.Pixel(13, 2));
    EXPECT_EQ(0u, surface.Pixel(2, 30));
}

// Content length, visible page and requested position, with the thumb rectangle expected in a 10 x
// 200 track.
struct ThumbCase {
    int content, page, position;
    RECT thumb;
};

TEST(VScrollBar, ThumbSizeAndPlaceFollowTheContent)
{
    // Thumb length is track times page over content, 200 * 100 / 400 = 50. Its top is position
    // over the range times the free track, 150 / 300 * 150 = 75. Huge content would give a 0.2 px
    // thumb, raised to 20 px, and positions past 300 are clamped.
    const ThumbCase cases[] = {
        {400, 100, 0, {0, 0, 10, 50}},      // a quarter of the content is seen
        {400, 100, 300, {0, 150, 10, 200}}, // at the end
        {400, 100, 150, {0, 75, 10, 125}},
        {100000, 100, 0, {0, 0, 10, 20}},   // never shorter than 20 pixels
        {400, 100, 9999, {0, 150, 10, 200}},  // kept inside the range
    };
    for (const ThumbCase &c : cases) {
        DUI::VScrollBar bar;
        bar.SetRect(RECT{0, 0, 10, 200});
        bar.SetRange(c.content, c.page);
        bar.SetPosition(c.position);
        RECT got = bar.ThumbRect();
        EXPECT_TRUE(EqualRect(&got, &c.thumb)) << c.content << "/" << c.position << ": " << got.top << "," << got.bottom;
    }
    DUI::VScrollBar small;
    small.SetRect(RECT{0, 0, 10, 200});
    small.SetRange(50, 100);
    // When content of 50 fits in a page of 100 the bar is not needed, and PartAt gives -1 for a
    // point on it.
    EXPECT_FALSE(small.IsNeeded());
    EXPECT_EQ(-1, small.PartAt(POINT{5, 5}));
}

TEST(VScrollBar, TrackClickPagesAndThumbDragFollowsTheMouse)
{
    DUI::VScrollBar bar;
    bar.SetRect(RECT{0, 0, 10, 200});
    bar.SetRange(400, 100);
    // A press at y 150 lies below the thumb at 0..50 and pages down by 100, which moves the thumb
    // to 50..100 for the drag that follows.
    EXPECT_TRUE(bar.MouseDown(POINT{5, 150}));  // below the thumb
    bar.MouseUp();
    EXPECT_EQ(100, bar.Position());
    EXPECT_TRUE(bar.MouseDown(POINT{5, 60}));  // on the thumb (50..100)
    bar.MouseMove(POINT{5, 110});             // 50 pixels down = 100 of 300 over 150 pixels
    bar.MouseUp();
    EXPECT_EQ(200, bar.Position());
}

}  // namespace
