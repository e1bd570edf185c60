// Screen readers through Microsoft Active Accessibility. The window answers WM_GETOBJECT for its
// client area with an IAccessible object for the root control; every control is an object of
// its own (AccessibleChildren walks them) and also a child id of the root, its place in tree
// order, fixed for the window's life, which WinEvents name. Objects that a client still holds
// when the window goes answer CO_E_OBJNOTCONNECTED. accDoDefaultAction posts the press to the
// window, so the client's call returns before the click's handler runs (a modal folder browser
// would hold it otherwise).
//   name: accName or the text; role by class; value: a progress bar's percent, an edit's text,
//   a rich edit's plain text; default actions "press", "jump", "check", "uncheck" translated in
//   the context "accessible".
#pragma once

#include <windows.h>

#include <memory>

#include "pblib/dui/controlhost.h"

namespace DUI {

class Control;
class AccessibleTree;

// MSAA role of a control (ROLE_SYSTEM_...), from its class.
LONG AccessibleRole(const Control &control);

class WindowAccessibility {
public:
    WindowAccessibility(HWND hwnd, Control &root);
    ~WindowAccessibility();  // disconnects the objects clients hold
    WindowAccessibility(const WindowAccessibility &) = delete;
    WindowAccessibility &operator=(const WindowAccessibility &) = delete;

    // WM_GETOBJECT for the client area and the posted presses; false for anything else.
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result);
    // Raises the WinEvent of a change (EVENT_OBJECT_SHOW, _FOCUS, _VALUECHANGE ...).
    void Raise(const Control &control, ControlChange change);
    LONG ChildId(const Control &control) const;  // -1 for a control not in the tree

private:
    std::shared_ptr<AccessibleTree> m_tree;
};

}  // namespace DUI
