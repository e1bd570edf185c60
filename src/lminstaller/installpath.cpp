/*
 * Path helpers for the install folder, each standing alone. Default and WithProductFolder return
 * forward-slash paths that end in the product folder. ToFullPath resolves a command-line path
 * against the current folder. FreeBytesOf and FreeSpaceColour give the drive's free space and the
 * colour used to show it.
 */
#include "src/lminstaller/installpath.h"

#include <shlobj.h>
#include <wchar.h>

namespace InstallPath {

namespace {

const wchar_t kProductFolder[] = L"Lumora";
const ULONGLONG kLowSpaceBytes = 524288000;  // 500 MiB

void ToForwardSlashes(std::wstring &path)
{
    for (wchar_t &c : path)
        if (c == L'\\')
            c = L'/';
}

}  // namespace

std::wstring Default()
{
#ifdef _WIN64
    // The shipping program is 32-bit and gets the 32-bit Program Files; so does this twin.
    const int kProgramFiles = CSIDL_PROGRAM_FILESX86;
#else
    const int kProgramFiles = CSIDL_PROGRAM_FILES;
#endif
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, kProgramFiles, nullptr, SHGFP_TYPE_CURRENT, folder)) || !folder[0])
        return std::wstring();
    std::wstring path = std::wstring(folder) + L"\\" + kProductFolder;
    ToForwardSlashes(path);
    return path;
}

bool ToFullPath(const std::wstring &path, std::wstring &full)
{
    // The first call, with no buffer, returns the size needed including the terminator. An empty
    // path skips the call and fails.
    const DWORD length = path.empty() ? 0 : GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (!length)
        return false;
    full.assign(length, L'\0');
    const DWORD used = GetFullPathNameW(path.c_str(), length, &full[0], nullptr);
    // On success the second call returns the length without the terminator, one less than length.
    // A return of 0, or a need that grew between the two calls, empties full and so reports
    // failure.
    full.resize(used < length ? used : 0);
    return !full.empty();
}

std::wstring WithProductFolder(const std::wstring &folder)
{
    std::wstring path = folder;
    ToForwardSlashes(path);
    // Only one trailing slash is dropped: D:/Apps/ becomes D:/Apps, then D:/Apps/Lumora, with no
    // doubled slash.
    if (!path.empty() && path.back() == L'/')
        path.pop_back();
    const std::wstring suffix = std::wstring(L"/") + kProductFolder;
    if (path.size() < suffix.size() || _wcsicmp(path.c_str() + path.size() - suffix.size(), suffix.c_str()) != 0)
        path += suffix;
    return path;
}

bool FreeBytesOf(const std::wstring &path, ULONGLONG *freeBytes)
{
    if (path.empty())
        return false;
    // D:/Apps/Lumora gives the root "D:/".
    const std::wstring root = path.substr(0, 3);
    ULARGE_INTEGER available, total, totalFree;
    if (!GetDiskFreeSpaceExW(root.c_str(), &available, &total, &totalFree))
        return false;
    *freeBytes = totalFree.QuadPart;  // the volume's, not what quotas leave this user
    return true;
}

// Grey only strictly above 524288000 bytes; exactly 500 MiB or less shows red.
const wchar_t *FreeSpaceColour(ULONGLONG freeBytes) { return freeBytes > kLowSpaceBytes ? L"#999999" : L"#ff5e60"; }

}  // namespace InstallPath
