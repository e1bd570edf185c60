// /layout FOLDER: the package the server offers written into FOLDER, for installing many PCs
// from there with /SOURCE=; console lines and exit codes as for /S (exitcodes.h).
#pragma once

#include <string>

#include "src/base/lmapicall.h"

// version empty when the query failed.
int RunLayout(const std::wstring &folder, const LMAppVersionInfo &version);
