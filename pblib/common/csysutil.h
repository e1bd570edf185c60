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
// Terminates every such process with exit code 1067 without waiting for it.
bool KillProcessByName(const std::string &imageName);

}  // namespace MAGA
