// The client version the server offers: asked once at start-up, before any window exists.
#pragma once

#include <string>

struct LatestVersion {
    int versionCode = 0;      // 0 when the query failed
    std::string versionName;  // UTF-8; empty when the query failed
    std::string packageUrl;   // the package folder; empty when the query failed
};

LatestVersion _GetVersionInfo();
