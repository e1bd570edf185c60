// One-value registry writers: each creates the key if needed, writes the value and closes the
// key. The 32-bit view is used unless the caller asks for the 64-bit one.
#pragma once

#include <windows.h>

#include <string>

namespace MAGA {

bool SetRegString(const std::string &subKey, const std::string &valueName, const std::string &text,
                  bool view64 = false, bool flush = false);  // HKLM, REG_SZ, ANSI
bool SetRegDword(const std::string &subKey, const std::string &valueName, DWORD number,
                 bool view64 = false, bool flush = false);   // HKLM, REG_DWORD
bool SetClassesRegString(const std::wstring &subKey, const std::wstring &valueName,
                         const std::wstring &text, bool view64 = false, bool flush = false);  // HKCR

}  // namespace MAGA
