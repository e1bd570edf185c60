// The unattended installation (/S): the engine without a window, one console line per stage
// and per file, and an exit code per outcome (exitcodes.h).
#pragma once

#include <string>

struct SilentInstallRequest {
    std::wstring installFolder;  // empty: the default folder
    std::string packageUrl;      // empty: no version to install (the query or version.json failed)
    std::string versionName;     // UTF-8
    int versionCode = 0;
    std::wstring sourceFolder;   // a layout to install from; empty: the package URL
};

int RunSilentInstall(const SilentInstallRequest &request);
