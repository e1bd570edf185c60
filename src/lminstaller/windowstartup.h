// The installer with its window: the toolkit and its resources, the main window with the
// engine inside it, the version query, the message loop, and shutdown in reverse order.
#pragma once

#include <windows.h>

// Returns the message loop's result: 1 once the window has been destroyed.
int RunInstallerWindow(HINSTANCE instance);
