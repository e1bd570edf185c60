// Work items done in order as one transaction. Each is written to a journal, and the journal
// flushed to disk, before it is done; on a failure or a cancel they are undone newest first. A
// journal that ends neither committed nor rolled back belongs to an installer that died in
// between: RecoverJournal undoes what it recorded.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "src/base/lmworkitem.h"

class WorkItemList {
public:
    explicit WorkItemList(std::wstring journalPath) : m_journalPath(std::move(journalPath)) {}
    ~WorkItemList();

    // Creates the journal; false when it exists already or cannot be written.
    bool Begin();
    // Journals item, then does it. False when either fails; the item still counts as begun,
    // so Rollback takes back whatever it did.
    bool Do(std::unique_ptr<WorkItem> item);
    // Undoes every item begun, newest first, and closes the journal as rolled back.
    void Rollback();
    // Closes the journal as committed: nothing will be undone any more.
    bool Commit();

    // Undoes what an unfinished journal recorded, newest first. The number of items undone;
    // -1 when the journal is missing or was committed or rolled back.
    static int RecoverJournal(const std::wstring &journalPath);

private:
    WorkItemList(const WorkItemList &) = delete;
    WorkItemList &operator=(const WorkItemList &) = delete;
    bool _Append(const std::wstring &record);

    std::wstring m_journalPath;
    HANDLE m_journal = INVALID_HANDLE_VALUE;
    std::vector<std::unique_ptr<WorkItem>> m_begun;
};
