// "version.json" of a layout folder: the version answer the layout was made from, with the
// members the server sends ("versionCode", "versionName", "description", "url" for the package
// folder, "forceUpdate"), as UTF-8 JSON.
#pragma once

#include <string>

#include "src/base/lmapicall.h"

extern const wchar_t kLayoutVersionFile[];

// Writes the file at path and flushes it to disk.
bool WriteLayoutVersion(const std::wstring &path, const LMAppVersionInfo &info);

// Reads the file at path; false, with a log line saying why, when it is missing, unreadable,
// not JSON, lacks a member or names no version.
bool ReadLayoutVersion(const std::wstring &path, LMAppVersionInfo &info);

// The same version: the same code, name and package folder.
bool IsSameVersion(const LMAppVersionInfo &a, const LMAppVersionInfo &b);
