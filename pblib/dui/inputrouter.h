// Turns mouse and keyboard input of a window into control events: hover and pressed states,
// clicks (press and release over the same control), wheel, keyboard focus with Tab and
// Shift+Tab in reading order, and keys for the focused control. It knows no window: the host
// window feeds it points in window pixels and virtual-key codes.
//
// The focus follows the tree as it changes (Settle): an overlay that covers its parent takes it
// to its first control while shown and gives it back when hidden; a focused control that is
// hidden or disabled hands it to the first control of the part shown last (a new page), else
// to the first control of the window; it comes back when it is shown again first.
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
    // Controls Tab visits: focusable, shown and enabled, not under a covering overlay, in reading
    // order (lines top to bottom, each left to right). layer: the covering overlay, or null.
    std::vector<Control *> FocusOrder(Control **layer = nullptr) const;

    Control *Pressed() const { return m_pressed; }
    bool IsCapturing() const { return m_pressed != nullptr; }
    void SetFocus(Control *control);
    Control *Focused() const { return m_focused; }
    // The control (or an ancestor of the ones tracked) became hidden or disabled.
    void Forget(Control &control);
    void Shown(Control &control);
    // Moves the focus where the changes since the last call leave it (see above); true when it
    // moved.
    bool Settle();

private:
    struct Layer {
        Control *overlay;
        Control *before;  // the focus when it came, or null
    };

    void SetHot(Control *control);
    void FocusReplacement(const std::vector<Control *> &order);

    Control &m_root;
    Control *m_hot = nullptr, *m_pressed = nullptr, *m_focused = nullptr;
    Control *m_lost = nullptr;       // had the focus until it was hidden or disabled
    Control *m_shownLast = nullptr;  // the latest control to be shown
    std::vector<Layer> m_layers;     // overlays holding the focus, the top one last
};

}  // namespace DUI
