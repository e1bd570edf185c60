// One-value registry readers and writers: each opens (writers: creates) the key, reads, writes
// or deletes the value and closes the key. The 32-bit view is used unless the caller asks for
// the 64-bit one.
#pragma once

#include <windows.h>

#include <string>

namespace MAGA {

bool SetRegDword(const std::wstring &subKey, const std::wstring &valueName, DWORD number,
                 bool view64 = false, bool flush = false);   // HKLM, REG_DWORD
bool SetClassesRegString(const std::wstring &subKey, const std::wstring &valueName,
                         const std::wstring &text, bool view64 = false, bool flush = false);  // HKCR
bool SetRegStringW(const std::wstring &subKey, const std::wstring &valueName, const std::wstring &text,
                   bool view64 = false, bool flush = false);  // HKLM, REG_SZ, UTF-16
std::wstring GetRegStringW(const std::wstring &subKey, const std::wstring &valueName,
                           bool view64 = false);  // HKLM; empty when missing or not REG_SZ
bool DeleteRegValueW(const std::wstring &subKey, const std::wstring &valueName, bool view64 = false,
                     bool flush = false);  // HKLM; true when the value is gone or never was

}  // namespace MAGA
