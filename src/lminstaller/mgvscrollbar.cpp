/*
 * Draws scrollbar parts from two images, one per orientation, each holding m_states frames.
 * SetAttribute loads the images and the margin and flags from the layout. PartRect picks a frame's
 * rectangle for a state and shifts it off the image for the track. DrawPart nine-grid stretches
 * that rectangle into the destination and, when enabled, centres a gripper on the thumb.
 * ScaleImages rescales the frames after the base class, so the frame arithmetic in PartRect still
 * holds on scaled images.
 */
#include "src/lminstaller/mgvscrollbar.h"

#include "pblib/dui/application.h"
#include "pblib/dui/canvas.h"

namespace {

// Any nonzero integer means true. Text that does not parse fails and leaves the flag unchanged.
bool ParseFlag(const std::wstring &value, bool &flag)
{
    int number;
    if (!DUI::ParseInt(value, number))
        return false;
    flag = number != 0;
    return true;
}

}  // namespace

bool CMGVScrollbar::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"srcVert" || name == L"srcHorz") {
        DUI::Application *app = DUI::Application::Current();
        DUI::ImagePtr image = app ? app->Image(value) : nullptr;
        if (!image)
            return false;
        (name == L"srcVert" ? m_vertical : m_horizontal) = image;  // releases the one it replaces
        return true;
    }
    if (name == L"margin")
        return DUI::ParseInt(value, m_margin) && m_margin >= 0;
    if (name == L"hasGripper")
        return ParseFlag(value, m_hasGripper);
    if (name == L"hasInactive")
        return ParseFlag(value, m_hasInactive);
    // Names not handled here go to the base skin.
    return ScrollbarSkin::SetAttribute(name, value);
}

SIZE CMGVScrollbar::FrameSize() const
{
    if (!m_vertical)
        return SIZE{0, 0};
    // One frame's size at 100% scale, e.g. width 60 with 3 states at 150% gives MulDiv(20, 100,
    // 150) = 13.
    return SIZE{MulDiv(m_vertical->Width() / m_states, 100, ScalePercent()),
                MulDiv(m_vertical->Height(), 100, ScalePercent())};
}

void CMGVScrollbar::ScaleImages(int percent)
{
    ScrollbarSkin::ScaleImages(percent);
    if (m_vertical)
        m_vertical = DUI::ScaleFrames(*m_vertical, m_states, 1,
                                      DUI::ScaledSize(m_vertical->Width() / m_states, m_vertical->Height(), percent));
    if (m_horizontal)
        m_horizontal = DUI::ScaleFrames(*m_horizontal, 1, m_states,
                                        DUI::ScaledSize(m_horizontal->Width(), m_horizontal->Height() / m_states, percent));
}

// Every state has its frame, at its index; images without an inactive frame show normal instead.
int CMGVScrollbar::FrameOf(int state) const
{
    return state == kPartInactive && !m_hasInactive ? kPartNormal : state;
}

RECT CMGVScrollbar::PartRect(int part, int state, bool vertical) const
{
    const DUI::ImagePtr &image = vertical ? m_vertical : m_horizontal;
    // Arrows, corner and gripper get an empty rectangle, as does every part when the image is
    // missing.
    if (!image || part == kPartLineUp || part == kPartLineDown || part == kPartCorner || part == kPartGripper)
        return RECT{0, 0, 0, 0};
    LONG width = image->Width(), height = image->Height();
    int frame = FrameOf(state);
    RECT rect;
    if (vertical) {
        LONG frameWidth = width / m_states;
        // Example: width 40, 4 states, frame 2 gives left 20 and right 30.
        rect = RECT{frame * frameWidth, 0, (frame + 1) * frameWidth, height};
    } else {
        LONG frameHeight = height / m_states;
        rect = RECT{0, frame * frameHeight, width, (frame + 1) * frameHeight};
    }
    // The track is taken from just outside the image: it stays transparent.
    if (part == kPartPageUp || part == kPartPageDown)
        OffsetRect(&rect, vertical ? 0 : rect.right - rect.left, vertical ? rect.bottom - rect.top : 0);
    return rect;
}

void CMGVScrollbar::DrawPart(DUI::Canvas &canvas, const RECT &dest, int part, int state, bool vertical,
                             BYTE alpha) const
{
    // Nothing is drawn unless both images are loaded.
    if (!m_vertical || !m_horizontal)
        return;
    const DUI::ImagePtr &image = vertical ? m_vertical : m_horizontal;
    // The margin is given in layout units and converted to the image's own pixels.
    LONG margin = ToImagePixels(m_margin);
    RECT margins = vertical ? RECT{0, margin, 0, margin} : RECT{margin, 0, margin, 0};
    canvas.DrawNineGrid(*image, PartRect(part, state, vertical), margins, dest, alpha, Fill());
    if (part != kPartThumb || !m_hasGripper)
        return;
    RECT gripper = PartRect(kPartGripper, state, vertical);
    LONG along = vertical ? gripper.bottom - gripper.top : gripper.right - gripper.left;
    RECT centred = dest;
    if (vertical) {
        // Centres along the axis, e.g. dest top 10, bottom 110 and along 20 give top 50 and bottom
        // 70.
        centred.top = (dest.top + dest.bottom - along) / 2;
        centred.bottom = centred.top + along;
    } else {
        centred.left = (dest.left + dest.right - along) / 2;
        centred.right = centred.left + along;
    }
    canvas.DrawNineGrid(*image, gripper, margins, centred, alpha, Fill());
}
