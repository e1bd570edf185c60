// Lines for the console (or the redirected output) of whoever started the installer: a GUI
// program has none of its own, so it attaches to its parent's. And what Ctrl+C, Ctrl+Break and
// closing that console stop: the unattended run in progress.
#pragma once

#include <windows.h>

#include <string>

class ParentConsole {
public:
    ParentConsole();
    void WriteLine(const std::wstring &line);
    // "[ 23%] text"
    void WriteProgress(int percent, const std::wstring &text);

private:
    HANDLE m_output;
    bool m_isConsole;  // a console takes UTF-16; a file or pipe gets the ANSI code page
};

// An unattended run that the console may stop. Both calls come on the handler's own thread.
class ConsoleStoppable {
public:
    virtual void StopFromConsole() = 0;
    // Windows ends the process soon after the handler returns from a close: the run gets this
    // long to clean up.
    virtual void WaitAfterStop(DWORD milliseconds) = 0;

protected:
    ~ConsoleStoppable() = default;
};

// Registers the run with the console handler for the scope's life.
class ConsoleStopScope {
public:
    explicit ConsoleStopScope(ConsoleStoppable &run);
    ~ConsoleStopScope();
};

// The console control handler: stops the registered run. TRUE when there was one.
BOOL WINAPI OnConsoleControl(DWORD event);
