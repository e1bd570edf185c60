// Off-screen drawings of every page and overlay of the real window (the preview tool's scenes),
// saved under the build folder (renders/*.png) to be looked at, with checks of the pixels that
// carry the design.
#include <gtest/gtest.h>

#include <functional>

#include "pblib/dui/render.h"
#include "pblib/dui/surface.h"
#include "tests/pblib/dui/uitestenv.h"
#include "tools/duipreview/previewkit.h"

namespace {

using Setup = std::function<void(DUI::Control &)>;

const Setup &SceneSetUp(const char *name) { return preview::FindScene(name)->setUp; }

std::unique_ptr<DUI::Surface> Render(const Setup &setup, float scale = 1, const char *saveAs = nullptr)
{
    std::unique_ptr<DUI::Control> root = uitest::LoadMainLayout(scale);
    if (!root)
        return nullptr;
    setup(*root);
    std::unique_ptr<DUI::Surface> surface =
        DUI::RenderOffscreen(*root, SIZE{root->Rect().right, root->Rect().bottom}, scale);
    if (surface && saveAs)
        surface->SavePng(uitest::RenderFolder() + L"/" + DUI::Utf8ToWide(saveAs) + L".png");
    return surface;
}

DWORD Alpha(DWORD pixel) { return pixel >> 24; }
int Red(DWORD pixel) { return (pixel >> 16) & 0xFF; }
int Blue(DWORD pixel) { return pixel & 0xFF; }

TEST(Render, EveryPageAndOverlayIsDrawnAndSaved)
{
    for (const preview::Scene &scene : preview::Scenes()) {
        std::unique_ptr<DUI::Surface> surface = Render(scene.setUp, 1, scene.name);
        ASSERT_TRUE(surface) << scene.name;
        EXPECT_EQ(614, surface->Width());
        EXPECT_EQ(414, surface->Height());
    }
    for (const char *name : {"welcome_quick", "agreement", "message_box"})
        ASSERT_TRUE(Render(SceneSetUp(name), 1.5f, (std::string(name) + "_150").c_str()));
}

TEST(Render, ShadowBorderIsTranslucentAndTheCardOpaque)
{
    std::unique_ptr<DUI::Surface> surface = Render(SceneSetUp("welcome_quick"));
    ASSERT_TRUE(surface);
    EXPECT_LT(Alpha(surface->Pixel(0, 0)), 20u);
    for (POINT p : {POINT{3, 200}, POINT{610, 200}, POINT{300, 410}}) {
        EXPECT_GT(Alpha(surface->Pixel(p.x, p.y)), 0u) << p.x << "," << p.y;
        EXPECT_LT(Alpha(surface->Pixel(p.x, p.y)), 255u) << p.x << "," << p.y;
    }
    EXPECT_EQ(0xFFFFFFFFu, surface->Pixel(60, 100));   // white band
    EXPECT_EQ(0xFFFFFFFFu, surface->Pixel(300, 395));  // white page below it
    EXPECT_EQ(0xFFE9E9E9u, surface->Pixel(300, 236));  // the rule at 229 dp under the band
}

TEST(Render, QuickInstallButtonShowsWhetherItCanBePressed)
{
    std::unique_ptr<DUI::Surface> disabled = Render(SceneSetUp("welcome_quick")), enabled = Render(SceneSetUp("welcome_quick_agreed"));
    ASSERT_TRUE(disabled && enabled);
    DWORD off = disabled->Pixel(242, 307), on = enabled->Pixel(242, 307);  // left inside edge, no text
    EXPECT_EQ(0xFF1686F9u, on);
    EXPECT_EQ(0xFFB5D7FBu, off);
    // The check box: an empty box before consent, a filled one after.
    EXPECT_EQ(0xFFFFFFFFu, disabled->Pixel(22, 375));
    EXPECT_EQ(0xFF92C0F7u, enabled->Pixel(17, 370));
}

TEST(Render, ProgressBarCoversItsValue)
{
    std::unique_ptr<DUI::Surface> surface = Render(SceneSetUp("progress_42"));
    ASSERT_TRUE(surface);
    DWORD done = surface->Pixel(140, 360), todo = surface->Pixel(400, 360);
    EXPECT_GT(Blue(done) - Red(done), 100);
    EXPECT_LT(Blue(todo) - Red(todo), 20);
    EXPECT_EQ(0xFFE6ECF3u, todo);
}

TEST(Render, OverlayDarkensThePageAndShowsItsBox)
{
    std::unique_ptr<DUI::Surface> plain = Render(SceneSetUp("progress_42")), covered = Render(SceneSetUp("exit_box"));
    ASSERT_TRUE(plain && covered);
    DWORD under = covered->Pixel(60, 100);
    EXPECT_EQ(255u, Alpha(under));
    EXPECT_NEAR(128, Red(under), 3);              // white under black at alpha 127
    EXPECT_EQ(0xFFFFFFFFu, covered->Pixel(180, 200));  // inside the box
    EXPECT_EQ(plain->Pixel(3, 200), covered->Pixel(3, 200));  // the shadow outside stays
}

}  // namespace
