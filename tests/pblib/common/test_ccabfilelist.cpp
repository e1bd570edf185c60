/*
 * Tests the package file-list parser. Each CRLF line "name,size,seconds" becomes a FileItem with a
 * size, a FILETIME, a URL under the base and a wide name. One bad or unsafe line rejects the whole
 * list, leaves items empty and logs the line. A second, sha256sum-style file fills in checksums by
 * name. The fixture writes each list into a scratch folder and captures the log so the tests can
 * check exact messages.
 */
#include "pblib/common/ccabfilelist.h"

#include <gtest/gtest.h>

#include "tests/support/testsupport.h"

namespace {

// The Unix epoch as a FILETIME, so t seconds are expected as t * 10000000 + kEpoch.
const int64_t kEpoch = 116444736000000000LL;

class FileListTest : public testing::Test {
protected:
    // Writes the text byte for byte to filelist.lst and parses it with the base URL. Every call
    // reuses the same list, whose items the new parse replaces.
    int Parse(const std::string &text, const char *baseUrl = "https://cdn/pkg")
    {
        lmtest::WriteFileBytes(dir / "filelist.lst", text);
        return list.ParseFileList(lmtest::Wide(dir / "filelist.lst"), baseUrl);
    }
    lmtest::ScratchDir dir;
    lmtest::LogCapture log;
    MAGA::CCabFileList list;
};

TEST_F(FileListTest, ReadsEveryLineAsAnEntry)
{
    struct Case {
        const char *text;
        std::vector<std::wstring> names;
    } cases[] = {
        {"a.dll,1234,100\r\n", {L"a.dll"}},
        {"a.dll,1,2\r\n\r\n\r\nbin/b.dll,3,4", {L"a.dll", L"bin/b.dll"}},  // empty lines; no final CR LF
        {" a,1,2\r\n", {L" a"}},                                          // no trimming
    };
    for (const Case &c : cases) {
        // Each case must succeed and give exactly these names, in file order.
        EXPECT_EQ(1, Parse(c.text)) << c.text;
        std::vector<std::wstring> names;
        for (const FileItem &item : list.items)
            names.push_back(item.name);
        EXPECT_EQ(c.names, names) << c.text;
    }
}

TEST_F(FileListTest, OneLineThatIsNoEntryRefusesTheWholeList)
{
    // Each bad line follows a good one, so a late failure must also discard entries already read.
    // The bad lines cover empty fields, a fourth or missing field, non-digits, a negative size, a
    // size above 2147483647 and a space before a number.
    for (const char *bad : {"a.dll,,100", "b.dll,1,2,3", "c.dll,1", ",1,2", "d.dll,12abc,0", "e.dll,abc,1",
                            "f.dll,-1,2", "g.dll,2147483648,1", "h.dll,1,12abc", "i.dll,1,", "j.dll, 1,2"}) {
        EXPECT_EQ(0, Parse(std::string("good.dll,1,2\r\n") + bad + "\r\n")) << bad;
        EXPECT_TRUE(list.items.empty()) << bad;
        EXPECT_TRUE(log.Contains(std::string("[CCabFileList::ParseFileList] bad line : ") + bad + "\r\n")) << bad;
    }
    EXPECT_EQ(0, Parse("a,1,2\nb,3,4\n")) << "LF alone: one line of five fields";
}

TEST_F(FileListTest, ConvertsSizesTimesAndUrls)
{
    // Time -1 gives one second before the epoch. 4294967396 is 2^32 + 100 and reads back as 100,
    // because only the low 32 bits count.
    ASSERT_EQ(1, Parse("a.dll,1234,100\r\nb.dll,2147483647,-1\r\nd.dll,7,4294967396\r\n"));
    ASSERT_EQ(3u, list.items.size());
    const FileItem &a = list.items[0];
    EXPECT_EQ(1234, a.size);
    EXPECT_EQ(100 * 10000000LL + kEpoch, a.mtime);
    EXPECT_EQ("https://cdn/pkg/a.dll", a.url);
    EXPECT_EQ(2147483647, list.items[1].size);
    EXPECT_EQ(kEpoch - 10000000LL, list.items[1].mtime);
    EXPECT_EQ(100 * 10000000LL + kEpoch, list.items[2].mtime);  // times are 32-bit seconds
    EXPECT_EQ("", a.sha256) << "no checksums yet";

    // An empty base URL leaves the url empty rather than a bare name.
    ASSERT_EQ(1, Parse("a.dll,1,2\r\n", ""));
    EXPECT_EQ("", list.items[0].url);
}

TEST_F(FileListTest, ChecksumsAsSha256sumWritesThem)
{
    // other mixes upper- and lower-case hex and is stored lowercased. The file mixes the two-space
    // and " *" separators, LF and CRLF endings, and a line for a name not in the list, which is
    // ignored.
    const std::string sum(64, 'a'), other = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789ABCDEF";
    const std::string sums = dir / "filelist.sha256";
    ASSERT_EQ(1, Parse("a.dll,1,2\r\nbin/b.dll,3,4\r\n"));
    lmtest::WriteFileBytes(sums, sum + "  a.dll\n" + other + " *bin/b.dll\r\n" + sum + "  extra.txt\n");
    ASSERT_EQ(1, list.ParseChecksums(lmtest::Wide(sums)));
    EXPECT_EQ(sum, list.items[0].sha256);
    EXPECT_EQ("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", list.items[1].sha256);

    struct Case {
        std::string text, logged;
    } cases[] = {
        {sum + "  a.dll\n", "no checksum for : bin/b.dll"},
        {sum.substr(1) + "  a.dll\n", "bad line : "},
        {sum + " a.dll\n", "bad line : "},
        {std::string(63, 'a') + "g  a.dll\n", "bad line : "},
    };
    for (const Case &c : cases) {
        // The list is parsed afresh each time, since checksums are written into its items.
        ASSERT_EQ(1, Parse("a.dll,1,2\r\nbin/b.dll,3,4\r\n"));
        lmtest::WriteFileBytes(sums, c.text);
        EXPECT_EQ(0, list.ParseChecksums(lmtest::Wide(sums))) << c.text;
        EXPECT_TRUE(log.Contains("[CCabFileList::ParseChecksums] " + c.logged)) << c.text;
    }
}

TEST_F(FileListTest, MissingOrEmptyListsFail)
{
    EXPECT_EQ(0, list.ParseFileList(lmtest::Wide(dir / "none.lst"), ""));
    EXPECT_TRUE(log.Contains("[CCabFileList::ParseFileList] file not exist : " + (dir / "none.lst")));
    // An empty file and a file of blank lines both fail when the lines are split, with that step's
    // own log message.
    for (const char *text : {"", "\r\n\r\n"}) {
        EXPECT_EQ(0, Parse(text));
        EXPECT_TRUE(log.Contains("): [CCabFileList::ParseFileList] SpliteStrByStr failed\r\n"));
    }
}

// The list is code page 936 on every machine: names are decoded from it, never from the ANSI
// code page, and a trail byte 0x5C is part of its character, not a folder separator. URLs carry
// the list's own bytes, percent-encoded.
TEST_F(FileListTest, NamesAreCodePage936WhateverTheMachine)
{
    struct Case {
        const char *bytes;
        const wchar_t *name;
        const char *url, *utf8Url;  // the UTF-8 form only for names outside ASCII
    } cases[] = {
        {"\xc2\xac\xc4\xa6\xc0\xad/readme.txt", L"\x5362\x6469\x62c9/readme.txt", "%C2%AC%C4%A6%C0%AD/readme.txt",
         "%E5%8D%A2%E6%91%A9%E6%8B%89/readme.txt"},  // 卢摩拉
        // 乗僜/刓: 0x5C trail bytes are characters' halves, not separators, in names and URLs
        {"\x81\x5c\x83\x5c/\x84\x5c.dll", L"\x4e57\x50dc/\x5213.dll", "%81%5C%83%5C/%84%5C.dll",
         "%E4%B9%97%E5%83%9C/%E5%88%93.dll"},
        {"a b#1%.txt", L"a b#1%.txt", "a%20b%231%25.txt", nullptr},
        {"ascii/only-(1)_x~.txt", L"ascii/only-(1)_x~.txt", "ascii/only-(1)_x~.txt", nullptr},
    };
    for (const Case &c : cases) {
        // In the third case space, # and % become %20, %23 and %25, while -()_~ and / stay
        // literal.
        ASSERT_EQ(1, Parse(std::string(c.bytes) + ",1,2\r\n")) << c.bytes;
        EXPECT_EQ(std::wstring(c.name), list.items[0].name);
        EXPECT_EQ("https://cdn/pkg/" + std::string(c.url), list.items[0].url);
        EXPECT_EQ(c.utf8Url ? "https://cdn/pkg/" + std::string(c.utf8Url) : std::string(), list.items[0].utf8Url);
    }
    const std::string sums = dir / "filelist.sha256";
    lmtest::WriteFileBytes(sums, std::string(64, 'b') + "  ascii/only.txt\n");
    ASSERT_EQ(1, Parse("\x81\x5c.txt,1,2\r\nascii/only.txt,1,2\r\n"));
    // The checksum line names the file by the same CP936 bytes the list uses.
    lmtest::WriteFileBytes(sums, std::string(64, 'a') + "  \x81\x5c.txt\n" + std::string(64, 'b') + "  ascii/only.txt\n");
    ASSERT_EQ(1, list.ParseChecksums(lmtest::Wide(sums)));
    EXPECT_EQ(std::string(64, 'a'), list.items[0].sha256);

    // Bytes that are no GBK character refuse the list.
    EXPECT_EQ(0, Parse("good.dll,1,2\r\n\x81\x20" "bad.dll,1,2\r\n"));
    EXPECT_TRUE(log.Contains("[CCabFileList::ParseFileList] bad line : "));
}

TEST_F(FileListTest, NamesThatLeaveTheInstallFolderOrThatWindowsChangesRefuseTheWholeList)
{
    for (const char *name : {"../evil.dll", "bin/../../evil.dll", "..\\evil.dll", "C:/Windows/evil.dll",
                             "C:evil.dll", "/etc/evil", "\\\\server\\share\\evil.dll", "\\\\?\\C:\\evil.dll",
                             "file.txt:stream", "..",
                             // devices, in any segment, with or without an extension
                             "CON", "bin/nul.dll", "aux .txt/x", "Com1.log", "lpt9", "conin$",
                             // what Windows trims, and control characters
                             "bin./x.dll", "x.dll.", "x.dll ", "bin /x.dll", "x\tdll", "x\x7f"}) {
        // A leftover item is pushed first, so the test shows that a failed parse empties items
        // instead of keeping what was there.
        list.items.push_back(FileItem());
        EXPECT_EQ(0, Parse(std::string("good.dll,1,2\r\n") + name + ",1,2\r\n")) << name;
        EXPECT_TRUE(list.items.empty()) << name;
        EXPECT_TRUE(log.Contains(std::string("[CCabFileList::ParseFileList] unsafe name : ") + name)) << name;
    }
    EXPECT_EQ(1, Parse("..hidden/a..b,1,2\r\n"));  // dots inside names are fine
    EXPECT_EQ(1, Parse("console.dll,1,2\r\ncom10,1,2\r\nlpt/x,1,2\r\n .x,1,2\r\n"));  // nor devices, nor trimmed
}

}  // namespace
