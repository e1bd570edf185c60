// The installer with its window: the toolkit and its resources, the main window with the
// engine inside it, the version query, the message loop, and shutdown in reverse order.
#pragma once

#include <windows.h>

#include <string>

// Returns the message loop's result: 1 once the window has been destroyed. With a layout
// folder (/SOURCE=), the version and the package come from there instead of the server.
int RunInstallerWindow(HINSTANCE instance, const std::wstring &layoutFolder);
