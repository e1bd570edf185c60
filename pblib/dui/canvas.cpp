/*
 * Draws onto a Surface by two paths. GDI+ draws text, rounded rectangles and the focus frame.
 * Direct pixel writes and GDI AlphaBlend draw fills and images into the surface's premultiplied
 * 32-bit pixels. Each Push saves the GDI+ state together with the canvas's own device clip and
 * offset, and Pop restores all three, because the direct path bypasses GDI+ and must apply the
 * clip and offset itself. Before any direct access, pending GDI+ drawing is flushed. Nine-grid and
 * tiled drawing are built on DrawImage.
 */
#include "pblib/dui/canvas.h"

#include <math.h>

#include <algorithm>
#include <memory>

#include "pblib/dui/fonts.h"
#include "pblib/dui/imaging.h"
#include "pblib/dui/surface.h"

namespace DUI {

namespace {

// A source part no larger than 4 by 4 pixels is treated as a uniform filler and stretched by
// repeating pixels.
const int kFillerSize = 4;

Gdiplus::Color ToColor(Argb color) { return Gdiplus::Color(color); }

int Width(const RECT &r) { return r.right - r.left; }
int Height(const RECT &r) { return r.bottom - r.top; }

// Splits a length into the two fixed ends and the middle; ends shrink when the length is short.
void SplitSpan(int length, int first, int last, int out[3])
{
    // Ends that do not fit are shared out in proportion, e.g. length 10, ends 8 and 4 become 6 and
    // 4 with a middle of 0; when they fit, 100 with 8 and 4 gives 8, 88, 4. The second test avoids
    // dividing by zero.
    if (first + last > length && first + last > 0) {
        int shrunkFirst = length * first / (first + last);
        first = shrunkFirst;
        last = length - shrunkFirst;
    }
    out[0] = first;
    out[1] = length - first - last;
    out[2] = last;
}

DWORD Premultiply(Argb color)
{
    DWORD a = color >> 24;
    // Each channel is scaled by alpha with rounding, e.g. 0x80FF0000 becomes red (255*128+127)/255
    // = 128, giving 0x80800000.
    auto channel = [a](DWORD c) { return (c * a + 127) / 255; };
    return (a << 24) | (channel((color >> 16) & 0xFF) << 16) | (channel((color >> 8) & 0xFF) << 8) |
           channel(color & 0xFF);
}

}  // namespace

// The canvas starts with the whole surface as its clip, no offset and an empty state stack.
Canvas::Canvas(Surface &surface, float scale)
    : m_surface(surface), m_graphics(&surface.Bitmap()), m_scale(scale),
      m_clip{0, 0, surface.Width(), surface.Height()}, m_offset{0, 0}
{
    m_graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    m_graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    m_graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    m_graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBilinear);
}

// Rounds to the nearest pixel, e.g. 5 dp at scale 1.25 is 6.25, which becomes 6.
int Canvas::Px(float dp) const { return static_cast<int>(lroundf(dp * m_scale)); }

RECT Canvas::ToDevice(const RECT &rect) const
{
    // Only the offset is applied; PushOffset gives GDI+ the same shift through its transform, so
    // both paths map canvas coordinates alike.
    RECT device = rect;
    OffsetRect(&device, m_offset.x, m_offset.y);
    return device;
}

bool Canvas::IsVisible(const RECT &rect) const
{
    RECT device = ToDevice(rect), common;
    return IntersectRect(&common, &device, &m_clip) != FALSE;
}

void Canvas::BeforeDirectAccess() { m_graphics.Flush(Gdiplus::FlushIntentionSync); }

void Canvas::FillRect(const RECT &rect, Argb color, bool replace)
{
    RECT device = ToDevice(rect), area;
    // A transparent colour without replace changes nothing, and an area outside the clip is
    // skipped.
    if ((!replace && (color >> 24) == 0) || !IntersectRect(&area, &device, &m_clip))
        return;
    BeforeDirectAccess();
    // GdiFlush completes any batched GDI work before the bits are written.
    GdiFlush();
    // keep is how much of the destination survives source-over blending.
    DWORD source = Premultiply(color), keep = 255 - (color >> 24);
    for (LONG y = area.top; y < area.bottom; ++y) {
        // Rows are indexed as Width() pixels each, from the top row.
        DWORD *pixel = m_surface.Bits() + y * m_surface.Width() + area.left;
        for (LONG x = area.left; x < area.right; ++x, ++pixel) {
            // Replace or an opaque colour writes the premultiplied colour directly. Otherwise each
            // channel, alpha included, becomes source + dest*keep/255. E.g. 0x80000000 over opaque
            // white has keep 127, giving 0xFF7F7F7F.
            if (replace || keep == 0) {
                *pixel = source;
                continue;
            }
            DWORD d = *pixel;
            auto blend = [&](int shift) { return ((((d >> shift) & 0xFF) * keep + 127) / 255) << shift; };
            *pixel = source + (blend(24) | blend(16) | blend(8) | blend(0));
        }
    }
}

void Canvas::FillRoundRect(const RECT &rect, float radius, Argb color)
{
    // No radius or a transparent colour falls back to FillRect; the radius is already in device
    // pixels.
    if (radius <= 0 || (color >> 24) == 0) {
        FillRect(rect, color);
        return;
    }
    Gdiplus::GraphicsPath path;
    float d = radius * 2, x = static_cast<float>(rect.left), y = static_cast<float>(rect.top);
    float w = static_cast<float>(Width(rect)), h = static_cast<float>(Height(rect));
    // Four quarter arcs, in order top-left, top-right, bottom-right and bottom-left; CloseFigure
    // joins them with straight edges.
    path.AddArc(x, y, d, d, 180, 90);
    path.AddArc(x + w - d, y, d, d, 270, 90);
    path.AddArc(x + w - d, y + h - d, d, d, 0, 90);
    path.AddArc(x, y + h - d, d, d, 90, 90);
    path.CloseFigure();
    Gdiplus::SolidBrush brush(ToColor(color));
    // FillPath goes through GDI+, so it obeys the GDI+ clip and transform rather than m_clip.
    m_graphics.FillPath(&brush, &path);
}

void Canvas::DrawImage(const Surface &image, const RECT &wanted, const RECT &target, BYTE alpha, bool repeatPixels)
{
    // An empty source or target, or zero alpha, draws nothing.
    if (Width(target) <= 0 || Height(target) <= 0 || Width(wanted) <= 0 || Height(wanted) <= 0 || alpha == 0)
        return;
    // Only the part of the source inside the image is drawn, into the matching part of the target:
    // a source outside the image (a scrollbar's invisible track) draws nothing.
    RECT bounds = {0, 0, image.Width(), image.Height()};
    RECT source;
    if (!IntersectRect(&source, &wanted, &bounds))
        return;
    // A linear map from wanted to target coordinates, e.g. wanted 0..10 and target 100..120 send x
    // 5 to 110.
    auto mapX = [&](LONG x) { return target.left + MulDiv(x - wanted.left, Width(target), Width(wanted)); };
    auto mapY = [&](LONG y) { return target.top + MulDiv(y - wanted.top, Height(target), Height(wanted)); };
    RECT dest = {mapX(source.left), mapY(source.top), mapX(source.right), mapY(source.bottom)};
    if (Width(dest) <= 0 || Height(dest) <= 0)
        return;
    bool sameSize = Width(dest) == Width(source) && Height(dest) == Height(source);
    // At scale 1, or for repeated pixels, AlphaBlend stretches directly. Otherwise a copy scaled
    // to exactly dest's size is drawn 1:1 through recursion. If no copy is returned, the code
    // falls through to the stretch.
    if (!sameSize && m_scale != 1 && !repeatPixels) {
        std::unique_ptr<Surface> smooth = ScaleSmoothly(image, source, Width(dest), Height(dest));
        if (smooth) {
            DrawImage(*smooth, RECT{0, 0, smooth->Width(), smooth->Height()}, dest, alpha);
            return;
        }
    }
    // GDI knows nothing of the GDI+ state: the clip is applied here.
    RECT device = ToDevice(dest), shown;
    if (!IntersectRect(&shown, &device, &m_clip))
        return;
    // Flushes GDI+ first, so drawing done so far lies under the blend.
    BeforeDirectAccess();
    // AC_SRC_ALPHA blends by each premultiplied source pixel's alpha, scaled by alpha.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    HDC dc = m_surface.Dc();
    // At equal size the source is cut to the visible part, shifted by what the clip trimmed off
    // dest's left and top.
    if (sameSize) {
        AlphaBlend(dc, shown.left, shown.top, Width(shown), Height(shown), image.Dc(),
                   source.left + shown.left - device.left, source.top + shown.top - device.top, Width(shown),
                   Height(shown), blend);
    } else {
        // A stretched image is blended whole through a clip region: cutting its source down to
        // the clip would round away source pixels (a narrow filler vanished from partial redraws)
        // and sample differently from a drawing of the whole window.
        int saved = SaveDC(dc);
        IntersectClipRect(dc, shown.left, shown.top, shown.right, shown.bottom);
        AlphaBlend(dc, device.left, device.top, Width(device), Height(device), image.Dc(), source.left, source.top,
                   Width(source), Height(source), blend);
        // Restores the DC's own clip, so the clip region does not leak into later GDI calls.
        RestoreDC(dc, saved);
    }
    // Makes the blend complete before later direct writes.
    GdiFlush();
}

void Canvas::TileImage(const Surface &image, const RECT &source, const RECT &dest, BYTE alpha, float imageScale)
{
    if (Width(source) <= 0 || Height(source) <= 0 || !IsVisible(dest))
        return;
    // Each tile is the source's size in dp, at least one pixel; e.g. a 20-pixel source of an image
    // at 2 per dp, at scale 1.5, is 10 dp, or 15 pixels.
    int tileWidth = std::max(1, Px(Width(source) / imageScale)), tileHeight = std::max(1, Px(Height(source) / imageScale));
    // The pushed clip cuts off the last row and column at dest's edges; DrawImage sees it through
    // m_clip.
    PushClip(dest);
    for (LONG y = dest.top; y < dest.bottom; y += tileHeight) {
        for (LONG x = dest.left; x < dest.right; x += tileWidth)
            DrawImage(image, source, RECT{x, y, x + tileWidth, y + tileHeight}, alpha);
    }
    Pop();
}

void Canvas::DrawNineGrid(const Surface &image, const RECT &source, const RECT &margins, const RECT &dest, BYTE alpha,
                          ImageFill fill)
{
    // Margins are image pixels; dividing by imageScale gives dp, and Px gives device pixels.
    auto toDevice = [&](LONG imagePixels) { return Px(imagePixels / fill.imageScale); };
    int srcX[3], srcY[3], dstX[3], dstY[3];
    // Source and dest spans are split separately, so each side's ends can shrink on its own when
    // short.
    SplitSpan(Width(source), margins.left, margins.right, srcX);
    SplitSpan(Height(source), margins.top, margins.bottom, srcY);
    SplitSpan(Width(dest), toDevice(margins.left), toDevice(margins.right), dstX);
    SplitSpan(Height(dest), toDevice(margins.top), toDevice(margins.bottom), dstY);
    int sy = source.top, dy = dest.top;
    for (int row = 0; row < 3; ++row) {
        int sx = source.left, dx = dest.left;
        for (int column = 0; column < 3; ++column) {
            RECT from = {sx, sy, sx + srcX[column], sy + srcY[row]};
            RECT to = {dx, dy, dx + dstX[column], dy + dstY[row]};
            // Corners are never tiled: they are drawn once at their dp size.
            bool corner = row != 1 && column != 1;
            // A few pixels stretched over a large area are a plain filler: repeating them is exact
            // and much faster than filtering.
            bool filler = Width(from) <= kFillerSize && Height(from) <= kFillerSize;
            // Tiling applies to edges and middle only; a stretched filler is passed as
            // repeatPixels and skips the smooth scaling.
            if (fill.tile && !corner)
                TileImage(image, from, to, alpha, fill.imageScale);
            else
                DrawImage(image, from, to, alpha, filler);
            // Both cursors advance by their own span widths, so parts stay adjacent even where the
            // source and dest splits differ.
            sx += srcX[column];
            dx += dstX[column];
        }
        sy += srcY[row];
        dy += dstY[row];
    }
}

void Canvas::DrawText(const std::wstring &text, Gdiplus::Font &font, Argb color, const RECT &rect,
                      const TextFormat &format)
{
    // Empty text, a transparent colour or a rectangle outside the clip draws nothing.
    if (text.empty() || (color >> 24) == 0 || !IsVisible(rect))
        return;
    Gdiplus::StringFormat layout(&TypographicFormat());
    static const Gdiplus::StringAlignment kAlign[] = {Gdiplus::StringAlignmentNear, Gdiplus::StringAlignmentCenter,
                                                      Gdiplus::StringAlignmentFar};
    // The table follows the enum order, so Left/Top, Center/Middle and Right/Bottom map to Near,
    // Center and Far.
    layout.SetAlignment(kAlign[static_cast<int>(format.align)]);
    layout.SetLineAlignment(kAlign[static_cast<int>(format.valign)]);
    if (!format.wrap)
        layout.SetFormatFlags(layout.GetFormatFlags() | Gdiplus::StringFormatFlagsNoWrap);
    layout.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
    Gdiplus::SolidBrush brush(ToColor(color));
    Gdiplus::RectF box(static_cast<float>(rect.left), static_cast<float>(rect.top),
                       static_cast<float>(Width(rect)), static_cast<float>(Height(rect)));
    m_graphics.DrawString(text.c_str(), static_cast<INT>(text.size()), &font, box, &layout, &brush);
}

void Canvas::DrawTextAt(const std::wstring &text, Gdiplus::Font &font, Argb color, float x, float y)
{
    // There is no IsVisible test here; only the GDI+ clip limits this text.
    if (text.empty() || (color >> 24) == 0)
        return;
    Gdiplus::StringFormat format(&TypographicFormat());
    format.SetFormatFlags(format.GetFormatFlags() | Gdiplus::StringFormatFlagsNoWrap);
    Gdiplus::SolidBrush brush(ToColor(color));
    m_graphics.DrawString(text.c_str(), static_cast<INT>(text.size()), &font, Gdiplus::PointF(x, y), &format, &brush);
}

void Canvas::DrawFocusFrame(const RECT &rect)
{
    // Dark blue outside and white inside: one of the two stands out on white and on blue alike.
    const INT line = std::max(1, static_cast<INT>(floorf(m_scale)));
    Gdiplus::Pen dark(Gdiplus::Color(0xFF, 0x0B, 0x4F, 0x9C), static_cast<float>(line));
    Gdiplus::Pen light(Gdiplus::Color(0xFF, 0xFF, 0xFF, 0xFF), static_cast<float>(line));
    // Width and height minus one keep the outline inside the rectangle; the light frame is then
    // inset by one line width.
    const Gdiplus::Rect outer(rect.left, rect.top, Width(rect) - 1, Height(rect) - 1);
    m_graphics.DrawRectangle(&dark, outer);
    m_graphics.DrawRectangle(&light, outer.X + line, outer.Y + line, outer.Width - 2 * line, outer.Height - 2 * line);
}

void Canvas::PushClip(const RECT &rect)
{
    // Saved before narrowing, so Pop restores the wider clip; clips only ever narrow while nested.
    m_states.push_back(State{m_graphics.Save(), m_clip, m_offset});
    // GDI+ takes the clip in canvas coordinates through its transform, while m_clip is kept in
    // device pixels through ToDevice.
    m_graphics.IntersectClip(Gdiplus::Rect(rect.left, rect.top, Width(rect), Height(rect)));
    RECT device = ToDevice(rect);
    // With no overlap the clip becomes empty, so IsVisible is false and later drawing is skipped
    // until Pop.
    if (!IntersectRect(&m_clip, &m_clip, &device))
        SetRectEmpty(&m_clip);
}

void Canvas::PushOffset(int dx, int dy)
{
    m_states.push_back(State{m_graphics.Save(), m_clip, m_offset});
    m_graphics.TranslateTransform(static_cast<float>(dx), static_cast<float>(dy));
    // Offsets add up across nested pushes, in step with the GDI+ transform.
    m_offset.x += dx;
    m_offset.y += dy;
}

void Canvas::Pop()
{
    // A Pop without a Push does nothing.
    if (m_states.empty())
        return;
    m_graphics.Restore(m_states.back().graphics);
    m_clip = m_states.back().clip;
    m_offset = m_states.back().offset;
    m_states.pop_back();
}

}  // namespace DUI
