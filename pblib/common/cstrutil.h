// Splitting, trimming, code-page conversion and formatting of texts.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Split text (up to its first zero byte) at every separator; a trailing separator gives no final
// empty piece. Returns the number of pieces in out.
int SpliteStrByStr(std::vector<std::string> &out, bool skipEmpty, const std::string &text,
                   const std::string &separator);
int SpliteStrByChar(std::vector<std::string> &out, bool skipEmpty, const std::string &text,
                    char separator);

namespace MAGA {

std::string TrimStr(const std::string &text, const std::string &characters);
std::string ToLowerStr(const std::string &text);  // A-Z only; other bytes are kept

// Empty when the text cannot be converted whole.
std::wstring MultiByteToWide(const std::string &text, UINT codePage);
std::string WideToMultiByte(const std::wstring &text, UINT codePage);
std::string Utf8ToAnsi(const std::string &text);
std::string AnsiToUtf8(const std::string &text);
// text in codePage to UTF-16; false, wide empty, when any byte sequence is invalid there.
bool DecodeExact(const std::string &text, UINT codePage, std::wstring &wide);
// For log lines, which stay in the ANSI code page: what that code page cannot hold is written
// as \uXXXX (one per UTF-16 unit), so no name in the log turns into "?".
std::string ForLog(const std::wstring &text);

// printf-style; empty when the result would reach 8 MiB characters.
std::string FormatStr(const char *format, ...)
#ifdef __GNUC__
    __attribute__((format(gnu_printf, 1, 2)))
#endif
    ;
std::wstring FormatWStr(const wchar_t *format, ...);

// "23.5G", "1.0M", "0.5KB": whole units and a truncated tenth.
std::string FormatByteSize(long long bytes);
std::wstring FormatByteSizeW(long long bytes);

}  // namespace MAGA
