// Lines for the console (or the redirected output) of whoever started the installer: a GUI
// program has none of its own, so it attaches to its parent's.
#pragma once

#include <windows.h>

#include <string>

class ParentConsole {
public:
    ParentConsole();
    void WriteLine(const std::wstring &line);

private:
    HANDLE m_output;
    bool m_isConsole;  // a console takes UTF-16; a file or pipe gets the ANSI code page
};
