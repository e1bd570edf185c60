/*
 * Reads the real Windows version through ntdll's RtlGetVersion, turns it into a display name, and
 * finds or terminates processes by image name. Version checks and names both come from
 * GetTrueWindowsVersion, compared with AtLeast. Process work walks one Toolhelp snapshot per name
 * through ForEachProcessNamed; EndProcessesInFolder terminates matches whose full path lies under
 * a folder, then waits on them against one shared deadline.
 */
#include "pblib/common/csysutil.h"

#include <tlhelp32.h>

#include "pblib/common/cstrutil.h"

namespace MAGA {

namespace {

typedef LONG(WINAPI *RtlGetVersionFn)(OSVERSIONINFOEXW *);

RtlGetVersionFn RtlGetVersionEntry()
{
    // Looked up once and cached in a function-local static; null when ntdll lacks the export,
    // which makes every version query report failure.
    static const RtlGetVersionFn entry = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    return entry;
}

struct OsRow {
    const char *name;
    DWORD major, minor;
    WORD servicePack;
};

// Ascending; each row holds from its own bound up to the next row's.
const OsRow kOsNames[] = {
    {"Windows XP", 5, 1, 0},        {"Windows XP sp1", 5, 1, 1},    {"Windows XP sp2", 5, 1, 2},
    {"Windows XP sp3", 5, 1, 3},    {"Windows Vista", 6, 0, 0},     {"Windows Vista sp1", 6, 0, 1},
    {"Windows Vista sp2", 6, 0, 2}, {"Windows 7", 6, 1, 0},         {"Windows 7 sp1", 6, 1, 1},
    {"Windows 8", 6, 2, 0},         {"Windows 8.1", 6, 3, 0},       {"Windows 10", 10, 0, 0},
};

bool AtLeast(const OSVERSIONINFOEXW &v, DWORD major, DWORD minor, WORD servicePack)
{
    if (v.dwMajorVersion != major)
        return v.dwMajorVersion > major;
    if (v.dwMinorVersion != minor)
        return v.dwMinorVersion > minor;
    return v.wServicePackMajor >= servicePack;
}

// Calls visit(entry) for each running process whose image name matches; false when the
// process list cannot be read.
template <class Visit>
bool ForEachProcessNamed(const std::string &imageName, Visit visit)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    std::wstring wanted = MultiByteToWide(imageName, CP_ACP);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, wanted.c_str()) == 0)
            visit(entry);
    CloseHandle(snapshot);
    return true;
}

}  // namespace

bool GetTrueWindowsVersion(OSVERSIONINFOEXW *version)
{
    RtlGetVersionFn rtlGetVersion = RtlGetVersionEntry();
    if (!rtlGetVersion)
        return false;
    ZeroMemory(version, sizeof *version);
    version->dwOSVersionInfoSize = sizeof *version;
    return rtlGetVersion(version) == 0;
}

bool IsWindowsVersionOrGreater(DWORD major, DWORD minor, WORD servicePackMajor)
{
    OSVERSIONINFOEXW version;
    return GetTrueWindowsVersion(&version) && AtLeast(version, major, minor, servicePackMajor);
}

std::string OsNameOf(const OSVERSIONINFOEXW &version)
{
    if (version.wProductType != VER_NT_WORKSTATION)
        return "Windows Server";
    // Every row the version reaches overwrites the name, so the last one wins: 6.1 sp1 passes up
    // to "Windows 7 sp1" and fails at 6.2; anything below 5.1 stays "Unknown", anything from 10.0
    // on is "Windows 10".
    const char *name = "Unknown";
    for (const OsRow &row : kOsNames)
        if (AtLeast(version, row.major, row.minor, row.servicePack))
            name = row.name;
    return name;
}

std::string GetOsName()
{
    OSVERSIONINFOEXW version;
    if (!GetTrueWindowsVersion(&version))
        return "Unknown";
    return OsNameOf(version);
}

bool FindProcessByName(const std::string &imageName, std::vector<DWORD> &processIds)
{
    processIds.clear();
    return ForEachProcessNamed(imageName, [&](const PROCESSENTRY32W &entry) {
        processIds.push_back(entry.th32ProcessID);
    });
}

bool EndProcessesInFolder(const std::vector<std::string> &imageNames, const std::wstring &folder,
                          DWORD waitMilliseconds, std::vector<EndedProcess> &ended)
{
    ended.clear();
    // Slashes become backslashes and a trailing backslash is added, so "C:\App" matches programs
    // under that folder but not under "C:\AppData"; an empty folder returns false.
    std::wstring inside = folder;
    for (wchar_t &c : inside)
        if (c == L'/')
            c = L'\\';
    if (inside.empty())
        return false;
    if (inside.back() != L'\\')
        inside += L'\\';

    std::vector<HANDLE> handles;
    for (const std::string &name : imageNames) {
        bool listed = ForEachProcessNamed(name, [&](const PROCESSENTRY32W &entry) {
            for (const EndedProcess &already : ended)
                if (already.id == entry.th32ProcessID)
                    return;  // a name listed twice
            HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                         entry.th32ProcessID);
            if (!process)
                return;
            wchar_t image[MAX_PATH * 2] = {};
            DWORD length = ARRAYSIZE(image);
            if (!QueryFullProcessImageNameW(process, 0, image, &length) ||
                _wcsnicmp(image, inside.c_str(), inside.size()) != 0 || !TerminateProcess(process, 1067)) {
                CloseHandle(process);
                return;
            }
            // ended and handles grow together, so index i in one matches index i in the other
            // during the wait below.
            ended.push_back({entry.th32ProcessID, image, false});
            handles.push_back(process);
        });
        if (!listed)
            return false;
    }
    // One deadline covers all waits: each gets only what is left, and once it has passed the rest
    // are polled with a zero timeout.
    const ULONGLONG deadline = GetTickCount64() + waitMilliseconds;
    for (size_t i = 0; i < handles.size(); ++i) {
        ULONGLONG now = GetTickCount64();
        DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        ended[i].exited = WaitForSingleObject(handles[i], left) == WAIT_OBJECT_0;
        CloseHandle(handles[i]);
    }
    return true;
}

}  // namespace MAGA
