// Starting a program as the desktop user. The installer runs elevated; a program it started
// itself would run with its administrator rights. The desktop shell (Explorer) runs with the
// user's ordinary rights, so a program it opens does too.
#pragma once

#include <windows.h>

#include <string>

// Asks the desktop shell to open file, with folder as the program's working folder. Needs COM
// on the calling thread. Fails, with the result of the step that failed, when no desktop shell
// runs (a session without Explorer, for one).
HRESULT ShellExecuteAsDesktopUser(const std::wstring &file, const std::wstring &folder);
