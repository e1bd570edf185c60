// The installer's command line. The window takes /SOURCE= and /LOG= (and ignores what it does
// not know); "/S" installs without a
// window and takes /D= last (as NSIS installers take it: unquoted, rest of the line, spaces
// allowed); "/layout FOLDER" downloads the package into FOLDER for installing from there later.
// Option names are case-blind; quotes may stand around a value or a whole option.
#pragma once

#include <string>
#include <vector>

struct LaunchOptions {
    enum Mode { Window, Silent, Layout, Invalid };
    Mode mode = Window;
    std::wstring installFolder;  // /D=, empty for the default folder
    std::wstring layoutFolder;   // /layout: where the package is written
    std::wstring sourceFolder;   // /SOURCE=: a layout to install from instead of the network
    std::wstring logFile;        // /LOG=: a copy of the log lines
    std::vector<std::wstring> ignored;  // unknown arguments, which the window logs and ignores
    std::wstring problem;        // what was wrong, for Invalid
};

// commandLine is the whole line as GetCommandLineW gives it, program name first.
LaunchOptions ParseCommandLine(const std::wstring &commandLine);

extern const wchar_t kUsage[];
