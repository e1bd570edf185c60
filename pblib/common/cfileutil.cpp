#include "pblib/common/cfileutil.h"

#include <shlobj.h>
#include <time.h>

#include <new>

namespace MAGA {

namespace {

// The narrow and wide forms share one implementation over these entry points.
template <class Char> struct Fs;

template <> struct Fs<char> {
    typedef WIN32_FIND_DATAA FindData;
    static DWORD Attributes(const char *p) { return GetFileAttributesA(p); }
    static BOOL SetAttributes(const char *p, DWORD a) { return SetFileAttributesA(p, a); }
    static BOOL MakeDir(const char *p) { return CreateDirectoryA(p, nullptr); }
    static BOOL RemoveDir(const char *p) { return RemoveDirectoryA(p); }
    static BOOL Delete(const char *p) { return DeleteFileA(p); }
    static BOOL Move(const char *from, const char *to, DWORD flags) { return MoveFileExA(from, to, flags); }
    static HANDLE FindFirst(const char *p, FindData *d) { return FindFirstFileA(p, d); }
    static BOOL FindNext(HANDLE h, FindData *d) { return FindNextFileA(h, d); }
    static HRESULT LocalAppData(char *out) { return SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, out); }
    static std::string AsideName(const std::string &p, unsigned stamp)
    {
        char suffix[16];
        wsprintfA(suffix, ".%x", stamp);
        return p + suffix;
    }
};

template <> struct Fs<wchar_t> {
    typedef WIN32_FIND_DATAW FindData;
    static DWORD Attributes(const wchar_t *p) { return GetFileAttributesW(p); }
    static BOOL SetAttributes(const wchar_t *p, DWORD a) { return SetFileAttributesW(p, a); }
    static BOOL MakeDir(const wchar_t *p) { return CreateDirectoryW(p, nullptr); }
    static BOOL RemoveDir(const wchar_t *p) { return RemoveDirectoryW(p); }
    static BOOL Delete(const wchar_t *p) { return DeleteFileW(p); }
    static BOOL Move(const wchar_t *from, const wchar_t *to, DWORD flags) { return MoveFileExW(from, to, flags); }
    static HANDLE FindFirst(const wchar_t *p, FindData *d) { return FindFirstFileW(p, d); }
    static BOOL FindNext(HANDLE h, FindData *d) { return FindNextFileW(h, d); }
    static HRESULT LocalAppData(wchar_t *out) { return SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, out); }
    static std::wstring AsideName(const std::wstring &p, unsigned stamp)
    {
        wchar_t suffix[16];
        wsprintfW(suffix, L".%x", stamp);
        return p + suffix;
    }
};

template <class Char>
std::basic_string<Char> ParentFolder(const std::basic_string<Char> &path)
{
    std::basic_string<Char> out(path);
    for (Char &c : out)
        if (c == '\\')
            c = '/';
    size_t slash = out.rfind('/');
    if (slash != std::basic_string<Char>::npos)
        out.resize(slash);
    return out;
}

template <class Char>
bool DropLastSlash(std::basic_string<Char> &path)
{
    if (path.empty())
        return false;
    if (path.back() == '\\' || path.back() == '/')
        path.pop_back();
    return true;
}

template <class Char>
bool DirExists(const std::basic_string<Char> &path)
{
    if (path.empty())
        return false;
    DWORD attributes = Fs<Char>::Attributes(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

template <class Char>
bool PathExists(const std::basic_string<Char> &path)
{
    return !path.empty() && Fs<Char>::Attributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

template <class Char>
bool MakeDirTree(const std::basic_string<Char> &path)
{
    if (path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (DirExists(path))
        return true;
    std::basic_string<Char> parent = ParentFolder(path);
    if (parent != path && !MakeDirTree(parent))
        return false;
    // A trailing separator makes the parent the path itself minus that separator: the folder
    // then exists already, which is success.
    return Fs<Char>::MakeDir(path.c_str()) || DirExists(path);
}

template <class Char>
bool DeleteOneFile(const std::basic_string<Char> &path, bool force)
{
    typedef Fs<Char> F;
    if (path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!PathExists(path))
        return true;
    if (F::Delete(path.c_str()))
        return true;
    if (!force)
        return false;
    F::SetAttributes(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (F::Delete(path.c_str()))
        return true;
    // A running program cannot be deleted but can be renamed: move it out of the way so its
    // name is free, then delete it now or when Windows next starts.
    std::basic_string<Char> aside = F::AsideName(path, static_cast<unsigned>(time(nullptr)));
    if (!F::Move(path.c_str(), aside.c_str(), 0))
        return false;
    F::SetAttributes(aside.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (F::Delete(aside.c_str()))
        return true;
    return F::Move(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

template <class Char>
bool DeleteTree(std::basic_string<Char> path, bool goOn, bool force)
{
    typedef Fs<Char> F;
    if (path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!PathExists(path))
        return true;
    DropLastSlash(path);
    const Char pattern[] = {'\\', '*', 0};
    typename F::FindData entry;
    HANDLE find = F::FindFirst((path + pattern).c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool complete = true;
    do {
        const Char *name = entry.cFileName;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        std::basic_string<Char> child = path;
        child += '\\';
        child += name;
        bool deleted = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                           ? DeleteTree(child, goOn, force)
                           : DeleteOneFile(child, force);
        if (!deleted) {
            complete = false;
            if (!goOn)
                break;
        }
    } while (F::FindNext(find, &entry));
    FindClose(find);
    if (!complete && !goOn)
        return false;
    F::SetAttributes(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return F::RemoveDir(path.c_str()) != FALSE;
}

template <class Char>
std::basic_string<Char> LocalAppDataFolder(const std::basic_string<Char> &subPath)
{
    Char folder[MAX_PATH] = {};
    if (FAILED(Fs<Char>::LocalAppData(folder)) || !folder[0])
        return std::basic_string<Char>();
    std::basic_string<Char> out(folder);
    if (!subPath.empty()) {
        out += '\\';
        out += subPath;
    }
    return out;
}

}  // namespace

std::string GetParentFolder(const std::string &path) { return ParentFolder(path); }
std::wstring GetParentFolder(const std::wstring &path) { return ParentFolder(path); }

std::string GetFileNameFromPath(const std::string &path)
{
    std::string out(path);
    ToForwardSlash(out);
    size_t slash = out.rfind('/');
    return slash == std::string::npos ? out : out.substr(slash + 1);
}

bool RemoveLastSlash(std::string &path) { return DropLastSlash(path); }
bool RemoveLastSlash(std::wstring &path) { return DropLastSlash(path); }

void ToForwardSlash(std::string &path)
{
    for (char &c : path)
        if (c == '\\')
            c = '/';
}

bool IsSafeRelativePath(const std::string &path)
{
    if (path.empty() || path[0] == '\\' || path[0] == '/' || path.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    for (;;) {
        size_t end = path.find_first_of("\\/", start);
        if (path.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

bool IsDirExist(const std::string &path) { return DirExists(path); }
bool IsDirExist(const std::wstring &path) { return DirExists(path); }
bool IsFileExist(const std::string &path) { return PathExists(path); }
bool IsFileExist(const std::wstring &path) { return PathExists(path); }

bool CreateDirTree(const std::string &path) { return MakeDirTree(path); }
bool CreateDirTree(const std::wstring &path) { return MakeDirTree(path); }

bool DelFile(const std::string &path, bool force) { return DeleteOneFile(path, force); }
bool DelFile(const std::wstring &path, bool force) { return DeleteOneFile(path, force); }
bool DelFolder(const std::string &path, bool goOn, bool force) { return DeleteTree(path, goOn, force); }
bool DelFolder(const std::wstring &path, bool goOn, bool force) { return DeleteTree(path, goOn, force); }

char *GetFileData(const std::string &path, DWORD maximum, DWORD *size)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    LARGE_INTEGER length;
    if (!GetFileSizeEx(file, &length) || length.HighPart != 0) {
        CloseHandle(file);
        if (length.HighPart != 0)
            SetLastError(ERROR_FILE_TOO_LARGE);
        return nullptr;
    }
    DWORD wanted = length.LowPart;
    if (maximum != 0 && maximum < wanted)
        wanted = maximum;
    if (size)
        *size = wanted;
    char *data = new (std::nothrow) char[static_cast<size_t>(wanted) + 1]();
    if (!data) {
        CloseHandle(file);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    DWORD read = 0;
    BOOL ok = ReadFile(file, data, wanted, &read, nullptr);
    CloseHandle(file);
    if (!ok || read != wanted) {
        delete[] data;
        if (ok)
            SetLastError(ERROR_HANDLE_EOF);
        return nullptr;
    }
    return data;
}

std::string GetLocalAppDataFolder(const std::string &subPath) { return LocalAppDataFolder(subPath); }
std::wstring GetLocalAppDataFolder(const std::wstring &subPath) { return LocalAppDataFolder(subPath); }

}  // namespace MAGA
