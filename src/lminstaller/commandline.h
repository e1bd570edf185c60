// The installer's command line: none for the window; "/S [/D=folder]" for an unattended
// installation (as NSIS installers take it: /D= comes last, unquoted, and may hold spaces).
#pragma once

#include <string>

struct LaunchOptions {
    enum Mode { Window, Silent, Invalid };
    Mode mode = Window;
    std::wstring installFolder;  // /D=, empty for the default folder
    std::wstring problem;        // what was wrong, for Invalid
};

// commandLine is the whole line as GetCommandLineW gives it, program name first.
LaunchOptions ParseCommandLine(const std::wstring &commandLine);

extern const wchar_t kUsage[];
