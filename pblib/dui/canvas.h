// Drawing on a Surface in device pixels. The canvas carries the scale from device-independent
// pixels (dp) to device pixels, so skins keep their borders and fonts their size at any DPI.
// Text and curves are drawn with GDI+; rectangles are filled and images scaled and blended
// straight into the premultiplied pixels (GDI AlphaBlend), many times faster than GDI+ images.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "pblib/dui/attrvalue.h"
#include "pblib/dui/gdiplus.h"

namespace DUI {

class Surface;

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct TextFormat {
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Middle;
    bool wrap = false;  // else one line; either way an ellipsis ends text that does not fit
};

// How an image fills an area larger than itself: stretched or repeated (tile), and how many of
// its pixels make one dp (a skin's copy scaled for the DPI has more than one).
struct ImageFill {
    bool tile = false;
    float imageScale = 1;
};

class Canvas {
public:
    Canvas(Surface &surface, float scale);
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    float Scale() const { return m_scale; }
    int Px(float dp) const;
    // True when some of the rectangle (canvas coordinates) lies inside the clip.
    bool IsVisible(const RECT &rect) const;

    // Blends the colour over the rectangle, or with replace writes it as it is (even transparent).
    void FillRect(const RECT &rect, Argb color, bool replace = false);
    void FillRoundRect(const RECT &rect, float radius, Argb color);
    // Stretches the source part of the image over dest. At 100 % scale (or when asked) the stretch
    // repeats pixels, which is exact for the uniform middles of skins; other scales filter.
    void DrawImage(const Surface &image, const RECT &source, const RECT &dest, BYTE alpha = 255,
                   bool repeatPixels = false);
    // Repeats the source part over dest from its top-left corner, each copy the source's size in
    // dp, cut off at dest's edges.
    void TileImage(const Surface &image, const RECT &source, const RECT &dest, BYTE alpha = 255,
                   float imageScale = 1);
    // Nine parts: corners keep their size in dp, edges and middle are stretched or tiled.
    // margins are pixels of the source image (left, top, right, bottom).
    void DrawNineGrid(const Surface &image, const RECT &source, const RECT &margins, const RECT &dest,
                      BYTE alpha = 255, ImageFill fill = ImageFill());
    void DrawText(const std::wstring &text, Gdiplus::Font &font, Argb color, const RECT &rect,
                  const TextFormat &format);
    // One line of text with its top-left corner at (x, y), no clipping or alignment.
    void DrawTextAt(const std::wstring &text, Gdiplus::Font &font, Argb color, float x, float y);
    // The frame of the control that has the keyboard focus, inside its rectangle.
    void DrawFocusFrame(const RECT &rect);

    // Clip and offset nest; every Push has its Pop.
    void PushClip(const RECT &rect);
    void PushOffset(int dx, int dy);
    void Pop();

private:
    struct State {
        Gdiplus::GraphicsState graphics;
        RECT clip;
        POINT offset;
    };
    RECT ToDevice(const RECT &rect) const;
    void BeforeDirectAccess();

    Surface &m_surface;
    Gdiplus::Graphics m_graphics;
    float m_scale;
    RECT m_clip;      // device pixels
    POINT m_offset;   // canvas to device
    std::vector<State> m_states;
};

}  // namespace DUI
