// The running Windows (its true version, not the compatibility shim's) and running processes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace MAGA {

// The version as ntdll's RtlGetVersion reports it; false when that is unavailable.
bool GetTrueWindowsVersion(OSVERSIONINFOEXW *version);
bool IsWindowsVersionOrGreater(DWORD major, DWORD minor, WORD servicePackMajor);

// "Windows 7 sp1", "Windows 10", "Windows Server" or "Unknown".
std::string GetOsName();
std::string OsNameOf(const OSVERSIONINFOEXW &version);

// Image names are compared without regard to case.
bool FindProcessByName(const std::string &imageName, std::vector<DWORD> &processIds);
struct EndedProcess {
    DWORD id;
    std::wstring image;  // the full path of its program
    bool exited;         // it was gone before the wait ran out
};
// Terminates (exit code 1067) every running process named like one of imageNames whose program
// lies inside folder, at any depth; same-named programs elsewhere keep running. Then waits for
// them to exit, waitMilliseconds at most in all. False when the process list cannot be read.
bool EndProcessesInFolder(const std::vector<std::string> &imageNames, const std::wstring &folder,
                          DWORD waitMilliseconds, std::vector<EndedProcess> &ended);

}  // namespace MAGA
