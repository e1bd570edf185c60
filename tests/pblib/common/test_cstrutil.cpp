/*
 * Table-driven checks of the string helpers: splitting, trimming, lower-casing, code page
 * conversion, log escaping, exact decoding, printf-style formatting and byte-size texts. Each
 * split case runs through the string splitter, and also through the character splitter when the
 * separator is one byte, so the two splitters must agree. The code page tests first assert that
 * the process runs under ANSI code page 936, because every expected multibyte string below is
 * written for that page.
 */
#include "pblib/common/cstrutil.h"

#include <gtest/gtest.h>

namespace {

using Pieces = std::vector<std::string>;

TEST(Split, ByStringAndCharacter)
{
    // With skipEmpty false, empty pieces before or between separators are kept ("::a" gives "",
    // "", "a"). With true they are dropped ("::a" gives just "a"). An empty text, or an empty
    // separator, yields zero pieces.
    struct Case {
        std::string text, separator;
        bool skipEmpty;
        Pieces pieces;
    } cases[] = {
        {"a:b:", ":", true, {"a", "b"}},
        {"::a", ":", false, {"", "", "a"}},
        {"::a", ":", true, {"a"}},
        {"a::b", ":", false, {"a", "", "b"}},
        {"a,1,2\r\nb,3,4\r\n", "\r\n", true, {"a,1,2", "b,3,4"}},
        {"\r\n\r\n", "\r\n", true, {}},
        {"no separator", ";", true, {"no separator"}},
        {"", ":", false, {}},
        {"abc", "", false, {}},
        {std::string("a:b\0:c", 6), ":", true, {"a", "b"}},  // a zero byte ends the text
    };
    for (const Case &c : cases) {
        // The output starts non-empty, so a splitter that appended instead of replacing would
        // fail. The splitter's return value must also equal the piece count.
        Pieces out{"stale"};
        EXPECT_EQ(static_cast<int>(c.pieces.size()), SpliteStrByStr(out, c.skipEmpty, c.text, c.separator));
        EXPECT_EQ(c.pieces, out) << c.text;
        // Only one-byte separators have a character form, so the CRLF and empty-separator cases go
        // through the string splitter alone.
        if (c.separator.size() == 1) {
            Pieces byChar{"stale"};
            SpliteStrByChar(byChar, c.skipEmpty, c.text, c.separator[0]);
            EXPECT_EQ(c.pieces, byChar) << c.text;
        }
    }
}

TEST(Trim, RemovesTheSetAtBothEnds)
{
    // The second argument is a set of characters, not a sequence: spaces and tabs mixed at either
    // end are removed, while the inner space in "a b" stays.
    EXPECT_EQ("J-X-Code", MAGA::TrimStr("  J-X-Code \t", " \t"));
    EXPECT_EQ("", MAGA::TrimStr("    ", " "));
    EXPECT_EQ("a b", MAGA::TrimStr("a b", " "));
    // Only ASCII letters change case; the two bytes above 0x7F come back exactly as given.
    EXPECT_EQ("abc-xyz-\xd6\xd0", MAGA::ToLowerStr("ABC-xyz-\xd6\xd0"));
}

// The tests run with the Chinese ANSI code page 936, as on the users' machines.
TEST(CodePage, ConvertsChineseUnderCodePage936)
{
    // ASSERT ends the test on any other code page rather than reporting a wrong conversion for
    // every line below.
    ASSERT_EQ(936u, GetACP());
    const std::string utf8 = "\xe5\x8d\xa2\xe6\x91\xa9\xe6\x8b\x89";  // 卢摩拉
    const std::string gbk = "\xc2\xac\xc4\xa6\xc0\xad";
    const std::wstring wide = L"\x5362\x6469\x62c9";
    EXPECT_EQ(gbk, MAGA::Utf8ToAnsi(utf8));
    EXPECT_EQ(utf8, MAGA::AnsiToUtf8(gbk));
    // The same wide text comes from either byte form, as long as the matching code page is named.
    EXPECT_EQ(wide, MAGA::MultiByteToWide(gbk, CP_ACP));
    EXPECT_EQ(wide, MAGA::MultiByteToWide(utf8, CP_UTF8));
    EXPECT_EQ(gbk, MAGA::WideToMultiByte(wide, CP_ACP));
    // Empty input gives empty output rather than an error value.
    EXPECT_EQ("", MAGA::Utf8ToAnsi(""));
    EXPECT_EQ(L"", MAGA::MultiByteToWide("", CP_ACP));
}

TEST(CodePage, CharactersOutsideTheCodePageBecomeReplacements)
{
    // Thai and the snowman have no GBK form: they turn into the default character, not "".
    std::string out = MAGA::WideToMultiByte(L"a\x0e01\x2603z", CP_ACP);
    // Four bytes: each character without a GBK form becomes exactly one '?', and the characters on
    // either side keep their places.
    EXPECT_EQ(4u, out.size());
    EXPECT_EQ('a', out.front());
    EXPECT_EQ('z', out.back());
    EXPECT_EQ("??", out.substr(1, 2));
}

// Log lines keep the ANSI code page (936 here): what it cannot hold is written as \uXXXX, per
// UTF-16 unit, instead of "?"; nothing is dropped.
TEST(CodePage, LogTextEscapesWhatTheCodePageLacks)
{
    struct Case {
        const wchar_t *text;
        const char *logged;
    } cases[] = {
        {L"C:\\\x5362\x6469\x62c9\\a.txt", "C:\\\xc2\xac\xc4\xa6\xc0\xad\\a.txt"},
        {L"\x4e57\x50dc", "\x81\x5c\x83\x5c"},                   // 0x5C trail bytes, kept as they are
        {L"\x0e01.txt", "\\u0E01.txt"},                           // Thai
        {L"a\xd83d\xde00z", "a\\uD83D\\uDE00z"},                // outside the BMP: a surrogate pair
        {L"x\x0639y", "x\\u0639y"},                               // Arabic
        {L"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(std::string(c.logged), MAGA::ForLog(c.text));
}

TEST(CodePage, ExactDecodingRefusesBrokenBytes)
{
    std::wstring wide;
    // On success the whole input is decoded into wide.
    EXPECT_TRUE(MAGA::DecodeExact("\xc2\xac", 936, wide));
    EXPECT_EQ(L"\x5362", wide);
    // This pair of bytes is rejected under 936. wide, which still held the result of the previous
    // call, must come back empty rather than keep it or hold a partial decode.
    EXPECT_FALSE(MAGA::DecodeExact("\x81\x20", 936, wide));
    EXPECT_EQ(L"", wide);
    EXPECT_FALSE(MAGA::DecodeExact("\xe5\x8d", CP_UTF8, wide)) << "a cut UTF-8 sequence";
}

TEST(Format, GrowsTheBufferUpToItsLimit)
{
    EXPECT_EQ("x=5 y=ab", MAGA::FormatStr("x=%d y=%s", 5, "ab"));
    EXPECT_EQ(L"\x5362=7", MAGA::FormatWStr(L"%ls=%d", L"\x5362", 7));
    // 100000 characters is far more than a small first buffer holds, so the full text comes back
    // only if the buffer grows and formatting is retried.
    std::string big(100000, 'q');
    EXPECT_EQ(big + "!", MAGA::FormatStr("%s!", big.c_str()));
    // The size limit lies between these two lengths. 8388608 characters (8 MiB) make FormatStr
    // return "" rather than a cut text, while 8388607 come back whole.
    std::string tooBig(8388608, 'q');
    EXPECT_EQ("", MAGA::FormatStr("%s", tooBig.c_str()));
    EXPECT_EQ(8388607u, MAGA::FormatStr("%s", tooBig.c_str() + 1).size());
}

TEST(Format, ByteSizeTexts)
{
    // A unit is used only when the size is strictly above 1024 of the unit below it: 1048576 stays
    // "1024.0KB" and 1048577 becomes "1.0M". The decimal is cut, not rounded: 1023 / 1024 = 0.999
    // shows as "0.9KB". Sizes under 1 KB still read in KB, so 0 gives "0.0KB".
    struct Case {
        long long bytes;
        const char *text;
    } cases[] = {
        {25232932864LL, "23.5G"}, {1073741825LL, "1.0G"}, {1073741824LL, "1024.0M"},
        {1048577, "1.0M"},        {1048576, "1024.0KB"},   {1572864, "1.5M"},
        {512, "0.5KB"},           {0, "0.0KB"},            {1023, "0.9KB"},
        {2047, "1.9KB"},          {1099511627776LL, "1024.0G"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.text, MAGA::FormatByteSize(c.bytes)) << c.bytes;
        // The wide form must be exactly the narrow text converted under the ANSI page.
        EXPECT_EQ(MAGA::MultiByteToWide(c.text, CP_ACP), MAGA::FormatByteSizeW(c.bytes)) << c.bytes;
    }
}

}  // namespace
