/*
 * Turns attribute text into ints, floats, bools, ARGB colours and edge lists. Every parse trims
 * blanks and then requires the whole remaining text to match, reporting failure through its return
 * value. ParseColor chooses hex digits after '#' and the rgb()/rgba() form otherwise. ParseEdges
 * builds on ParseFloatList, which splits on commas with SplitText and parses each piece with
 * ParseFloat. The string helpers fold case and convert between UTF-16 and UTF-8 or the ANSI code
 * page.
 */
#include "pblib/dui/attrvalue.h"

#include <windows.h>
#include <errno.h>
#include <limits.h>
#include <wchar.h>
#include <wctype.h>

#include "pblib/common/cstrutil.h"

namespace DUI {

bool EqualsNoCase(const std::wstring &a, const std::wstring &b)
{
    return a.size() == b.size() && _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// Only A–Z are folded, so the result does not depend on the locale.
std::wstring ToLowerAscii(std::wstring text)
{
    for (wchar_t &c : text) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

std::wstring Utf8ToWide(const char *text)
{
    return text ? MAGA::MultiByteToWide(text, CP_UTF8) : std::wstring();
}

std::string WideToUtf8(const std::wstring &text) { return MAGA::WideToMultiByte(text, CP_UTF8); }

std::string WideToAnsi(const std::wstring &text) { return MAGA::WideToMultiByte(text, CP_ACP); }

std::wstring TrimText(const std::wstring &text)
{
    // Only space, tab, CR and LF count as blanks; all-blank text yields an empty string.
    size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return std::wstring();
    size_t last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::vector<std::wstring> SplitText(const std::wstring &text, wchar_t separator)
{
    std::vector<std::wstring> pieces;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        // When no separator remains, a length of npos takes the rest of the text.
        pieces.push_back(TrimText(text.substr(start, at == std::wstring::npos ? at : at - start)));
        if (at == std::wstring::npos)
            return pieces;
        start = at + 1;
    }
}

bool ParseInt(const std::wstring &text, int &value)
{
    std::wstring trimmed = TrimText(text);
    if (trimmed.empty())
        return false;
    const wchar_t *digits = trimmed.c_str();
    // The sign is removed by hand so that the digit check sees a digit. For example, "-0x10"
    // parses "10" in base 16 and is negated to -16.
    bool negative = *digits == L'-';
    if (negative || *digits == L'+')
        ++digits;
    int base = 10;
    if (digits[0] == L'0' && (digits[1] == L'x' || digits[1] == L'X')) {
        base = 16;
        digits += 2;
    }
    // A bare "0x" or a doubled sign fails here. A hex letter passes in base 10 but then stops
    // wcstoll, so *end rejects it.
    if (!iswxdigit(*digits))
        return false;
    wchar_t *end = nullptr;
    // errno is cleared so that an ERANGE from wcstoll is detected. Range is checked after
    // negation: "2147483648" fails and "-2147483648" succeeds.
    errno = 0;
    long long parsed = wcstoll(digits, &end, base);
    if (negative)
        parsed = -parsed;
    if (errno || *end || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool ParseFloat(const std::wstring &text, float &value)
{
    std::wstring trimmed = TrimText(text);
    if (trimmed.empty())
        return false;
    wchar_t *end = nullptr;
    float parsed = wcstof(trimmed.c_str(), &end);
    // Whatever wcstof accepts is taken only if it covers the whole trimmed text.
    if (*end)
        return false;
    value = parsed;
    return true;
}

bool ParseBool(const std::wstring &text, bool &value)
{
    // Case is folded, so "TRUE" and " Yes " are accepted.
    std::wstring word = ToLowerAscii(TrimText(text));
    if (word == L"1" || word == L"true" || word == L"yes") {
        value = true;
        return true;
    }
    if (word == L"0" || word == L"false" || word == L"no") {
        value = false;
        return true;
    }
    return false;
}

namespace {

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    c = static_cast<wchar_t>(towlower(c));
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

bool ParseHexColor(const std::wstring &digits, Argb &color)
{
    // Every character is checked first, so byteAt never sees -1.
    for (wchar_t c : digits) {
        if (HexDigit(c) < 0)
            return false;
    }
    auto byteAt = [&](size_t i) { return HexDigit(digits[i]) * 16 + HexDigit(digits[i + 1]); };
    unsigned r, g, b, a = 255;
    if (digits.size() == 3) {
        // Multiplying by 17 repeats the digit, so "#f80" becomes ff, 88, 00, which is 0xFFFF8800.
        r = HexDigit(digits[0]) * 17;
        g = HexDigit(digits[1]) * 17;
        b = HexDigit(digits[2]) * 17;
    } else if (digits.size() == 6 || digits.size() == 8) {
        r = byteAt(0);
        g = byteAt(2);
        b = byteAt(4);
        // Alpha comes last in the text but first in the value: "#11223380" gives 0x80112233.
        if (digits.size() == 8)
            a = byteAt(6);
    } else {
        return false;
    }
    color = (a << 24) | (r << 16) | (g << 8) | b;
    return true;
}

bool ParseFunctionColor(const std::wstring &text, Argb &color)
{
    size_t open = text.find(L'(');
    // back() is safe because ParseColor passes only non-empty text.
    if (open == std::wstring::npos || text.back() != L')')
        return false;
    // The name is trimmed and folded, so "RGB (1,2,3)" is accepted.
    std::wstring function = ToLowerAscii(TrimText(text.substr(0, open)));
    // Takes the text between the first '(' and the final ')'.
    std::vector<std::wstring> parts = SplitText(text.substr(open + 1, text.size() - open - 2), L',');
    size_t wanted = function == L"rgb" ? 3 : function == L"rgba" ? 4 : 0;
    if (!wanted || parts.size() != wanted)
        return false;
    // Alpha defaults to opaque for rgb(). In rgba() alpha is an integer from 0 to 255, so
    // "rgba(255,0,0,128)" gives 0x80FF0000.
    unsigned channel[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < wanted; ++i) {
        int v;
        if (!ParseInt(parts[i], v) || v < 0 || v > 255)
            return false;
        channel[i] = static_cast<unsigned>(v);
    }
    color = (channel[3] << 24) | (channel[0] << 16) | (channel[1] << 8) | channel[2];
    return true;
}

}  // namespace

bool ParseColor(const std::wstring &text, Argb &color)
{
    std::wstring trimmed = TrimText(text);
    if (trimmed.empty())
        return false;
    // A colour without '#' must be a function, so a bare "ff0000" fails.
    if (trimmed[0] == L'#')
        return ParseHexColor(trimmed.substr(1), color);
    return ParseFunctionColor(trimmed, color);
}

bool ParseFloatList(const std::wstring &text, std::vector<float> &values)
{
    // An empty text splits into one empty piece and fails. On failure the values parsed before the
    // bad piece stay in the list.
    values.clear();
    for (const std::wstring &piece : SplitText(text, L',')) {
        float v;
        if (!ParseFloat(piece, v))
            return false;
        values.push_back(v);
    }
    return true;
}

bool ParseEdges(const std::wstring &text, float edges[4])
{
    std::vector<float> v;
    if (!ParseFloatList(text, v))
        return false;
    switch (v.size()) {
    case 1: edges[0] = edges[1] = edges[2] = edges[3] = v[0]; return true;
    // Two values are horizontal then vertical: "4,8" gives left 4, top 8, right 4, bottom 8. Three
    // values fail.
    case 2: edges[0] = edges[2] = v[0]; edges[1] = edges[3] = v[1]; return true;
    case 4: for (int i = 0; i < 4; ++i) edges[i] = v[i]; return true;
    default: return false;
    }
}

}  // namespace DUI
