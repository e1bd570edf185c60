// What controls report: events go to the sender's subscribers, then to its host window.
#pragma once

#include <windows.h>

namespace DUI {

class Control;

// State flags of a control (Control::State).
constexpr DWORD kStateNormal = 0;
constexpr DWORD kStateHover = 1;
constexpr DWORD kStatePushed = 2;
constexpr DWORD kStateChecked = 4;
constexpr DWORD kStateDisabled = 8;
constexpr DWORD kStateFocused = 16;

enum EventId {
    kEventCommand = 1,            // "on_command": a button, link or image button was pressed
    kEventStateChanged = 2,       // "on_state_changed": a check box changed its checked flag
    kEventTurn3d = 10000000,      // "on_turn3d": the page-turn control finished a turn
};

struct Event {
    int id;
    const wchar_t *name;
    Control &sender;
    DWORD oldState = 0;  // kEventStateChanged: the flags before and after
    DWORD newState = 0;
};

}  // namespace DUI
