// Turns mouse and keyboard input of a window into control events: hover and pressed states,
// clicks (press and release over the same control), wheel, keyboard focus with Tab and
// Shift+Tab in tree order, and keys for the focused control. It knows no window: the host
// window feeds it points in window pixels and virtual-key codes.
#pragma once

#include <windows.h>

#include <vector>

namespace DUI {

class Control;

class InputRouter {
public:
    explicit InputRouter(Control &root) : m_root(root) {}

    void MouseMove(POINT point);
    void MouseLeave();
    void ButtonDown(POINT point);
    void ButtonUp(POINT point);
    bool Wheel(POINT point, int delta);
    bool KeyDown(UINT key, bool shift);  // true when a control used the key

    // The control the mouse reaches at the point: the topmost visible one there, or the nearest
    // ancestor that takes the mouse; null when only non-interactive controls are there.
    Control *TargetAt(POINT point) const;
    // True when the point is on a caption (a drag area) and no interactive control.
    bool IsCaptionAt(POINT point) const;
    // Controls Tab visits, in order: focusable, shown and enabled, not under a covering overlay.
    std::vector<Control *> FocusOrder() const;

    Control *Pressed() const { return m_pressed; }
    bool IsCapturing() const { return m_pressed != nullptr; }
    void SetFocus(Control *control);
    // The control (or an ancestor of the ones tracked) became hidden or disabled.
    void Forget(Control &control);

private:
    Control *Deepest(Control &control, POINT point) const;
    void SetHot(Control *control);

    Control &m_root;
    Control *m_hot = nullptr, *m_pressed = nullptr, *m_focused = nullptr;
};

}  // namespace DUI
