/*
 * InstallCrashDumpHandler makes WriteCrashDump the process's unhandled-exception filter. It then
 * writes a jump to IgnoreFilterChange over the entry of SetUnhandledExceptionFilter in kernel32,
 * so later attempts to replace the filter do nothing. WriteCrashDump builds the path from the
 * executable's folder, the base name from SetCrashDumpBaseName and the current time, writes a
 * normal minidump, and returns EXCEPTION_CONTINUE_SEARCH on every path.
 */
#include "src/lminstaller/crashdump.h"

#include <dbghelp.h>
#include <string.h>
#include <time.h>
#include <wchar.h>

namespace {

wchar_t g_dumpBaseName[MAX_PATH] = L"CrashDumpFile";

// Replaces SetUnhandledExceptionFilter once the patch is in place: it has the same signature, so
// callers still get a return value, always null.
LPTOP_LEVEL_EXCEPTION_FILTER WINAPI IgnoreFilterChange(LPTOP_LEVEL_EXCEPTION_FILTER) { return nullptr; }

// The jump written over the start of SetUnhandledExceptionFilter. 32-bit: a relative jump
// (E9 rel32). 64-bit: the target may be further than 2 GB away, so an absolute one
// (FF 25 00000000 = jmp [rip+0], followed by the address) does the same.
struct JumpPatch {
    unsigned char bytes[14];
    size_t size;
};

// from is read only on 32-bit, where the displacement is counted from the end of the five-byte
// instruction.
JumpPatch JumpFrom([[maybe_unused]] const void *from, const void *to)
{
    JumpPatch patch = {};
#ifdef _WIN64
    patch.bytes[0] = 0xFF;
    patch.bytes[1] = 0x25;
    memcpy(patch.bytes + 6, &to, sizeof to);
    patch.size = 14;
#else
    patch.bytes[0] = 0xE9;
    const INT32 displacement = static_cast<INT32>(reinterpret_cast<const char *>(to) -
                                                  (reinterpret_cast<const char *>(from) + 5));
    memcpy(patch.bytes + 1, &displacement, sizeof displacement);
    patch.size = 5;
#endif
    return patch;
}

}  // namespace

void SetCrashDumpBaseName(const wchar_t *name) { wcsncpy_s(g_dumpBaseName, name, _TRUNCATE); }

LONG WINAPI WriteCrashDump(EXCEPTION_POINTERS *exception)
{
    wchar_t folder[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, folder, MAX_PATH);
    wchar_t *slash = wcsrchr(folder, L'\\');
    if (!slash)
        return EXCEPTION_CONTINUE_SEARCH;
    *slash = L'\0';

    wchar_t path[MAX_PATH];
    // The hex time keeps dumps apart only to the second: a second crash in the same second
    // overwrites the first, because the file is opened with CREATE_ALWAYS.
    int written = _snwprintf(path, MAX_PATH, L"%ls\\%ls.%x.dmp", folder, g_dumpBaseName,
                             static_cast<unsigned>(time(nullptr)));
    // A negative or full-length result means the path was cut short, so no dump is written rather
    // than one at a wrong path.
    if (written < 0 || written >= MAX_PATH)
        return EXCEPTION_CONTINUE_SEARCH;
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return EXCEPTION_CONTINUE_SEARCH;
    MINIDUMP_EXCEPTION_INFORMATION info = {};
    info.ThreadId = GetCurrentThreadId();
    info.ExceptionPointers = exception;
    info.ClientPointers = TRUE;
    MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &info, nullptr, nullptr);
    CloseHandle(file);
    return EXCEPTION_CONTINUE_SEARCH;
}

void InstallCrashDumpHandler()
{
    // Must come before the patch, because afterwards this very call would land in
    // IgnoreFilterChange.
    SetUnhandledExceptionFilter(WriteCrashDump);
    HMODULE kernel = LoadLibraryW(L"kernel32.dll");  // kept loaded: the patch lives in it
    void *target = kernel ? reinterpret_cast<void *>(GetProcAddress(kernel, "SetUnhandledExceptionFilter")) : nullptr;
    if (!target)
        return;
    const JumpPatch patch = JumpFrom(target, reinterpret_cast<const void *>(&IgnoreFilterChange));
    SIZE_T done = 0;
    // If the write fails, the filter stays installed but can still be replaced by others.
    if (WriteProcessMemory(GetCurrentProcess(), target, patch.bytes, patch.size, &done))
        FlushInstructionCache(GetCurrentProcess(), target, patch.size);
}
