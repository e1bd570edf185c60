// A vertical scrollbar inside a control: the thumb's size and place from the content and page
// lengths, thumb dragging, page steps on a track click, hover and pressed looks. Its parts are
// drawn by a ScrollbarSkin; without a skin nothing is drawn but it still works.
#pragma once

#include <windows.h>

#include <memory>

namespace DUI {

class Canvas;
class ScrollbarSkin;

class VScrollBar {
public:
    void SetSkin(const ScrollbarSkin *skin);
    const ScrollbarSkin *Skin() const { return m_skin; }
    // The drawing scale: other scales than 100 % draw with a copy of the skin scaled for it.
    void SetScale(float scale);
    void SetRect(const RECT &rect) { m_rect = rect; }
    const RECT &Rect() const { return m_rect; }
    // Lengths in pixels; the position is kept inside the new range.
    void SetRange(int content, int page);
    bool IsNeeded() const { return m_content > m_page; }
    int Position() const { return m_position; }
    int MaxPosition() const { return m_content > m_page ? m_content - m_page : 0; }
    int Page() const { return m_page; }
    bool SetPosition(int position);  // true when it moved

    RECT ThumbRect() const;
    // ScrollbarSkin::kPart... under the point, or -1 outside.
    int PartAt(POINT point) const;
    // Mouse input; each returns true when the position or the look changed.
    bool MouseDown(POINT point);
    bool MouseMove(POINT point);
    bool MouseUp();
    bool MouseLeave();

    void Paint(Canvas &canvas) const;

private:
    int ThumbLength() const;
    int PartState(int part) const;

    const ScrollbarSkin *m_skin = nullptr;
    std::unique_ptr<ScrollbarSkin> m_scaledSkin;
    int m_percent = 100;
    RECT m_rect = {0, 0, 0, 0};
    int m_content = 0, m_page = 0, m_position = 0;
    int m_hotPart = -1, m_pressedPart = -1;
    int m_dragOffset = 0;  // from the thumb's top to the point that grabbed it
};

}  // namespace DUI
