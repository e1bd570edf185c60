/*
 * Keeps one vertical scrollbar's range, position and mouse state, and paints it through a skin.
 * SetRange and SetPosition clamp the position to 0..MaxPosition. ThumbRect maps that position onto
 * the track, and PartAt, MouseDown and MouseMove use the same mapping to turn points back into
 * parts and positions. SetSkin drops any scaled copy, so SetScale must follow it to rebuild one.
 */
#include "pblib/dui/scrollbar.h"

#include <math.h>

#include <algorithm>

#include "pblib/dui/skin.h"

namespace DUI {

namespace {

const int kMinThumbLength = 20;  // pixels: a long document still has a thumb one can grab

}  // namespace

void VScrollBar::SetSkin(const ScrollbarSkin *skin)
{
    m_skin = skin;
    m_scaledSkin.reset();
    // Reset so that the next SetScale with a non-100 scale builds a fresh copy.
    m_percent = 100;
}

void VScrollBar::SetScale(float scale)
{
    // A scale of 1.5 gives 150.
    int percent = lroundf(scale * 100);
    // Without a skin the percent stays unchanged, so a later SetSkin followed by SetScale still
    // scales.
    if (!m_skin || percent == m_percent)
        return;
    m_percent = percent;
    m_scaledSkin.reset();
    if (percent != 100)  // a copy has its original's class
        m_scaledSkin.reset(static_cast<ScrollbarSkin *>(m_skin->Scale(percent).release()));
}

void VScrollBar::SetRange(int content, int page)
{
    m_content = std::max(0, content);
    m_page = std::max(0, page);
    // Clamps the old position into the new range.
    SetPosition(m_position);
}

bool VScrollBar::SetPosition(int position)
{
    position = std::min(std::max(position, 0), MaxPosition());
    if (position == m_position)
        return false;
    m_position = position;
    return true;
}

int VScrollBar::ThumbLength() const
{
    int track = m_rect.bottom - m_rect.top;
    if (!IsNeeded() || track <= 0)
        return track;
    // A track of 200 pixels, with a page of 100 and content of 2000, gives 10, which is raised to
    // 20.
    return std::min(track, std::max(kMinThumbLength, MulDiv(track, m_page, m_content)));
}

RECT VScrollBar::ThumbRect() const
{
    int track = m_rect.bottom - m_rect.top, length = ThumbLength();
    int maximum = MaxPosition();
    // A track of 200, a thumb of 20, a maximum of 1900 and position 950 put the thumb 90 pixels
    // down.
    int top = m_rect.top + (maximum > 0 ? MulDiv(track - length, m_position, maximum) : 0);
    return RECT{m_rect.left, top, m_rect.right, top + length};
}

int VScrollBar::PartAt(POINT point) const
{
    if (!IsNeeded() || !PtInRect(&m_rect, point))
        return -1;
    RECT thumb = ThumbRect();
    if (point.y < thumb.top)
        return ScrollbarSkin::kPartPageUp;
    if (point.y >= thumb.bottom)
        return ScrollbarSkin::kPartPageDown;
    return ScrollbarSkin::kPartThumb;
}

bool VScrollBar::MouseDown(POINT point)
{
    int part = PartAt(point);
    if (part < 0)
        return false;
    m_pressedPart = part;
    if (part == ScrollbarSkin::kPartThumb) {
        m_dragOffset = point.y - ThumbRect().top;
        return true;
    }
    // A track click moves by one page, and SetPosition clamps at either end.
    SetPosition(m_position + (part == ScrollbarSkin::kPartPageUp ? -m_page : m_page));
    return true;
}

bool VScrollBar::MouseMove(POINT point)
{
    if (m_pressedPart == ScrollbarSkin::kPartThumb) {
        int room = (m_rect.bottom - m_rect.top) - ThumbLength();
        int top = point.y - m_dragOffset - m_rect.top;
        // This inverts the ThumbRect mapping; dragging past the ends is clamped by SetPosition. It
        // returns true even when the position did not move.
        SetPosition(room > 0 ? MulDiv(top, MaxPosition(), room) : 0);
        return true;
    }
    // While a part is held down, the hover look stays on the pressed part.
    int part = m_pressedPart >= 0 ? m_hotPart : PartAt(point);
    if (part == m_hotPart)
        return false;
    m_hotPart = part;
    return true;
}

bool VScrollBar::MouseUp()
{
    bool wasPressed = m_pressedPart >= 0;
    m_pressedPart = -1;
    return wasPressed;
}

bool VScrollBar::MouseLeave()
{
    bool changed = m_hotPart >= 0 && m_pressedPart < 0;
    if (m_pressedPart < 0)
        m_hotPart = -1;
    return changed;
}

int VScrollBar::PartState(int part) const
{
    if (m_pressedPart == part)
        return ScrollbarSkin::kPartPushed;
    return m_hotPart == part ? ScrollbarSkin::kPartHover : ScrollbarSkin::kPartNormal;
}

void VScrollBar::Paint(Canvas &canvas) const
{
    const ScrollbarSkin *skin = m_scaledSkin ? m_scaledSkin.get() : m_skin;
    if (!skin || !IsNeeded())
        return;
    RECT thumb = ThumbRect();
    RECT above = {m_rect.left, m_rect.top, m_rect.right, thumb.top};
    RECT below = {m_rect.left, thumb.bottom, m_rect.right, m_rect.bottom};
    using S = ScrollbarSkin;
    skin->Draw(canvas, above, S::PackState(S::kPartPageUp, PartState(S::kPartPageUp), true));
    skin->Draw(canvas, below, S::PackState(S::kPartPageDown, PartState(S::kPartPageDown), true));
    // Drawn last so the thumb sits above the two track pieces.
    skin->Draw(canvas, thumb, S::PackState(S::kPartThumb, PartState(S::kPartThumb), true));
}

}  // namespace DUI
