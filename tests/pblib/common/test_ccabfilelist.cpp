#include "pblib/common/ccabfilelist.h"

#include <gtest/gtest.h>

#include "tests/support/testsupport.h"

namespace {

const int64_t kEpoch = 116444736000000000LL;

class FileListTest : public testing::Test {
protected:
    int Parse(const std::string &text, const char *baseUrl = "https://cdn/pkg")
    {
        lmtest::WriteFileBytes(dir / "filelist.lst", text);
        return list.ParseFileList((dir / "filelist.lst").c_str(), baseUrl);
    }
    lmtest::ScratchDir dir;
    lmtest::LogCapture log;
    MAGA::CCabFileList list;
};

TEST_F(FileListTest, ReadsEntriesAndSkipsMalformedLines)
{
    struct Case {
        const char *text;
        std::vector<std::string> names;
    } cases[] = {
        {"a.dll,1234,100\r\n", {"a.dll"}},
        {"a.dll,,100\r\nb.dll,1,2,3\r\nc.dll,1\r\n", {}},
        {"a.dll,1,2\r\n\r\n\r\nbin/b.dll,3,4", {"a.dll", "bin/b.dll"}},  // no final CR LF
        {"a,1,2\nb,3,4\n", {}},                                          // LF alone: one line, five fields
        {"a,1\nb,2", {"a"}},                                             // ... or three
        {",1,2\r\n a,1,2\r\n", {" a"}},                                  // empty names drop out; no trimming
    };
    for (const Case &c : cases) {
        EXPECT_EQ(1, Parse(c.text)) << c.text;
        std::vector<std::string> names;
        for (const FileItem &item : list.items)
            names.push_back(item.name);
        EXPECT_EQ(c.names, names) << c.text;
    }
}

TEST_F(FileListTest, ConvertsSizesTimesAndUrls)
{
    ASSERT_EQ(1, Parse("a.dll,1234,100\r\nb.dll,12abc,0\r\nc.dll,abc,-1\r\nd.dll,7,4294967396\r\n"));
    ASSERT_EQ(4u, list.items.size());
    const FileItem &a = list.items[0];
    EXPECT_EQ(1234, a.size);
    EXPECT_EQ(100 * 10000000LL + kEpoch, a.mtime);
    EXPECT_EQ("https://cdn/pkg/a.dll", a.url);
    EXPECT_EQ(12, list.items[1].size);
    EXPECT_EQ(kEpoch, list.items[1].mtime);
    EXPECT_EQ(0, list.items[2].size);
    EXPECT_EQ(kEpoch - 10000000LL, list.items[2].mtime);
    EXPECT_EQ(100 * 10000000LL + kEpoch, list.items[3].mtime);  // times are 32-bit seconds

    ASSERT_EQ(1, Parse("a.dll,1,2\r\n", ""));
    EXPECT_EQ("", list.items[0].url);
}

TEST_F(FileListTest, MissingOrEmptyListsFail)
{
    EXPECT_EQ(0, list.ParseFileList((dir / "none.lst").c_str(), ""));
    EXPECT_TRUE(log.Contains("[CCabFileList::ParseFileList] file not exist : " + (dir / "none.lst")));
    for (const char *text : {"", "\r\n\r\n"}) {
        EXPECT_EQ(0, Parse(text));
        EXPECT_TRUE(log.Contains("): [CCabFileList::ParseFileList] SpliteStrByStr failed\r\n"));
    }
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
        list.items.push_back(FileItem());
        EXPECT_EQ(0, Parse(std::string("good.dll,1,2\r\n") + name + ",1,2\r\n")) << name;
        EXPECT_TRUE(list.items.empty()) << name;
        EXPECT_TRUE(log.Contains(std::string("[CCabFileList::ParseFileList] unsafe name : ") + name)) << name;
    }
    EXPECT_EQ(1, Parse("..hidden/a..b,1,2\r\n"));  // dots inside names are fine
    EXPECT_EQ(1, Parse("console.dll,1,2\r\ncom10,1,2\r\nlpt/x,1,2\r\n .x,1,2\r\n"));  // nor devices, nor trimmed
}

}  // namespace
