// The client version to install: asked of the server once at start-up (by the window on a
// thread of its own, while it shows "connecting"), or read from the layout the installation is
// made from.
#pragma once

#include <string>

#include "src/base/lmapicall.h"

// Empty (code 0, no name, no package URL) when the query failed.
LMAppVersionInfo _GetVersionInfo();

// The version a layout holds (its version.json); empty, logged, when it has none that can be
// used.
LMAppVersionInfo _GetLayoutVersionInfo(const std::wstring &layoutFolder);

// The server's answer, or with a layout folder the layout's.
LMAppVersionInfo VersionToInstall(const std::wstring &layoutFolder);
