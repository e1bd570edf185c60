/*
 * Holds the skin classes that draw a control's look from a strip of equal frames laid side by side
 * in one image. SkinFrameForState picks the frame from the control state flags. Scale clones a
 * skin with resized frames and remembers the percent, so sizes can still be reported at 100 %.
 * ScrollbarSkin packs a part, its state and the orientation into one DWORD for Draw.
 */
#include "pblib/dui/skin.h"

#include "pblib/dui/application.h"
#include "pblib/dui/canvas.h"
#include "pblib/dui/control.h"

namespace DUI {

bool Skin::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"name") {
        m_name = value;
        return true;
    }
    return false;
}

int SkinFrameForState(DWORD controlState, int frames)
{
    int frame = 0;
    // Disabled outranks pushed, and pushed outranks hover.
    if (controlState & kStateDisabled)
        frame = 3;
    else if (controlState & kStatePushed)
        frame = 2;
    else if (controlState & kStateHover)
        frame = 1;
    // Checked frames are used only when the strip has at least 8 frames.
    if ((controlState & kStateChecked) && frames >= 8)
        frame += 4;
    // A frame the strip lacks falls back to 0; with 3 frames, disabled (3) draws frame 0.
    return frame < frames ? frame : 0;
}

bool ImageListSkin::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"src") {
        Application *app = Application::Current();
        ImagePtr image = app ? app->Image(value) : nullptr;
        // A source that fails to load keeps the previous image.
        if (!image)
            return false;
        m_image = image;
        return true;
    }
    if (name == L"tile")
        return ParseBool(value, m_tile);
    if (name == L"states") {
        int states;
        // At least one state, since widths are divided by it.
        if (!ParseInt(value, states) || states < 1)
            return false;
        m_states = states;
        return true;
    }
    return Skin::SetAttribute(name, value);
}

SIZE ImageListSkin::FrameSize() const
{
    if (!m_image)
        return SIZE{0, 0};
    // Divides by the scale percent, so a copy at 150 % whose frames are 150 pixels wide reports
    // 100.
    return SIZE{MulDiv(m_image->Width() / m_states, 100, m_percent), MulDiv(m_image->Height(), 100, m_percent)};
}

RECT ImageListSkin::FrameRect(int frame) const
{
    LONG width = m_image ? m_image->Width() / m_states : 0, height = m_image ? m_image->Height() : 0;
    return RECT{frame * width, 0, (frame + 1) * width, height};
}

void ImageListSkin::Draw(Canvas &canvas, const RECT &dest, DWORD state, BYTE alpha) const
{
    if (!m_image)
        return;
    RECT frame = FrameRect(SkinFrameForState(state, m_states));
    if (m_tile)
        canvas.TileImage(*m_image, frame, dest, alpha, Fill().imageScale);
    else
        canvas.DrawImage(*m_image, frame, dest, alpha);
}

SIZE ScaledSize(LONG width, LONG height, int percent)
{
    // 24 pixels at 150 % give 36.
    return SIZE{MulDiv(width, percent, 100), MulDiv(height, percent, 100)};
}

std::unique_ptr<ImageListSkin> ImageListSkin::Scale(int percent) const
{
    std::unique_ptr<ImageListSkin> copy = Clone();
    copy->ScaleImages(percent);
    copy->m_percent = percent;
    return copy;
}

void ImageListSkin::ScaleImages(int percent)
{
    if (m_image)
        m_image = ScaleFrames(*m_image, m_states, 1, ScaledSize(m_image->Width() / m_states, m_image->Height(), percent));
}

bool ImageFrameSkin::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"margin") {
        float edges[4];
        if (!ParseEdges(value, edges))
            return false;
        // The edges are truncated to whole pixels, in left, top, right, bottom order.
        m_margins = RECT{static_cast<LONG>(edges[0]), static_cast<LONG>(edges[1]), static_cast<LONG>(edges[2]),
                         static_cast<LONG>(edges[3])};
        return true;
    }
    return ImageListSkin::SetAttribute(name, value);
}

void ImageFrameSkin::Draw(Canvas &canvas, const RECT &dest, DWORD state, BYTE alpha) const
{
    if (!Image())
        return;
    RECT margins = {ToImagePixels(m_margins.left), ToImagePixels(m_margins.top), ToImagePixels(m_margins.right),
                    ToImagePixels(m_margins.bottom)};
    canvas.DrawNineGrid(*Image(), FrameRect(SkinFrameForState(state, m_states)), margins, dest, alpha, Fill());
}

DWORD ScrollbarSkin::PackState(int part, int state, bool vertical)
{
    // Part 2 in state 1, vertical, packs to 0x01010002; Draw splits it back into these fields.
    return (static_cast<DWORD>(part) & 0xFFFF) | ((static_cast<DWORD>(state) & 0xFF) << 16) |
           (vertical ? 0x01000000u : 0u);
}

void ScrollbarSkin::Draw(Canvas &canvas, const RECT &dest, DWORD packedState, BYTE alpha) const
{
    DrawPart(canvas, dest, packedState & 0xFFFF, (packedState >> 16) & 0xFF, (packedState >> 24) != 0, alpha);
}

}  // namespace DUI
