// What a control tree needs from the window that shows it. HostWindow is the real one.
#pragma once

#include <windows.h>

namespace DUI {

class Control;
struct Event;

// What changed in a control, for the keyboard focus and for screen readers.
enum class ControlChange {
    Shown,    // it became visible (its ancestors may still hide it)
    Hidden,
    Focused,  // it took the keyboard focus
    State,    // enabled, disabled, checked or cleared
    Text,
    Value,    // a progress bar's value
};

class ControlHost {
public:
    virtual float Scale() const = 0;  // device pixels per dp
    virtual void Invalidate(const RECT &rect) = 0;  // draw that part again soon (coalesced)
    virtual void Relayout() = 0;      // arrange the tree again, then draw
    virtual void StartTimer(Control &control, int id, UINT milliseconds) = 0;
    virtual void StopTimer(Control &control, int id) = 0;
    virtual void SetFocusedControl(Control *control) = 0;
    virtual void DispatchEvent(Event &event) = 0;  // the host window's own handling
    virtual void ForgetControl(Control &control) = 0;  // it is hidden, disabled or going away
    virtual void ControlChanged(Control &control, ControlChange change) = 0;

protected:
    ~ControlHost() = default;
};

}  // namespace DUI
