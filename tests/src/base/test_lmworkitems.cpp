/*
 * Exercises the install work items and their journal. MoveIntoPlaceItem moves a new file onto a
 * target after setting the old one aside as a backup. WorkItemList runs items while keeping a
 * journal file that RecoverJournal later reads to undo a run that was neither committed nor rolled
 * back. Each test builds files in a ScratchDir, runs items and compares file contents byte for
 * byte, with Undo tried from every stage a move can stop at.
 */
#include "src/base/lmworkitemlist.h"

#include <gtest/gtest.h>

#include "pblib/common/cfileutil.h"
#include "pblib/common/cstrutil.h"
#include "tests/support/testsupport.h"

namespace {

using lmtest::ReadFileBytes;
using lmtest::WriteFileBytes;

class WorkItemTest : public testing::Test {
protected:
    // Builds a wide path inside the scratch folder, converting with the ANSI code page, so items
    // get the same paths the checks read through dir.
    std::wstring W(const std::string &relative) const { return MAGA::MultiByteToWide(dir / relative, CP_ACP); }
    // Each call makes a fresh item, so an Undo on it has only the files on disk to go by, never
    // anything a previous Do on the same object did.
    std::unique_ptr<WorkItem> Move(const char *source, const char *target, const char *backup) const
    {
        return std::unique_ptr<WorkItem>(new MoveIntoPlaceItem(W(source), W(target), W(backup)));
    }
    lmtest::ScratchDir dir;
};

TEST_F(WorkItemTest, MoveIntoPlaceKeepsTheOldFileAndUndoesWhateverWasDone)
{
    WriteFileBytes(dir / "new.txt", "new");
    WriteFileBytes(dir / "target.txt", "old");
    auto item = Move("new.txt", "target.txt", "backup.txt");
    ASSERT_TRUE(item->Do());
    EXPECT_EQ("new", ReadFileBytes(dir / "target.txt"));
    EXPECT_EQ("old", ReadFileBytes(dir / "backup.txt"));
    item->Undo();
    item->Undo();  // a second undo (recovery after a crash during rollback) changes nothing
    EXPECT_EQ("old", ReadFileBytes(dir / "target.txt"));
    EXPECT_EQ("new", ReadFileBytes(dir / "new.txt"));
    // Undo also deletes the backup once the old file is back in place.
    EXPECT_FALSE(MAGA::IsFileExist(dir / "backup.txt"));

    // Half done: the old file went to backup, the new one never arrived.
    ASSERT_TRUE(MoveFileA((dir / "target.txt").c_str(), (dir / "backup.txt").c_str()));
    // Only the backup exists and the target is missing, so Undo must put the backup back as the
    // target and leave new.txt untouched.
    Move("new.txt", "target.txt", "backup.txt")->Undo();
    EXPECT_EQ("old", ReadFileBytes(dir / "target.txt"));
    EXPECT_EQ("new", ReadFileBytes(dir / "new.txt"));

    // Not begun: nothing moves.
    Move("new.txt", "target.txt", "backup.txt")->Undo();
    EXPECT_EQ("old", ReadFileBytes(dir / "target.txt"));

    // A folder where the file goes is never replaced.
    CreateDirectoryA((dir / "folder").c_str(), nullptr);
    // Do fails when the target is a directory, and the directory is still there afterwards.
    EXPECT_FALSE(Move("new.txt", "folder", "backup.txt")->Do());
    EXPECT_TRUE(MAGA::IsDirExist(dir / "folder"));
}

TEST_F(WorkItemTest, JournalRecordsBeforeActingAndRecoveryUndoesNewestFirst)
{
    WriteFileBytes(dir / "a.new", "a2");
    WriteFileBytes(dir / "a.txt", "a1");
    WriteFileBytes(dir / "b.new", "b2");
    const std::wstring journal = W("journal");
    {
        // The list goes out of scope with neither Commit nor Rollback, leaving a journal with
        // three finished steps.
        WorkItemList list(journal);
        ASSERT_TRUE(list.Begin());
        ASSERT_TRUE(list.Do(std::unique_ptr<WorkItem>(new CreateFolderItem(W("sub")))));
        ASSERT_TRUE(list.Do(Move("a.new", "a.txt", "a.bak")));
        ASSERT_TRUE(list.Do(Move("b.new", "sub\\b.txt", "b.bak")));
        // the installer dies here: no commit, no rollback
    }
    EXPECT_FALSE(WorkItemList(journal).Begin()) << "a journal is never reused";
    // A power cut in the middle of writing the next line.
    HANDLE file = CreateFileW(journal.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD written = 0;
    // Five bytes of a record with no line end; RecoverJournal must still report the 3 whole
    // entries, neither failing on this torn tail nor acting on it.
    WriteFile(file, "move\t", 5, &written, nullptr);
    CloseHandle(file);

    // The 3 counts the folder and both moves; undoing newest first moves sub\b.txt back out before
    // sub, then empty, is removed.
    EXPECT_EQ(3, WorkItemList::RecoverJournal(journal));
    EXPECT_EQ("a1", ReadFileBytes(dir / "a.txt"));
    EXPECT_EQ("a2", ReadFileBytes(dir / "a.new"));
    EXPECT_EQ("b2", ReadFileBytes(dir / "b.new"));
    EXPECT_FALSE(MAGA::IsFileExist(dir / "sub")) << "the folder it made goes once empty";
    EXPECT_EQ(3, WorkItemList::RecoverJournal(journal)) << "recovering twice does no harm";
    EXPECT_EQ("a1", ReadFileBytes(dir / "a.txt"));
    // -1 is returned when there is nothing to recover, here because the journal file does not
    // exist.
    EXPECT_EQ(-1, WorkItemList::RecoverJournal(W("no-such-journal")));
}

TEST_F(WorkItemTest, FinishedJournalsAreLeftAlone)
{
    // One pass commits and one rolls back, each under its own journal name so the second Begin is
    // not refused as a reused journal.
    for (bool commit : {true, false}) {
        WriteFileBytes(dir / "new.txt", "new");
        const std::wstring journal = W(commit ? "committed" : "rolled-back");
        WorkItemList list(journal);
        ASSERT_TRUE(list.Begin());
        ASSERT_TRUE(list.Do(Move("new.txt", "placed.txt", "placed.bak")));
        if (commit) {
            ASSERT_TRUE(list.Commit());
        } else {
            list.Rollback();
        }
        EXPECT_EQ(commit, MAGA::IsFileExist(dir / "placed.txt"));
        // A committed and a rolled-back journal both get -1, the same answer as a missing one.
        EXPECT_EQ(-1, WorkItemList::RecoverJournal(journal));
        EXPECT_EQ(commit, MAGA::IsFileExist(dir / "placed.txt")) << "a finished journal changes nothing";
        // Removes the placed file so both passes start from the same files.
        MAGA::DelFile(dir / "placed.txt", true);
    }
}

}  // namespace
