#include "src/lminstaller/commandline.h"

#include <wchar.h>

#include <vector>

const wchar_t kUsage[] =
    L"usage: LMInstaller.exe [/S] [/SOURCE=layout folder] [/LOG=log file] [/D=install folder]\r\n"
    L"       LMInstaller.exe /layout folder [/LOG=log file]";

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

bool StartsWithNoCase(const std::wstring &text, const wchar_t *prefix)
{
    return _wcsnicmp(text.c_str(), prefix, wcslen(prefix)) == 0;
}

// One argument from at: blanks end it outside quotes, quotes are dropped. A backslash is
// always a character, so "C:\layout\" stays the folder it names.
std::wstring NextArgument(const std::wstring &line, size_t &at)
{
    std::wstring argument;
    bool quoted = false;
    for (; at < line.size() && (quoted || !IsSpace(line[at])); ++at) {
        if (line[at] == L'"')
            quoted = !quoted;
        else
            argument += line[at];
    }
    return argument;
}

// Sets value from "NAME=value"; false, with the problem, for an empty or repeated one.
bool TakeValue(const std::wstring &argument, size_t nameLength, std::wstring &value, std::wstring &problem)
{
    const std::wstring name = argument.substr(0, nameLength);
    if (!value.empty())
        problem = name + L" is given twice";
    else if (argument.size() == nameLength)
        problem = name + L" needs a value";
    else
        value = argument.substr(nameLength);
    return problem.empty();
}

LaunchOptions Refused(const std::wstring &problem)
{
    LaunchOptions options;
    options.mode = LaunchOptions::Invalid;
    options.problem = problem;
    return options;
}

}  // namespace

LaunchOptions ParseCommandLine(const std::wstring &commandLine)
{
    LaunchOptions options;
    bool silent = false, layout = false, folderGiven = false;
    std::wstring problem;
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
        const std::wstring argument = NextArgument(commandLine, at);
        if (_wcsicmp(argument.c_str(), L"/S") == 0) {
            silent = true;
        } else if (_wcsicmp(argument.c_str(), L"/layout") == 0 || StartsWithNoCase(argument, L"/layout=")) {
            if (layout)
                return Refused(L"/layout is given twice");
            layout = true;
            if (argument.size() > 8) {
                options.layoutFolder = argument.substr(8);
            } else {
                while (at < commandLine.size() && IsSpace(commandLine[at]))
                    ++at;
                options.layoutFolder = NextArgument(commandLine, at);
            }
            if (options.layoutFolder.empty() || options.layoutFolder[0] == L'/')
                return Refused(L"/layout needs a folder");
        } else if (StartsWithNoCase(argument, L"/SOURCE=")) {
            if (!TakeValue(argument, 8, options.sourceFolder, problem))
                return Refused(problem);
        } else if (StartsWithNoCase(argument, L"/LOG=")) {
            if (!TakeValue(argument, 5, options.logFile, problem))
                return Refused(problem);
        } else {
            options.ignored.push_back(argument);
        }
    }
    // An unattended run must do exactly what was asked; a launcher's extra word must not keep
    // the window from opening.
    if ((silent || layout) && !options.ignored.empty())
        return Refused(L"unknown argument: " + options.ignored.front());
    if (layout && (silent || folderGiven || !options.sourceFolder.empty()))
        return Refused(L"/layout takes no /S, /D= or /SOURCE=");
    if (folderGiven && (!silent || options.installFolder.empty()))
        return Refused(silent ? L"/D= needs a folder" : L"/D= is only taken with /S");
    options.mode = layout ? LaunchOptions::Layout : silent ? LaunchOptions::Silent : LaunchOptions::Window;
    return options;
}
