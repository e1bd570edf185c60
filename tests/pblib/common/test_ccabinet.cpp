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
    const std::string cab = Copy("sub\\folder\\x.dll.cab", "bin\\x.dll.cab");
    ASSERT_EQ(1, cabinet.ExtractFiles(cab.c_str(), nullptr));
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
    lmtest::WriteFileBytes(dir / "out\\notes.txt", std::string(5000, 'x'));
    ASSERT_EQ(1, cabinet.ExtractFiles(cab.c_str(), (dir.Path() + "\\out").c_str()));  // "\" added
    EXPECT_EQ(ReadFileBytes(FixturePath("cab\\notes.txt.expected")), ReadFileBytes(dir / "out\\notes.txt"));
}

TEST_F(CCabinetTest, PathWithForwardSlashesOnlyIsOneWholeName)
{
    std::string cab = Copy("notes.txt.cab", "fwd\\notes.txt.cab");
    MAGA::ToForwardSlash(cab);
    ASSERT_EQ(1, cabinet.ExtractFiles(cab.c_str(), (dir / "fwd\\").c_str()));
    EXPECT_TRUE(MAGA::IsFileExist(dir / "fwd\\notes.txt"));
}

TEST_F(CCabinetTest, DamagedOrForeignFilesFail)
{
    for (const char *name : {"corrupt.cab", "not-a-cabinet.cab"}) {
        const std::string cab = Copy(name, name);
        EXPECT_EQ(0, cabinet.ExtractFiles(cab.c_str(), (dir / "out\\").c_str())) << name;
    }
    EXPECT_EQ(0, cabinet.ExtractFiles((dir / "absent.cab").c_str(), nullptr));
    EXPECT_EQ(0, cabinet.ExtractFiles("", nullptr));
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
        EXPECT_EQ(0, cabinet.ExtractFiles(cab.c_str(), (dir / "deep\\out\\").c_str())) << c.cab;
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        if (c.mustNotExist) {
            EXPECT_FALSE(MAGA::IsFileExist(dir / c.mustNotExist));
        }
    }
    EXPECT_FALSE(MAGA::IsFileExist(std::string("C:\\lm-escape2.txt")));
}

}  // namespace
