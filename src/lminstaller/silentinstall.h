// The unattended installation (/S): the engine without a window, one console line per stage
// and per file, and an exit code per outcome (exitcodes.h).
#pragma once

#include <windows.h>

#include <string>

struct SilentInstallRequest {
    std::wstring installFolder;  // empty: the default folder
    std::string packageUrl;      // empty: the version query failed
    std::string versionName;     // UTF-8
    int versionCode = 0;
};

int RunSilentInstall(const SilentInstallRequest &request);

// The console control handler of a running unattended installation: Ctrl+C, Ctrl+Break and
// closing the console cancel it through the engine. TRUE when there was one to cancel.
BOOL WINAPI OnConsoleControl(DWORD event);
