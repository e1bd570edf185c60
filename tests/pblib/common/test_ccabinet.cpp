/*
 * Tests CCabinet::ExtractFiles on fixture cabinets copied into a scratch folder. An empty target
 * folder extracts beside the cabinet. Files keep their packed time and fully replace longer files
 * already there. Names in UTF-8 or code page 936 land under UTF-16 names, even past MAX_PATH.
 * Damaged input, cancellation and entry names that leave the target all return 0, and the log
 * capture checks the refusal messages.
 */
#include "pblib/common/ccabinet.h"

#include <gtest/gtest.h>

#include "pblib/common/cfileutil.h"
#include "tests/support/testserver.h"
#include "tests/support/testsupport.h"

namespace {

using lmtest::FixturePath;
using lmtest::ReadFileBytes;

class CCabinetTest : public testing::Test {
protected:
    // A copy of a fixture cabinet in the scratch folder, at relative.
    std::string Copy(const std::string &fixture, const std::string &relative)
    {
        // Creates the parent folders first, since CopyFileA does not create them.
        const std::string target = dir / relative;
        MAGA::CreateDirTree(MAGA::GetParentFolder(target));
        CopyFileA(FixturePath("cab\\" + fixture).c_str(), target.c_str(), FALSE);
        return target;
    }
    lmtest::ScratchDir dir;
    lmtest::LogCapture log;
    CCabinet cabinet;
};

TEST_F(CCabinetTest, ExtractsNextToTheCabinetWithItsTime)
{
    // The fixture lives in another folder than its copy, so the output place must follow the
    // copy's location.
    const std::string cab = Copy("sub\\folder\\x.dll.cab", "bin\\x.dll.cab");
    ASSERT_EQ(1, cabinet.ExtractFiles(lmtest::Wide(cab), L""));
    EXPECT_EQ(ReadFileBytes(FixturePath("cab\\x.dll.expected")), ReadFileBytes(dir / "bin\\x.dll"));

    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA((dir / "bin\\x.dll").c_str(), GetFileExInfoStandard, &data));
    SYSTEMTIME written;
    FileTimeToSystemTime(&data.ftLastWriteTime, &written);
    EXPECT_EQ(2020, written.wYear);  // the packed file's time, not the extraction's
    EXPECT_EQ(1, written.wMonth);
}

TEST_F(CCabinetTest, ReplacesAnOlderLongerFileExactly)
{
    const std::string cab = Copy("notes.txt.cab", "notes.txt.cab");
    MAGA::CreateDirTree(dir / "out");
    // The 5000 bytes exceed the packed file, so any leftover tail of x's would break the exact
    // comparison below.
    lmtest::WriteFileBytes(dir / "out\\notes.txt", std::string(5000, 'x'));
    ASSERT_EQ(1, cabinet.ExtractFiles(lmtest::Wide(cab), lmtest::Wide(dir.Path() + "\\out")));  // "\" added
    EXPECT_EQ(ReadFileBytes(FixturePath("cab\\notes.txt.expected")), ReadFileBytes(dir / "out\\notes.txt"));
}

TEST_F(CCabinetTest, PathWithForwardSlashesOnlyIsOneWholeName)
{
    std::string cab = Copy("notes.txt.cab", "fwd\\notes.txt.cab");
    // The target folder is still given with backslashes; only the cabinet path uses forward
    // slashes.
    MAGA::ToForwardSlash(cab);
    ASSERT_EQ(1, cabinet.ExtractFiles(lmtest::Wide(cab), lmtest::Wide(dir / "fwd\\")));
    EXPECT_TRUE(MAGA::IsFileExist(dir / "fwd\\notes.txt"));
}

// Entry names in UTF-8 (gcab says so) or in code page 936 (without the flag), into a folder
// deeper than MAX_PATH with Chinese names: the files land under their UTF-16 names.
TEST_F(CCabinetTest, NamesOutsideAsciiAndLongPaths)
{
    std::wstring deep = lmtest::Wide(dir.Path());
    // Each added segment is 12 characters, and the loop stops once the path is at least 20 past
    // MAX_PATH.
    while (deep.size() < MAX_PATH + 20)
        deep += L"\\\x5b89\x88c5\x76ee\x5f55-folder";  // 安装目录
    ASSERT_TRUE(MAGA::CreateDirTree(deep));
    struct Case {
        const char *cab;
        const wchar_t *name;
        const char *text;
    } cases[] = {
        {"utf8-name.cab", L"\x5362\x6469\x62c9.txt", "utf-8 name\r\n"},
        {"gbk-name.cab", L"\x4e57\x50dc.txt", "gbk name\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cab);
        const std::wstring cab = deep + L"\\" + lmtest::Wide(c.cab);
        // The destination goes through Win32Path for CopyFileW, while ExtractFiles gets the plain
        // long path.
        ASSERT_TRUE(CopyFileW(lmtest::Wide(FixturePath(std::string("cab\\") + c.cab)).c_str(),
                              MAGA::Win32Path(cab).c_str(), FALSE));
        ASSERT_EQ(1, cabinet.ExtractFiles(cab, deep));
        EXPECT_EQ(std::string(c.text), ReadFileBytes(deep + L"\\" + c.name));
    }
}

TEST_F(CCabinetTest, DamagedOrForeignFilesFail)
{
    for (const char *name : {"corrupt.cab", "not-a-cabinet.cab"}) {
        const std::string cab = Copy(name, name);
        EXPECT_EQ(0, cabinet.ExtractFiles(lmtest::Wide(cab), lmtest::Wide(dir / "out\\"))) << name;
    }
    // A missing cabinet and an empty path both return 0.
    EXPECT_EQ(0, cabinet.ExtractFiles(lmtest::Wide(dir / "absent.cab"), L""));
    EXPECT_EQ(0, cabinet.ExtractFiles(L"", L""));
}

TEST_F(CCabinetTest, CancelCheckStopsTheExtraction)
{
    const std::string cab = Copy("blocks.bin.cab", "out\\blocks.bin.cab");
    int asked = 0;
    // The check answers no three times and yes on its fourth call.
    cabinet.SetCancelCheck([&asked] { return ++asked > 3; });
    EXPECT_EQ(0, cabinet.ExtractFiles(lmtest::Wide(cab), lmtest::Wide(dir / "out\\")));
    EXPECT_EQ(4, asked) << "nothing read after the answer";
    // Part of the file may exist, but it must stay under 200000 bytes.
    EXPECT_GT(200000u, ReadFileBytes(dir / "out\\blocks.bin").size());
    cabinet.SetCancelCheck([] { return false; });
    // With a check that never cancels, the same cabinet extracts over the partial file and must
    // match the expected bytes exactly.
    EXPECT_EQ(1, cabinet.ExtractFiles(lmtest::Wide(cab), lmtest::Wide(dir / "out\\")));
    EXPECT_TRUE(ReadFileBytes(FixturePath("cab\\blocks.bin.expected")) == ReadFileBytes(dir / "out\\blocks.bin"));
}

TEST_F(CCabinetTest, HostileNamesWriteNothingOutsideTheFolder)
{
    MAGA::CreateDirTree(dir / "deep\\out");
    struct Case {
        const char *cab, *logged, *mustNotExist;
    } cases[] = {
        {"hostile-dotdot.cab", "refused entry name : ..\\escape1.txt", "deep\\escape1.txt"},
        {"hostile-drive.cab", "refused entry name : C:\\lm-escape2.txt", nullptr},
    };
    for (const Case &c : cases) {
        const std::string cab = Copy(c.cab, c.cab);
        // The dot-dot entry must not create its file one level above the target; the drive entry
        // is checked at the root of C: after the loop.
        EXPECT_EQ(0, cabinet.ExtractFiles(lmtest::Wide(cab), lmtest::Wide(dir / "deep\\out\\"))) << c.cab;
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        if (c.mustNotExist) {
            EXPECT_FALSE(MAGA::IsFileExist(dir / c.mustNotExist));
        }
    }
    EXPECT_FALSE(MAGA::IsFileExist(std::string("C:\\lm-escape2.txt")));
}

}  // namespace
