/*
 * Checks NZip::Decompress against prepared archives. The cases cover an empty archive, folder
 * entries, the overwrite flag, Zip64, passwords, the default destination, a missing archive, entry
 * names reaching outside the destination, a link inside the destination, and non-ASCII names. Each
 * test gets a fresh scratch folder with an out subfolder made in SetUp, plus a log capture that
 * several tests search for the exact messages written. Decompress returns 1 on success and 0 on
 * failure.
 */
#include "pblib/common/nzip.h"

#include <gtest/gtest.h>

#include "pblib/common/cfileutil.h"
#include "tests/support/testserver.h"
#include "tests/support/testsupport.h"

namespace {

using lmtest::ReadFileBytes;

class NZipTest : public testing::Test {
protected:
    // Passes the arguments in Decompress's order: overwrite flag, password, skip-folders flag,
    // then the archive under the zip fixtures and the out folder, both widened.
    int Unzip(const char *fixture, int overwrite = 1, const char *password = nullptr, int skipFolders = 0)
    {
        return NZip::Decompress(overwrite, password, skipFolders,
                                lmtest::Wide(lmtest::FixturePath(std::string("zip\\") + fixture)), lmtest::Wide(out));
    }
    lmtest::ScratchDir dir;
    lmtest::LogCapture log;
    // Must stay declared after dir, because it is built from dir and members are initialised in
    // declaration order.
    const std::string out = dir / "out";
    void SetUp() override { MAGA::CreateDirTree(out); }
};

TEST_F(NZipTest, EmptyArchiveIsLoggedAndSucceeds)
{
    EXPECT_EQ(1, Unzip("empty.zip"));
    // An archive with no entries still returns 1; the entry count is only logged.
    EXPECT_TRUE(log.Contains("): [NZip::Decompress] gi.number_entry \r\n"));
    EXPECT_TRUE(MAGA::DelFolder(out, false, false));  // still empty: removable without force
}

TEST_F(NZipTest, FolderEntryFirstCreatesTheFolder)
{
    // A folder entry listed ahead of its files creates the folder they are written into.
    EXPECT_EQ(1, Unzip("folder-first.zip"));
    EXPECT_EQ("inside a\r\n", ReadFileBytes(out + "\\a\\b.txt"));
    EXPECT_EQ("top level\r\n", ReadFileBytes(out + "\\top.txt"));
}

TEST_F(NZipTest, FileWithoutItsFolderEntryFails)
{
    // With no folder entry, the file's folder is missing and opening the file fails. One failed
    // entry makes the whole call return 0.
    EXPECT_EQ(0, Unzip("no-folder-entry.zip"));
    EXPECT_TRUE(log.Contains("[__ExtractFile] fopen64 failed : "));
    EXPECT_TRUE(log.Contains("): [NZip::Decompress] __ExtractFile\r\n"));
    // Skipping folder entries takes away what made folder-first.zip work, so it fails the same
    // way.
    EXPECT_EQ(0, Unzip("folder-first.zip", 1, nullptr, 1));  // folder entries skipped: same failure
}

TEST_F(NZipTest, OverwriteReplacesOrKeeps)
{
    // The existing file is longer than the archive's copy, so a replace that did not truncate
    // would leave the old tail behind.
    lmtest::WriteFileBytes(out + "\\replace.txt", "what the user had, longer than the archive's");
    // With overwrite 0 the file stays untouched, yet the call still reports success.
    EXPECT_EQ(1, Unzip("single.zip", 0));
    EXPECT_EQ("what the user had, longer than the archive's", ReadFileBytes(out + "\\replace.txt"));
    EXPECT_EQ(1, Unzip("single.zip", 1));
    EXPECT_EQ("from the archive\r\n", ReadFileBytes(out + "\\replace.txt"));
}

TEST_F(NZipTest, Zip64AndTraditionalPassword)
{
    EXPECT_EQ(1, Unzip("zip64.zip"));
    EXPECT_EQ(ReadFileBytes(lmtest::FixturePath("zip\\zip64.expected")), ReadFileBytes(out + "\\inside.bin"));

    EXPECT_EQ(1, Unzip("password.zip", 1, "lumora"));
    EXPECT_EQ("password protected\r\n", ReadFileBytes(out + "\\secret.txt"));
    // Both a wrong password and no password fail. The file is deleted before each pass, so any
    // file found afterwards could only come from that pass.
    for (const char *wrong : {"wrong", static_cast<const char *>(nullptr)}) {
        MAGA::DelFile(out + "\\secret.txt", true);
        EXPECT_EQ(0, Unzip("password.zip", 1, wrong));
        EXPECT_FALSE(MAGA::IsFileExist(out + "\\secret.txt")) << "a partial file is removed";
    }
}

TEST_F(NZipTest, DestinationDefaultsToTheArchivesFolder)
{
    // An empty destination means the archive's own folder, so the archive is first copied into a
    // folder of its own.
    const std::string zip = dir / "copy\\single.zip";
    MAGA::CreateDirTree(dir / "copy");
    CopyFileA(lmtest::FixturePath("zip\\single.zip").c_str(), zip.c_str(), FALSE);
    EXPECT_EQ(1, NZip::Decompress(1, nullptr, 0, lmtest::Wide(zip), L""));
    EXPECT_EQ("from the archive\r\n", ReadFileBytes(dir / "copy\\replace.txt"));
}

TEST_F(NZipTest, MissingArchiveFails)
{
    EXPECT_EQ(0, NZip::Decompress(1, nullptr, 0, lmtest::Wide(dir / "none.zip"), lmtest::Wide(out)));
    EXPECT_TRUE(log.Contains("[NZip::Decompress] file not exist : " + (dir / "none.zip")));
}

TEST_F(NZipTest, ZipSlipNamesAreRefused)
{
    struct Case {
        const char *zip, *name, *escape;
    } cases[] = {
        {"slip-dotdot.zip", "../zip-escape1.txt", "zip-escape1.txt"},
        {"slip-absolute.zip", "/zip-escape2.txt", nullptr},
        {"slip-drive.zip", "C:/zip-escape3.txt", nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(0, Unzip(c.zip)) << c.zip;
        EXPECT_TRUE(log.Contains(std::string("[__ExtractFile] refused entry name : ") + c.name)) << c.zip;
        if (c.escape) {
            EXPECT_FALSE(MAGA::IsFileExist(dir / c.escape));
        }
    }
    EXPECT_FALSE(MAGA::IsFileExist(std::string("C:\\zip-escape3.txt")));
    EXPECT_FALSE(MAGA::IsFileExist(std::string("C:\\zip-escape2.txt")));
}

TEST_F(NZipTest, NothingIsWrittenThroughALinkInTheDestination)
{
    // The zipdest folder holds a reparse point named web, which the test expects to lead into
    // victim. Extraction must stop there with 0 rather than write through it.
    const std::string links = lmtest::FixturePath("links");
    EXPECT_EQ(0, NZip::Decompress(1, nullptr, 0, lmtest::Wide(links + "\\into-link.zip"), lmtest::Wide(links + "\\zipdest")));
    EXPECT_TRUE(log.Contains("[__ExtractFile] reparse point in the way, refused : " + links + "\\zipdest\\web"));
    EXPECT_FALSE(MAGA::IsFileExist(links + "\\victim\\index.html"));
}

// UTF-8 names (flagged) and code page 936 names (unflagged) land under their UTF-16 names,
// whatever the machine's code page: Thai, which 936 cannot hold, included.
TEST_F(NZipTest, NamesOutsideAsciiKeepTheirCharacters)
{
    // Code page 936 cannot hold the Thai name, so the name must reach UTF-16 without passing
    // through the ANSI page. An unflagged name must still be read as 936 whatever page the machine
    // uses.
    struct Case {
        const char *zip;
        const wchar_t *name;
        const char *text;
    } cases[] = {
        {"thai-name.zip", L"\x0e01.txt", "a name code page 936 cannot hold\r\n"},
        {"gbk-name.zip", L"\x4e57\x50dc\\\x5362\x6469.txt", "gbk name\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zip);
        EXPECT_EQ(1, Unzip(c.zip));
        // The file is opened by its wide path, so a name converted to the wrong characters would
        // not be found.
        EXPECT_EQ(std::string(c.text), ReadFileBytes(lmtest::Wide(out) + L"\\" + c.name));
    }
}

}  // namespace
