// Paths, folders and files. Narrow paths are in the ANSI code page, wide ones UTF-16. Failures
// leave the reason in GetLastError(); nothing here logs.
#pragma once

#include <windows.h>

#include <string>

namespace MAGA {

// "C:\a\b\c.txt" -> "C:/a/b"; a path without separator comes back whole (with "/" only).
std::string GetParentFolder(const std::string &path);
std::wstring GetParentFolder(const std::wstring &path);
std::string GetFileNameFromPath(const std::string &path);
std::wstring GetFileNameFromPath(const std::wstring &path);
bool RemoveLastSlash(std::string &path);
bool RemoveLastSlash(std::wstring &path);
void ToForwardSlash(std::string &path);
void ToForwardSlash(std::wstring &path);

// The form Windows opens a path in: a full path of MAX_PATH characters or more gets "\\?\"
// (or "\\?\UNC\") and backslashes, which lifts the length limit; anything else is unchanged.
// Every wide helper here opens its paths this way.
std::wstring Win32Path(const std::wstring &path);

// A path that stays inside the folder it is joined to and names what it says: not empty, not
// absolute, no drive, UNC or device prefix, no ":", no ".." segment, no control character, no
// segment ending in a dot or a space, no device name (CON, NUL, COM1, "aux.txt", ...) as a
// segment. Names from packages and archives must pass it.
bool IsSafeRelativePath(const std::string &path);
bool IsSafeRelativePath(const std::wstring &path);

bool IsDirExist(const std::string &path);
bool IsDirExist(const std::wstring &path);
bool IsFileExist(const std::string &path);  // a file or a folder
bool IsFileExist(const std::wstring &path);

bool CreateDirTree(const std::string &path);
bool CreateDirTree(const std::wstring &path);

// True when the file is gone. With force, read-only files are deleted too, and a file that
// cannot be deleted (a running program) is renamed aside and deleted, or scheduled for
// deletion at the next start of Windows.
bool DelFile(const std::string &path, bool force);
bool DelFile(const std::wstring &path, bool force);
// Deletes a folder with everything in it; goOn keeps going past entries that stay. A junction,
// symbolic link or mount point in the tree (or as the folder itself) is removed as a link:
// nothing it points to is touched.
bool DelFolder(const std::string &path, bool goOn, bool force);
bool DelFolder(const std::wstring &path, bool goOn, bool force);

// Junctions, symbolic links and mount points.
bool IsReparsePoint(const std::string &path);
bool IsReparsePoint(const std::wstring &path);
// The first reparse point met going from root (included) down to path (included when it
// exists); empty when there is none. A path outside root comes back whole, as if it were one.
std::string FindReparsePoint(const std::string &root, const std::string &path);
std::wstring FindReparsePoint(const std::wstring &root, const std::wstring &path);

// The file's bytes (at most maximum of them when maximum is not 0) followed by one zero byte,
// in a buffer the caller frees with delete[]; null on failure. Files of 4 GiB and more fail.
char *GetFileData(const std::string &path, DWORD maximum, DWORD *size);
char *GetFileData(const std::wstring &path, DWORD maximum, DWORD *size);

std::string GetLocalAppDataFolder(const std::string &subPath);
std::wstring GetLocalAppDataFolder(const std::wstring &subPath);

}  // namespace MAGA
