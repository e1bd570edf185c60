#include "src/lminstaller/commandline.h"

#include <wchar.h>

const wchar_t kUsage[] = L"usage: LMInstaller.exe [/S [/D=install folder]]";

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t'; }

// Where the arguments start: after the program name, quoted or not.
size_t SkipProgramName(const std::wstring &line)
{
    size_t at = 0;
    if (!line.empty() && line[0] == L'"') {
        at = line.find(L'"', 1);
        return at == std::wstring::npos ? line.size() : at + 1;
    }
    while (at < line.size() && !IsSpace(line[at]))
        ++at;
    return at;
}

// The rest of the line after "/D=", without trailing blanks and without the quotes around it.
std::wstring Unquoted(std::wstring value, bool openedBeforeSwitch)
{
    while (!value.empty() && IsSpace(value.back()))
        value.pop_back();
    const bool openedAfterSwitch = !openedBeforeSwitch && !value.empty() && value.front() == L'"';
    if (openedAfterSwitch)
        value.erase(0, 1);
    if ((openedBeforeSwitch || openedAfterSwitch) && !value.empty() && value.back() == L'"')
        value.pop_back();
    return value;
}

}  // namespace

LaunchOptions ParseCommandLine(const std::wstring &commandLine)
{
    LaunchOptions options;
    bool silent = false, folderGiven = false;
    size_t at = SkipProgramName(commandLine);
    for (;;) {
        while (at < commandLine.size() && IsSpace(commandLine[at]))
            ++at;
        if (at >= commandLine.size())
            break;
        // Quotes are not needed, but scripts add them: "/D=C:\x y" and /D="C:\x y" work too.
        const bool quoted = commandLine[at] == L'"';
        if (_wcsnicmp(commandLine.c_str() + at + (quoted ? 1 : 0), L"/D=", 3) == 0) {
            options.installFolder = Unquoted(commandLine.substr(at + (quoted ? 4 : 3)), quoted);
            folderGiven = true;
            break;
        }
        size_t end = at;
        while (end < commandLine.size() && !IsSpace(commandLine[end]))
            ++end;
        const std::wstring argument = commandLine.substr(at, end - at);
        if (_wcsicmp(argument.c_str(), L"/S") != 0) {
            options.mode = LaunchOptions::Invalid;
            options.problem = L"unknown argument: " + argument;
            return options;
        }
        silent = true;
        at = end;
    }
    if (folderGiven && (!silent || options.installFolder.empty())) {
        options.mode = LaunchOptions::Invalid;
        options.problem = silent ? L"/D= needs a folder" : L"/D= is only taken with /S";
        return options;
    }
    options.mode = silent ? LaunchOptions::Silent : LaunchOptions::Window;
    return options;
}
