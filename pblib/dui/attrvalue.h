// Parsing of the attribute values that layouts, skins and the UI definition write as text:
// numbers, flags, colours and edge lists. Nothing here looks anything up by name.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace DUI {

typedef uint32_t Argb;  // 0xAARRGGBB, straight (not premultiplied) alpha

bool EqualsNoCase(const std::wstring &a, const std::wstring &b);
std::wstring ToLowerAscii(std::wstring text);
std::wstring Utf8ToWide(const char *text);
std::string WideToUtf8(const std::wstring &text);
std::string WideToAnsi(const std::wstring &text);  // for log lines

// Whole-string parses; leading and trailing spaces are allowed, anything else fails.
bool ParseInt(const std::wstring &text, int &value);  // decimal, or hexadecimal after 0x
bool ParseFloat(const std::wstring &text, float &value);
bool ParseBool(const std::wstring &text, bool &value);  // 1/0, true/false, yes/no
// "#rgb", "#rrggbb", "#rrggbbaa" (alpha last), "rgb(r,g,b)" or "rgba(r,g,b,a)".
bool ParseColor(const std::wstring &text, Argb &color);
// Comma-separated numbers of any count.
bool ParseFloatList(const std::wstring &text, std::vector<float> &values);
// 1 value for all four edges, 2 for horizontal and vertical, or 4 for left, top, right, bottom.
bool ParseEdges(const std::wstring &text, float edges[4]);

std::vector<std::wstring> SplitText(const std::wstring &text, wchar_t separator);
std::wstring TrimText(const std::wstring &text);

}  // namespace DUI
