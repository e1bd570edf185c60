/*
 * Tests the path and file helpers: splitting paths, trimming slashes, building folder trees,
 * checking existence, deleting files and trees, reading whole files, locating the local
 * application data folder, spotting reparse points and judging relative paths. Each test works in
 * its own ScratchDir, and both narrow and wide overloads are covered, including wide names with
 * non-ASCII characters. The link tests use prepared fixtures holding links into a victim folder,
 * whose files must survive every deletion.
 */
#include "pblib/common/cfileutil.h"
#include "pblib/common/cstrutil.h"

#include <gtest/gtest.h>

#include "tests/support/testserver.h"
#include "tests/support/testsupport.h"

namespace {

using lmtest::ScratchDir;

TEST(Paths, ParentFolderAndFileName)
{
    // GetParentFolder turns every slash forward and drops the last part. A name with no slash is
    // its own parent, and a trailing slash leaves an empty file name.
    struct Case {
        const char *path, *parent, *name;
    } cases[] = {
        {"C:\\a\\b\\c.txt", "C:/a/b", "c.txt"},
        {"C:\\a/b\\c.txt", "C:/a/b", "c.txt"},
        {"c.txt", "c.txt", "c.txt"},
        {"", "", ""},
        {"D:/Apps/Lumora/", "D:/Apps/Lumora", ""},
        {"bin/x.dll", "bin", "x.dll"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.parent, MAGA::GetParentFolder(std::string(c.path))) << c.path;
        EXPECT_EQ(c.name, MAGA::GetFileNameFromPath(c.path)) << c.path;
    }
    EXPECT_EQ(L"C:/\x5362\x6469\x62c9", MAGA::GetParentFolder(std::wstring(L"C:\\\x5362\x6469\x62c9\\a.lnk")));
}

TEST(Paths, RemoveLastSlashAndForwardSlashes)
{
    // RemoveLastSlash returns true for any non-empty path, even one with no trailing slash (c),
    // and false only for an empty one. It keeps the remaining slashes as they are.
    std::string a = "C:\\x\\", b = "C:/x/", c = "C:/x", empty;
    EXPECT_TRUE(MAGA::RemoveLastSlash(a));
    EXPECT_TRUE(MAGA::RemoveLastSlash(b));
    EXPECT_TRUE(MAGA::RemoveLastSlash(c));
    EXPECT_FALSE(MAGA::RemoveLastSlash(empty));
    EXPECT_EQ("C:\\x", a);
    EXPECT_EQ("C:/x", b);
    EXPECT_EQ("C:/x", c);
    std::wstring w = L"C:\\x\\";
    EXPECT_TRUE(MAGA::RemoveLastSlash(w));
    EXPECT_EQ(L"C:\\x", w);
    std::string mixed = "C:\\a/b\\c";
    MAGA::ToForwardSlash(mixed);
    EXPECT_EQ("C:/a/b/c", mixed);
}

TEST(Folders, CreateDirTreeMakesEveryMissingLevel)
{
    ScratchDir dir;
    std::string deep = dir.Path();
    // Twelve nested levels, none of which exist yet, so CreateDirTree must create each one in
    // order.
    for (int i = 0; i < 12; ++i)
        deep += "\\level" + std::to_string(i);
    ASSERT_FALSE(MAGA::IsDirExist(deep));
    EXPECT_TRUE(MAGA::CreateDirTree(deep));
    EXPECT_TRUE(MAGA::IsDirExist(deep));
    EXPECT_TRUE(MAGA::CreateDirTree(deep));  // existing: success
    // Mixed slash kinds in one path are accepted.
    EXPECT_TRUE(MAGA::CreateDirTree(dir / "mixed/slashes\\and/more"));
    EXPECT_TRUE(MAGA::IsDirExist(dir / "mixed\\slashes\\and\\more"));
    EXPECT_FALSE(MAGA::CreateDirTree(std::string()));

    std::wstring wide = MAGA::MultiByteToWide(dir.Path(), CP_ACP) + L"\\\x5362\x6469\x62c9\\\x6570\x636e";
    EXPECT_TRUE(MAGA::CreateDirTree(wide));
    EXPECT_TRUE(MAGA::IsDirExist(wide));
}

TEST(Folders, CreateDirTreeFailsUnderAFile)
{
    ScratchDir dir;
    // An existing file in the path blocks the tree, so CreateDirTree fails instead of creating
    // anything.
    lmtest::WriteFileBytes(dir / "plain", "x");
    EXPECT_FALSE(MAGA::CreateDirTree(dir / "plain\\sub"));
}

TEST(Files, ExistenceOfFilesAndFolders)
{
    ScratchDir dir;
    lmtest::WriteFileBytes(dir / "f", "x");
    EXPECT_TRUE(MAGA::IsFileExist(dir / "f"));
    EXPECT_FALSE(MAGA::IsDirExist(dir / "f"));
    // IsFileExist is true for a folder as well, while IsDirExist is true only for folders.
    EXPECT_TRUE(MAGA::IsFileExist(dir.Path()));
    EXPECT_TRUE(MAGA::IsDirExist(dir.Path()));
    EXPECT_FALSE(MAGA::IsFileExist(dir / "missing"));
    EXPECT_FALSE(MAGA::IsDirExist(std::string()));
}

TEST(Files, DelFileForcesReadOnlyFilesOnlyWhenAsked)
{
    ScratchDir dir;
    const std::string file = dir / "readonly.txt";
    lmtest::WriteFileBytes(file, "keep me");
    SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);

    // Without force a read-only file stays, content and all. With force it goes, and deleting a
    // file that is already gone counts as success.
    EXPECT_FALSE(MAGA::DelFile(file, false));
    EXPECT_EQ("keep me", lmtest::ReadFileBytes(file));
    EXPECT_TRUE(MAGA::DelFile(file, true));
    EXPECT_FALSE(MAGA::IsFileExist(file));
    EXPECT_TRUE(MAGA::DelFile(file, false));  // already gone
    EXPECT_FALSE(MAGA::DelFile(std::string(), true));
}

TEST(Files, ForcedDeleteMovesARunningProgramAside)
{
    ScratchDir dir;
    // The test copies its own executable and runs the copy as a child. The child waits on a named
    // event, so the copy's image stays in use while the test tries to delete it.
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string program = dir / "running.exe";
    ASSERT_TRUE(CopyFileA(self, program.c_str(), FALSE));

    const std::string eventName = "lmtest_release_" + std::to_string(GetCurrentProcessId());
    HANDLE release = lmtest::NamedEvent(eventName);
    std::string command = "\"" + program + "\" --lmtest-child=wait_for_event " + eventName;
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION info = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    // Gives the child time to start and map the image before the deletes.
    Sleep(500);

    // The image of a running program cannot be deleted, but its name can be freed.
    EXPECT_FALSE(MAGA::DelFile(program, false));
    EXPECT_TRUE(MAGA::DelFile(program, true));
    EXPECT_FALSE(MAGA::IsFileExist(program));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(info.hProcess, 0)) << "the program kept running";

    // Releases the child and waits up to 30 s for it to end before closing the handles.
    SetEvent(release);
    WaitForSingleObject(info.hProcess, 30000);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    CloseHandle(release);
}

TEST(Folders, DelFolderStopsOrGoesOnPastAFileHeldOpen)
{
    // Each pass builds the same tree with a read-only b.txt and a d.txt held open with only read
    // sharing, so d.txt cannot be deleted.
    for (bool goOn : {false, true}) {
        ScratchDir dir;
        const std::string root = dir / "tree";
        MAGA::CreateDirTree(root + "\\sub\\deeper");
        for (const char *name : {"a.txt", "b.txt", "sub\\c.txt", "sub\\deeper\\d.txt", "z.txt"})
            lmtest::WriteFileBytes(root + "\\" + name, name);
        SetFileAttributesA((root + "\\b.txt").c_str(), FILE_ATTRIBUTE_READONLY);
        const std::string held = root + "\\sub\\deeper\\d.txt";
        HANDLE open = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, open);

        // Either way the held file blocks the deletion and the root stays. With goOn every other
        // file must be gone, including the read-only one, since the third argument is true.
        EXPECT_FALSE(MAGA::DelFolder(root, goOn, true)) << "goOn " << goOn;
        EXPECT_TRUE(MAGA::IsFileExist(held));
        EXPECT_TRUE(MAGA::IsDirExist(root));
        if (goOn) {
            for (const char *name : {"a.txt", "b.txt", "sub\\c.txt", "z.txt"})
                EXPECT_FALSE(MAGA::IsFileExist(root + "\\" + name)) << name;
        }
        CloseHandle(open);
        // Once the handle is closed, the whole tree goes, and the trailing backslash on the root
        // is accepted.
        EXPECT_TRUE(MAGA::DelFolder(root + "\\", goOn, true));
        EXPECT_FALSE(MAGA::IsFileExist(root));
    }
}

TEST(Folders, DelFolderOfNothingSucceeds)
{
    ScratchDir dir;
    // A folder that does not exist counts as deleted; an empty path fails.
    EXPECT_TRUE(MAGA::DelFolder(dir / "never", false, false));
    EXPECT_FALSE(MAGA::DelFolder(std::string(), false, false));
    std::wstring wide = MAGA::MultiByteToWide(dir.Path(), CP_ACP) + L"\\\x5362";
    MAGA::CreateDirTree(wide + L"\\x");
    EXPECT_TRUE(MAGA::DelFolder(wide, false, false));
    EXPECT_FALSE(MAGA::IsFileExist(wide));
}

TEST(Files, GetFileDataAddsAZeroByte)
{
    ScratchDir dir;
    lmtest::WriteFileBytes(dir / "empty", "");
    lmtest::WriteFileBytes(dir / "ten", "0123456789");

    // The size is preset to 99 so the test can see it being overwritten.
    DWORD size = 99;
    // The buffer comes from new[] and is freed with delete[]. Even an empty file gives a buffer
    // holding one zero byte.
    char *data = MAGA::GetFileData(dir / "empty", 0, &size);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(0u, size);
    EXPECT_EQ('\0', data[0]);
    delete[] data;

    // A limit of 4 reads only "0123", still followed by a zero byte; a limit of 0 reads the whole
    // file, and the size pointer may be null.
    data = MAGA::GetFileData(dir / "ten", 4, &size);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(4u, size);
    EXPECT_STREQ("0123", data);
    delete[] data;

    data = MAGA::GetFileData(dir / "ten", 0, nullptr);
    ASSERT_NE(nullptr, data);
    EXPECT_STREQ("0123456789", data);
    delete[] data;

    // A missing file gives null and leaves ERROR_FILE_NOT_FOUND as the last error.
    EXPECT_EQ(nullptr, MAGA::GetFileData(dir / "missing", 0, &size));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
}

TEST(Folders, LocalAppDataWithSubPath)
{
    // An empty sub path gives the base folder itself, which must exist; a sub path is appended
    // after a backslash, and the wide overload gives the same folder.
    std::string base = MAGA::GetLocalAppDataFolder(std::string());
    ASSERT_FALSE(base.empty());
    EXPECT_TRUE(MAGA::IsDirExist(base));
    EXPECT_EQ(base + "\\LumoraV8\\x", MAGA::GetLocalAppDataFolder(std::string("LumoraV8\\x")));
    EXPECT_EQ(MAGA::MultiByteToWide(base, CP_ACP), MAGA::GetLocalAppDataFolder(std::wstring()));
}

// Folders with links planted in them (tests/fixtures): a link points into links\\victim, which
// must come through every deletion untouched. Wine cannot remove a Unix link through Windows
// calls (Windows removes a junction itself), so a removal may fail here: it must never go
// through the link instead.
class LinkTest : public testing::Test {
protected:
    // Builds the path of a fixture entry under the links folder.
    static std::string Links(const std::string &relative) { return lmtest::FixturePath("links\\" + relative); }
    static void ExpectVictimIntact()
    {
        EXPECT_EQ("must survive\r\n", lmtest::ReadFileBytes(Links("victim\\keep.txt")));
        EXPECT_EQ("must survive too\r\n", lmtest::ReadFileBytes(Links("victim\\sub\\deep.txt")));
    }
};

// FindReparsePoint returns the first link on the way from root down to the path, or an empty
// string if there is none. Slash kinds and a trailing slash on the root do not matter, and parts
// of the path that do not exist yet are allowed. A path outside the root comes back whole:
// "findings" only shares the prefix "find".
TEST_F(LinkTest, LinksAreReparsePointsOnTheWayDown)
{
    EXPECT_TRUE(MAGA::IsReparsePoint(Links("find\\link")));
    EXPECT_FALSE(MAGA::IsReparsePoint(Links("find\\real")));
    const std::string root = Links("find");
    EXPECT_EQ(Links("find\\link"), MAGA::FindReparsePoint(root, Links("find\\link\\keep.txt")));
    EXPECT_EQ(Links("find\\link"), MAGA::FindReparsePoint(root + "\\", Links("find/link/sub/deep.txt")));
    EXPECT_EQ("", MAGA::FindReparsePoint(root, Links("find\\real\\x.txt")));
    EXPECT_EQ("", MAGA::FindReparsePoint(root, Links("find\\real\\not\\yet\\there.txt")));
    EXPECT_EQ(Links("find\\link"), MAGA::FindReparsePoint(Links("find\\link"), Links("find\\link\\x")))
        << "the root itself counts";
    EXPECT_EQ(Links("findings\\x"), MAGA::FindReparsePoint(root, Links("findings\\x"))) << "outside the root";
    const std::wstring wideRoot = MAGA::MultiByteToWide(root, CP_ACP);
    EXPECT_EQ(wideRoot + L"\\link", MAGA::FindReparsePoint(wideRoot, wideRoot + L"\\link\\keep.txt"));
}

TEST_F(LinkTest, DeletingATreeRemovesLinksNeverWhatTheyPointTo)
{
    // The result may be false where a link cannot be removed, so the test checks that the failure
    // matches the link still being there, and that the victim survives either way.
    const bool treeGone = MAGA::DelFolder(Links("tree"), true, true);
    ExpectVictimIntact();
    EXPECT_FALSE(MAGA::IsFileExist(Links("tree\\real\\a.txt")));
    EXPECT_EQ(treeGone, !MAGA::IsFileExist(Links("tree\\link"))) << "a link that stays fails the deletion";

    // The root passed in is itself a link; only the victim's survival is checked, not the result.
    const std::wstring rootLink = MAGA::MultiByteToWide(Links("rootlink"), CP_ACP);
    MAGA::DelFolder(rootLink, true, true);
    ExpectVictimIntact();
}

TEST(PathNames, SafeRelativePaths)
{
    // Names that merely resemble device names or dot parts are accepted. Rejected are empty or
    // absolute paths, drive letters, colons, ".." parts, device names in any case or with an
    // extension in any part, parts ending in a dot or space, control characters and "conout$".
    for (const char *good : {"a.dll", "bin/x.dll", "bin\\x.dll", "..x", "x..y", " lead", "cons/x", "com0", "lpt10"})
        EXPECT_TRUE(MAGA::IsSafeRelativePath(good)) << good;
    for (const char *bad : {"", "/x", "\\x", "C:x", "a/../b", "..", "a:b", "NUL", "x/Con.txt/y", "prn.", "AUX ",
                            "com7.dll", "LPT1", "con.d/x", "a./b", "a /b", "a\x01b", "conout$"})
        EXPECT_FALSE(MAGA::IsSafeRelativePath(bad)) << bad;
}

}  // namespace
