#include "src/lminstaller/dllsearch.h"

#include <windows.h>
#include <delayimp.h>

#include <string>

namespace {

// What Windows loads by name behind a GUI program's back; loaded early from System32 where the
// search cannot be restricted (Windows 7 without update KB2533623).
const wchar_t *const kLateSystemDlls[] = {L"uxtheme.dll", L"userenv.dll", L"setupapi.dll", L"apphelp.dll",
                                          L"propsys.dll", L"dwmapi.dll",  L"cryptbase.dll", L"oleacc.dll",
                                          L"clbcatq.dll", L"version.dll"};

HMODULE LoadFromSystem32(const std::wstring &name)
{
    wchar_t system[MAX_PATH] = {};
    UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    // Altered search path: what the DLL imports is looked up beside it, in System32, too.
    return LoadLibraryExW((std::wstring(system) + L"\\" + name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Delay-loaded DLLs come from System32 or not at all: on a failure the delay-load helper would
// try LoadLibrary by name, which may search the installer's folder, so fail as it would.
FARPROC WINAPI LoadDelayedFromSystem32(unsigned notification, PDelayLoadInfo info)
{
    if (notification != dliNotePreLoadLibrary)
        return nullptr;
    std::wstring name;
    for (const char *c = info->szDll; *c; ++c)
        name += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    if (HMODULE module = LoadFromSystem32(name))
        return reinterpret_cast<FARPROC>(module);
    info->dwLastError = GetLastError();
    ULONG_PTR argument = reinterpret_cast<ULONG_PTR>(info);
    RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND), 0, 1, &argument);
    return nullptr;
}

}  // namespace

// Read by the delay-load helper of the C runtime before it loads a DLL.
PfnDliHook __pfnDliNotifyHook2 = LoadDelayedFromSystem32;

void RestrictDllSearchToSystem32()
{
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    SetDefaultDllDirectoriesFn setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void *>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return;
    SetDllDirectoryW(L"");  // at least not the current folder
    for (const wchar_t *name : kLateSystemDlls)
        LoadFromSystem32(name);
}
