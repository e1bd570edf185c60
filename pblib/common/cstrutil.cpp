/*
 * Text helpers: splitting at a character or substring, trimming, lowering A-Z, code-page
 * conversion through UTF-16, printf-style formatting into growing buffers, and byte counts in
 * short units. Conversion between two byte encodings takes two steps through UTF-16.
 * MultiByteToWide and WideToMultiByte return empty text rather than partial text when the Windows
 * call fails. ForLog instead escapes whatever the ANSI code page cannot hold.
 */
#include "pblib/common/cstrutil.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <new>

namespace {

// Both split functions use this; find returns the next separator position at or after start, or
// npos. Example with ',' on "a,,b,": the pieces are "a", "" and "b", then start reaches the end
// and the loop stops, giving 3 pieces, or 2 with skipEmpty.
template <class Find>
int Split(std::vector<std::string> &out, bool skipEmpty, const std::string &whole,
          size_t separatorLength, Find find)
{
    out.clear();
    std::string text(whole.c_str());  // a zero byte ends the text
    // An empty text or a zero-length separator gives no pieces at all, not one empty piece.
    if (text.empty() || separatorLength == 0)
        return 0;
    auto take = [&](std::string piece) {
        if (!piece.empty() || !skipEmpty)
            out.push_back(std::move(piece));
    };
    size_t start = 0;
    for (;;) {
        size_t at = find(text, start);
        if (at == std::string::npos) {
            take(text.substr(start));
            break;
        }
        take(text.substr(start, at - start));
        start = at + separatorLength;
        // Stopping here drops the empty piece that would follow a trailing separator.
        if (start >= text.size())
            break;
    }
    return static_cast<int>(out.size());
}

int FormatInto(char *buffer, size_t size, const char *format, va_list args)
{
    return vsnprintf(buffer, size, format, args);
}

int FormatInto(wchar_t *buffer, size_t size, const wchar_t *format, va_list args)
{
    return vswprintf(buffer, size, format, args);
}

// A variadic front for the va_list overloads, so ByteSizeText can pass its numbers directly.
template <class Char>
int FormatFixed(Char *buffer, size_t size, const Char *format, ...)
{
    va_list args;
    va_start(args, format);
    int length = FormatInto(buffer, size, format, args);
    va_end(args);
    return length;
}

// Doubles the buffer from 2048 characters until the text fits; texts of 8 MiB characters or
// more give an empty result, as does running out of memory.
template <class Char>
std::basic_string<Char> FormatVa(const Char *format, va_list args)
{
    const size_t kFirstSize = 2048, kSizeLimit = 0x9FFFFF;
    for (size_t size = kFirstSize; size < kSizeLimit; size *= 2) {
        std::basic_string<Char> buffer;
        try {
            buffer.resize(size);
        } catch (const std::bad_alloc &) {
            break;
        }
        va_list copy;
        // Each attempt consumes a va_list, so every try formats from a fresh copy and args stays
        // usable for the next, larger buffer.
        va_copy(copy, args);
        int length = FormatInto(&buffer[0], size, format, copy);
        va_end(copy);
        // A negative length, or one not below size, means the text did not fit with its
        // terminator. Sizes run 2048, 4096, up to 8388608, the last one under kSizeLimit.
        if (length >= 0 && static_cast<size_t>(length) < size) {
            buffer.resize(length);
            return buffer;
        }
    }
    return std::basic_string<Char>();
}

template <class Char>
std::basic_string<Char> ByteSizeText(long long bytes, const Char *gFormat, const Char *mFormat,
                                     const Char *kFormat)
{
    const long long kGiB = 1LL << 30, kMiB = 1LL << 20, kKiB = 1024;
    long long unit, divisor;
    const Char *format;
    // Exactly 1 GiB falls to the M branch and exactly 1 MiB to the KB branch, giving "1024.0M" and
    // "1024.0KB". Example: 1610612736 bytes is over 1 GiB, so 1 whole unit with a remainder of
    // 536870912 / 100000000 = 5, giving "1.5G".
    if (bytes > kGiB) {
        unit = kGiB, divisor = 100000000, format = gFormat;
    } else if (bytes >= kMiB + 1) {
        unit = kMiB, divisor = 100000, format = mFormat;
    } else {
        unit = kKiB, divisor = 100, format = kFormat;
    }
    long long tenth = (bytes % unit) / divisor;
    // The divisors are round decimal numbers rather than a tenth of the unit, so the quotient can
    // reach 10 near the top of a unit and is capped.
    if (tenth > 9)
        tenth = 9;
    Char text[64];
    FormatFixed(text, 64, format, bytes / unit, static_cast<int>(tenth));
    return text;
}

}  // namespace

int SpliteStrByStr(std::vector<std::string> &out, bool skipEmpty, const std::string &text,
                   const std::string &separator)
{
    // The separator is also cut at its first zero byte, as Split does with the text; an empty
    // separator makes Split return 0.
    std::string sep(separator.c_str());
    return Split(out, skipEmpty, text, sep.size(),
                 [&](const std::string &t, size_t from) { return t.find(sep, from); });
}

int SpliteStrByChar(std::vector<std::string> &out, bool skipEmpty, const std::string &text,
                    char separator)
{
    // A zero separator character is passed as length 0, so nothing is split.
    return Split(out, skipEmpty, text, separator ? 1 : 0,
                 [&](const std::string &t, size_t from) { return t.find(separator, from); });
}

namespace MAGA {

std::string TrimStr(const std::string &text, const std::string &characters)
{
    size_t first = text.find_first_not_of(characters);
    // A text made only of trimmed characters, or an empty one, becomes "".
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(characters);
    return text.substr(first, last - first + 1);
}

std::string ToLowerStr(const std::string &text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::wstring MultiByteToWide(const std::string &text, UINT codePage)
{
    if (text.empty())
        return std::wstring();
    // The first call only measures. The second must produce exactly that many units or the whole
    // result is dropped. The extra element gives the call room and is cut off afterwards.
    int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring out(length + 1, L'\0');
    if (MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0],
                            length + 1) != length)
        return std::wstring();
    out.resize(length);
    return out;
}

std::string WideToMultiByte(const std::wstring &text, UINT codePage)
{
    if (text.empty())
        return std::string();
    int length = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string out(length + 1, '\0');
    if (WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0],
                            length + 1, nullptr, nullptr) != length)
        return std::string();
    out.resize(length);
    return out;
}

std::string Utf8ToAnsi(const std::string &text)
{
    return WideToMultiByte(MultiByteToWide(text, CP_UTF8), CP_ACP);
}

std::string AnsiToUtf8(const std::string &text)
{
    return WideToMultiByte(MultiByteToWide(text, CP_ACP), CP_UTF8);
}

bool DecodeExact(const std::string &text, UINT codePage, std::wstring &wide)
{
    wide.clear();
    if (text.empty())
        return true;
    const int count = static_cast<int>(text.size());
    // With MB_ERR_INVALID_CHARS, an invalid byte sequence makes even the measuring call fail, so a
    // bad text returns false before anything is written.
    const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), count, nullptr, 0);
    if (length <= 0)
        return false;
    wide.assign(length, L'\0');
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), count, &wide[0], length) == length)
        return true;
    wide.clear();
    return false;
}

std::string ForLog(const std::wstring &text)
{
    const bool utf8System = GetACP() == CP_UTF8;
    std::string out;
    for (size_t at = 0; at < text.size();) {
        // One character: a surrogate pair stays together.
        const size_t units = IS_HIGH_SURROGATE(text[at]) && at + 1 < text.size() && IS_LOW_SURROGATE(text[at + 1]) ? 2 : 1;
        char bytes[8];
        BOOL lost = FALSE;
        // On a UTF-8 code page, WideCharToMultiByte accepts the call only with flags 0 and a null
        // lost-character pointer. Elsewhere WC_NO_BEST_FIT_CHARS stops a missing character from
        // being swapped for a look-alike, so it is reported as lost instead.
        const int length = WideCharToMultiByte(CP_ACP, utf8System ? 0 : WC_NO_BEST_FIT_CHARS, &text[at],
                                               static_cast<int>(units), bytes, sizeof bytes, nullptr,
                                               utf8System ? nullptr : &lost);
        if (length > 0 && !lost && text[at] != L'\0') {
            out.append(bytes, length);
        } else {
            for (size_t i = 0; i < units; ++i) {
                char escaped[8];
                _snprintf_s(escaped, sizeof escaped, _TRUNCATE, "\\u%04X", static_cast<unsigned>(text[at + i]));
                out += escaped;
            }
        }
        at += units;
    }
    return out;
}

std::string FormatStr(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatVa(format, args);
    va_end(args);
    return text;
}

std::wstring FormatWStr(const wchar_t *format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring text = FormatVa(format, args);
    va_end(args);
    return text;
}

std::string FormatByteSize(long long bytes)
{
    return ByteSizeText<char>(bytes, "%lld.%01dG", "%lld.%01dM", "%lld.%01dKB");
}

std::wstring FormatByteSizeW(long long bytes)
{
    return ByteSizeText<wchar_t>(bytes, L"%lld.%01dG", L"%lld.%01dM", L"%lld.%01dKB");
}

}  // namespace MAGA
