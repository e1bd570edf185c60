// Leaves a minidump next to the executable when the program crashes on any thread, and keeps
// anything else in the process from replacing that handler.
#pragma once

#include <windows.h>

// The dump file's base name: "CrashDumpFile" until start-up sets the program's name.
void SetCrashDumpBaseName(const wchar_t *name);

// Installs the dump writer as the unhandled-exception filter, then locks the system call that
// would replace it: later calls succeed without effect and report no previous filter.
void InstallCrashDumpHandler();

// The filter itself: writes "<exe folder>\<base name>.<hex time>.dmp"; lets the crash go on.
LONG WINAPI WriteCrashDump(EXCEPTION_POINTERS *exception);
