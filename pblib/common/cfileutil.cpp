/*
 * Implements the path, folder and file helpers once, as templates over the character type.
 * Fs<char> and Fs<wchar_t> map each step to the ANSI or the wide Win32 call, and the exported
 * overloads only forward to those templates. Every wide call goes through Win32Path, so full paths
 * of MAX_PATH characters or more get the "\\?\" form. Tree deletion walks depth first and removes
 * reparse points as links instead of descending into them. FindReparsePoint probes each prefix of
 * a path below a root. GetFileData returns a new[] buffer that the caller deletes.
 */
#include "pblib/common/cfileutil.h"

#include <shlobj.h>
#include <ctype.h>
#include <time.h>

#include <new>
#include <type_traits>

#include "pblib/common/cstrutil.h"

namespace MAGA {

namespace {

// The narrow and wide forms share one implementation over these entry points.
template <class Char> struct Fs;

// Narrow paths reach the ANSI functions as given, so they stay within the MAX_PATH limit.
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
        // The stamp is printed in hex with a leading dot, so the suffix is at most 9 characters
        // plus its terminator, well inside the buffer.
        wsprintfA(suffix, ".%x", stamp);
        return p + suffix;
    }
};

std::wstring Long(const wchar_t *p) { return Win32Path(p); }

template <> struct Fs<wchar_t> {
    typedef WIN32_FIND_DATAW FindData;
    static DWORD Attributes(const wchar_t *p) { return GetFileAttributesW(Long(p).c_str()); }
    static BOOL SetAttributes(const wchar_t *p, DWORD a) { return SetFileAttributesW(Long(p).c_str(), a); }
    static BOOL MakeDir(const wchar_t *p) { return CreateDirectoryW(Long(p).c_str(), nullptr); }
    static BOOL RemoveDir(const wchar_t *p) { return RemoveDirectoryW(Long(p).c_str()); }
    static BOOL Delete(const wchar_t *p) { return DeleteFileW(Long(p).c_str()); }
    // to is null for a deletion at the next start of Windows.
    static BOOL Move(const wchar_t *from, const wchar_t *to, DWORD flags)
    {
        // A null to stays null all the way to MoveFileExW instead of becoming an empty name.
        const std::wstring target = to ? Long(to) : std::wstring();
        return MoveFileExW(Long(from).c_str(), to ? target.c_str() : nullptr, flags);
    }
    static HANDLE FindFirst(const wchar_t *p, FindData *d) { return FindFirstFileW(Long(p).c_str(), d); }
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
    // Separators become forward slashes first, so a single rfind finds either kind. "C:\a\b" gives
    // "C:/a", and "C:" has no separator and comes back unchanged, which is where MakeDirTree stops
    // recursing.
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
    // Empty gives false; anything else gives true whether or not a separator was dropped, and at
    // most one is dropped.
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
    // INVALID_FILE_ATTRIBUTES has every bit set, including the folder bit, so it is ruled out
    // before the bit test.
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
    // Ancestors are made first, starting nearest the root. For "C:/a/b" the chain goes to "C:/a"
    // and then "C:", whose parent is itself, which ends the recursion.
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
    // Clearing read-only and the other attributes lets the second Delete succeed on read-only
    // files.
    F::SetAttributes(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (F::Delete(path.c_str()))
        return true;
    // A running program cannot be deleted but can be renamed: move it out of the way so its
    // name is free, then delete it now or when Windows next starts.
    std::basic_string<Char> aside = F::AsideName(path, static_cast<unsigned>(time(nullptr)));
    // With no flags the move fails if the aside name already exists, for example after two
    // attempts in the same second.
    if (!F::Move(path.c_str(), aside.c_str(), 0))
        return false;
    F::SetAttributes(aside.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (F::Delete(aside.c_str()))
        return true;
    // MoveFileExW with a null target and this flag only records the deletion. If that fails, the
    // result is false and the file stays under its aside name.
    return F::Move(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

template <class Char>
bool IsLink(const std::basic_string<Char> &path)
{
    DWORD attributes = Fs<Char>::Attributes(path.c_str());
    // Any reparse point counts, whatever its tag; a missing path is not one.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Removes a junction, symbolic link or mount point itself, never what it points to.
template <class Char>
bool RemoveLink(const std::basic_string<Char> &path, DWORD attributes)
{
    typedef Fs<Char> F;
    // A link to a folder is itself a directory entry, so RemoveDir takes it away and the target's
    // contents stay.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return F::RemoveDir(path.c_str()) != FALSE;
    return F::Delete(path.c_str()) != FALSE;
}

template <class Char>
bool DeleteTree(std::basic_string<Char> path, bool goOn, bool force)
{
    typedef Fs<Char> F;
    if (path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Without this, a trailing separator would double up with the "\*" pattern and with each
    // child's separator.
    DropLastSlash(path);
    DWORD rootAttributes = F::Attributes(path.c_str());
    if (rootAttributes == INVALID_FILE_ATTRIBUTES)
        return true;
    // A link planted where a folder was expected goes, and what it points to stays.
    if (rootAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return RemoveLink(path, rootAttributes);
    const Char pattern[] = {'\\', '*', 0};
    typename F::FindData entry;
    // Listing "\*" fails for something that is not a folder, and that failure fails the call.
    HANDLE find = F::FindFirst((path + pattern).c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool complete = true;
    do {
        const Char *name = entry.cFileName;
        // Skipping the "." and ".." entries keeps the walk from climbing up or looping.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        std::basic_string<Char> child = path;
        child += '\\';
        child += name;
        bool deleted;
        // Reparse points are tested before the folder bit because a junction carries both, so the
        // walk never descends into one.
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            deleted = RemoveLink(child, entry.dwFileAttributes);
        else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            deleted = DeleteTree(child, goOn, force);
        else
            deleted = DeleteOneFile(child, force);
        if (!deleted) {
            complete = false;
            // Without goOn, the first entry that stays stops the walk. With goOn, every entry is
            // tried, and the RemoveDir below then fails by itself if anything stayed.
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
bool IsSeparator(Char c)
{
    return c == '\\' || c == '/';
}

// Whether path is root or lies below it; separators of either kind, case ignored.
template <class Char>
bool IsAtOrBelow(const std::basic_string<Char> &root, const std::basic_string<Char> &path)
{
    if (path.size() < root.size())
        return false;
    // ASCII letters match in either case; other units (UTF-16, or bytes of a double-byte
    // character) only as they are.
    auto folded = [](Char c) {
        // The unit is widened through the unsigned type so that a byte of 0x80 or more does not
        // turn negative, and tolower must not receive a negative value.
        unsigned unit = static_cast<typename std::make_unsigned<Char>::type>(c);
        return unit < 0x80 ? static_cast<unsigned>(tolower(static_cast<int>(unit))) : unit;
    };
    for (size_t i = 0; i < root.size(); ++i) {
        Char a = root[i], b = path[i];
        // A separator matches a separator of either kind, so "C:/a" matches the first four
        // characters of "C:\A\b".
        if (IsSeparator(a) && IsSeparator(b))
            continue;
        if (folded(a) != folded(b))
            return false;
    }
    // The match must end on a segment boundary. "C:\a" covers "C:\a" and "C:\a\b" but not "C:\ab",
    // while a root ending in a separator, such as "C:\", has its boundary built in.
    return path.size() == root.size() || IsSeparator(path[root.size()]) || IsSeparator(root.back());
}

template <class Char>
std::basic_string<Char> FirstLinkOnTheWay(std::basic_string<Char> root, const std::basic_string<Char> &path)
{
    // One trailing separator is dropped so that the root's length marks where the first step below
    // it begins.
    DropLastSlash(root);
    // An empty root, or a path outside root, comes back whole, which is the same non-empty answer
    // a link gives.
    if (root.empty() || !IsAtOrBelow(root, path))
        return path;
    if (IsLink(root))
        return root;
    // Each prefix ending at a separator is probed, and finally the whole path. For root "C:\r" and
    // path "C:\r\a\b" the steps are "C:\r\a" and then "C:\r\a\b".
    for (size_t at = root.size() + 1; at <= path.size(); ++at) {
        if (at < path.size() && !IsSeparator(path[at]))
            continue;
        std::basic_string<Char> step = path.substr(0, at);
        if (step.empty() || IsSeparator(step.back()))
            continue;
        DWORD attributes = Fs<Char>::Attributes(step.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            break;  // nothing deeper exists either
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return step;
    }
    return std::basic_string<Char>();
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

template <class Char>
std::basic_string<Char> FileNameOf(const std::basic_string<Char> &path)
{
    // The last separator of either kind splits off the name. "a/b\c.txt" gives "c.txt", a path
    // ending in a separator gives an empty name, and a path with no separator comes back whole.
    const size_t slash = path.find_last_of(std::basic_string<Char>({Char('/'), Char('\\')}));
    return slash == std::basic_string<Char>::npos ? path : path.substr(slash + 1);
}

std::string GetFileNameFromPath(const std::string &path) { return FileNameOf(path); }
std::wstring GetFileNameFromPath(const std::wstring &path) { return FileNameOf(path); }

std::wstring Win32Path(const std::wstring &path)
{
    // Short paths and paths already carrying the prefix pass through unchanged.
    if (path.size() < MAX_PATH || path.compare(0, 4, L"\\\\?\\") == 0)
        return path;
    std::wstring out(path);
    for (wchar_t &c : out)
        if (c == L'/')
            c = L'\\';
    // A drive path such as "C:\x..." gets "\\?\" put in front.
    if (out.size() > 2 && out[1] == L':' && out[2] == L'\\')
        return L"\\\\?\\" + out;
    // "\\server\share..." becomes "\\?\UNC\server\share...", with the two leading backslashes
    // dropped.
    if (out.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + out.substr(2);
    // A long path that is neither a drive nor a UNC path, such as a relative one, is returned
    // exactly as given, with its forward slashes kept.
    return path;
}

bool RemoveLastSlash(std::string &path) { return DropLastSlash(path); }
bool RemoveLastSlash(std::wstring &path) { return DropLastSlash(path); }

void ToForwardSlash(std::string &path)
{
    for (char &c : path)
        if (c == '\\')
            c = '/';
}

void ToForwardSlash(std::wstring &path)
{
    for (wchar_t &c : path)
        if (c == L'\\')
            c = L'/';
}

namespace {

// A name Windows opens as a device, whatever the folder: CON, NUL, COM1, "nul.txt", "aux .dat".
bool IsDeviceName(const std::string &segment)
{
    // Only the part before the first dot is checked, with trailing spaces dropped, so "aux .dat"
    // reduces to "aux".
    std::string base = segment.substr(0, segment.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    static const char *const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char *device : kDevices)
        if (_stricmp(base.c_str(), device) == 0)
            return true;
    // Matches COM1 to COM9 and LPT1 to LPT9; COM0 and longer names such as COM10 pass.
    return base.size() == 4 && (_strnicmp(base.c_str(), "COM", 3) == 0 || _strnicmp(base.c_str(), "LPT", 3) == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

// A folder or file name that Windows would open as something else than it says.
bool IsSafeSegment(const std::string &segment)
{
    // ".." is the only segment named here. "." and "..." already fail the trailing-dot rule below,
    // and empty segments from doubled separators pass.
    if (segment == "..")
        return false;
    if (!segment.empty() && (segment.back() == '.' || segment.back() == ' '))
        return false;  // Windows drops trailing dots and spaces
    return !IsDeviceName(segment);
}

}  // namespace

bool IsSafeRelativePath(const std::string &path)
{
    // A leading separator rules out rooted, UNC and "\\?\" paths, and any ":" rules out drive
    // letters and alternate streams.
    if (path.empty() || path[0] == '\\' || path[0] == '/' || path.find(':') != std::string::npos)
        return false;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f)
            return false;
    size_t start = 0;
    for (;;) {
        // Each piece between separators of either kind is checked, including the piece after the
        // last separator, so "a/b/" ends with an empty segment that passes.
        size_t end = path.find_first_of("\\/", start);
        if (!IsSafeSegment(path.substr(start, end == std::string::npos ? std::string::npos : end - start)))
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

// UTF-8 keeps every byte below 0x80 for the ASCII character it is, so the byte rules hold.
bool IsSafeRelativePath(const std::wstring &path)
{
    // An empty conversion result fails the check, whatever caused it.
    const std::string utf8 = WideToMultiByte(path, CP_UTF8);
    return !path.empty() && !utf8.empty() && IsSafeRelativePath(utf8);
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

bool IsReparsePoint(const std::string &path) { return IsLink(path); }
bool IsReparsePoint(const std::wstring &path) { return IsLink(path); }
std::string FindReparsePoint(const std::string &root, const std::string &path) { return FirstLinkOnTheWay(root, path); }
std::wstring FindReparsePoint(const std::wstring &root, const std::wstring &path) { return FirstLinkOnTheWay(root, path); }

namespace {

char *ReadWholeFile(HANDLE file, DWORD maximum, DWORD *size)
{
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    LARGE_INTEGER length;
    // A size of 4 GiB or more has a nonzero high part and fails. Once the file is open, every path
    // from here on closes the handle.
    if (!GetFileSizeEx(file, &length) || length.HighPart != 0) {
        CloseHandle(file);
        if (length.HighPart != 0)
            SetLastError(ERROR_FILE_TOO_LARGE);
        return nullptr;
    }
    DWORD wanted = length.LowPart;
    // maximum caps the read. With a 10-byte file, maximum 4 reads 4 bytes and sets *size to 4,
    // while maximum 0 reads all 10.
    if (maximum != 0 && maximum < wanted)
        wanted = maximum;
    if (size)
        *size = wanted;
    // The buffer is one byte longer than the read and value-initialized to zero, so the data ends
    // in a terminator; an empty file gives a one-byte buffer holding only that.
    char *data = new (std::nothrow) char[static_cast<size_t>(wanted) + 1]();
    if (!data) {
        CloseHandle(file);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    DWORD read = 0;
    BOOL ok = ReadFile(file, data, wanted, &read, nullptr);
    CloseHandle(file);
    // A short read also fails; ERROR_HANDLE_EOF marks it because ReadFile itself reported success.
    if (!ok || read != wanted) {
        delete[] data;
        if (ok)
            SetLastError(ERROR_HANDLE_EOF);
        return nullptr;
    }
    return data;
}

}  // namespace

char *GetFileData(const std::string &path, DWORD maximum, DWORD *size)
{
    // With FILE_SHARE_READ, others may keep reading, but the open fails while another handle holds
    // the file with write access.
    return ReadWholeFile(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr),
                         maximum, size);
}

char *GetFileData(const std::wstring &path, DWORD maximum, DWORD *size)
{
    // A failed open reaches ReadWholeFile as INVALID_HANDLE_VALUE and yields null.
    return ReadWholeFile(CreateFileW(Win32Path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr),
                         maximum, size);
}

std::string GetLocalAppDataFolder(const std::string &subPath) { return LocalAppDataFolder(subPath); }
std::wstring GetLocalAppDataFolder(const std::wstring &subPath) { return LocalAppDataFolder(subPath); }

}  // namespace MAGA
