// Where the client is installed: the default folder, the rules for a folder the user or the
// command line names, and the free space of its drive.
#pragma once

#include <windows.h>

#include <string>

namespace InstallPath {

// "<Program Files of 32-bit programs>/Lumora" with forward slashes; empty when Windows does not
// say where Program Files is.
std::wstring Default();

// Forward slashes, no final separator, and "/Lumora" appended unless the folder already ends
// with it (in any letter case): D:\Apps -> D:/Apps/Lumora, D:\Apps\LUMORA stays.
std::wstring WithProductFolder(const std::wstring &folder);

// A folder or file named on the command line as a full path; false when it cannot be made one.
bool ToFullPath(const std::wstring &path, std::wstring &full);

// Free bytes of the volume that holds path (its first three characters name the root).
bool FreeBytesOf(const std::wstring &path, ULONGLONG *freeBytes);

// The colour of the free-space text: red at or below 500 MiB.
const wchar_t *FreeSpaceColour(ULONGLONG freeBytes);

}  // namespace InstallPath
