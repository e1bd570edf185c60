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
    if (controlState & kStateDisabled)
        frame = 3;
    else if (controlState & kStatePushed)
        frame = 2;
    else if (controlState & kStateHover)
        frame = 1;
    if ((controlState & kStateChecked) && frames >= 8)
        frame += 4;
    return frame < frames ? frame : 0;
}

bool ImageListSkin::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"src") {
        Application *app = Application::Current();
        ImagePtr image = app ? app->Image(value) : nullptr;
        if (!image)
            return false;
        m_image = image;
        return true;
    }
    if (name == L"states") {
        int states;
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
    return SIZE{m_image->Width() / m_states, m_image->Height()};
}

RECT ImageListSkin::FrameRect(int frame) const
{
    SIZE size = FrameSize();
    return RECT{frame * size.cx, 0, (frame + 1) * size.cx, size.cy};
}

void ImageListSkin::Draw(Canvas &canvas, const RECT &dest, DWORD state, BYTE alpha) const
{
    if (m_image)
        canvas.DrawImage(*m_image, FrameRect(SkinFrameForState(state, m_states)), dest, alpha);
}

bool ImageFrameSkin::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"margin") {
        float edges[4];
        if (!ParseEdges(value, edges))
            return false;
        m_margins = RECT{static_cast<LONG>(edges[0]), static_cast<LONG>(edges[1]), static_cast<LONG>(edges[2]),
                         static_cast<LONG>(edges[3])};
        return true;
    }
    return ImageListSkin::SetAttribute(name, value);
}

void ImageFrameSkin::Draw(Canvas &canvas, const RECT &dest, DWORD state, BYTE alpha) const
{
    if (Image())
        canvas.DrawNineGrid(*Image(), FrameRect(SkinFrameForState(state, m_states)), m_margins, dest, alpha);
}

DWORD ScrollbarSkin::PackState(int part, int state, bool vertical)
{
    return (static_cast<DWORD>(part) & 0xFFFF) | ((static_cast<DWORD>(state) & 0xFF) << 16) |
           (vertical ? 0x01000000u : 0u);
}

void ScrollbarSkin::Draw(Canvas &canvas, const RECT &dest, DWORD packedState, BYTE alpha) const
{
    DrawPart(canvas, dest, packedState & 0xFFFF, (packedState >> 16) & 0xFF, (packedState >> 24) != 0, alpha);
}

}  // namespace DUI
