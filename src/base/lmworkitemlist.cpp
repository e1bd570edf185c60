/*
 * Runs work items as one journaled transaction: Begin creates the journal, Do writes and flushes
 * each item's record before acting, and Rollback or Commit ends the journal with a closing line.
 * RecoverJournal undoes, newest first, the items of a journal that has no closing line.
 */
#include "src/base/lmworkitemlist.h"

#include "pblib/common/cfileutil.h"
#include "pblib/common/cstrutil.h"

namespace {

const wchar_t kCommitted[] = L"committed";
const wchar_t kRolledBack[] = L"rolled back";

}  // namespace

WorkItemList::~WorkItemList()
{
    if (m_journal != INVALID_HANDLE_VALUE)
        CloseHandle(m_journal);
}

bool WorkItemList::Begin()
{
    // CREATE_NEW makes Begin fail when a journal already exists, so an unrecovered journal is
    // never overwritten.
    m_journal = CreateFileW(m_journalPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    return m_journal != INVALID_HANDLE_VALUE;
}

// One line, on disk before the caller goes on: a power cut may cut the last line short, never
// lose a step that was taken.
bool WorkItemList::_Append(const std::wstring &record)
{
    const std::string line = MAGA::WideToMultiByte(record, CP_UTF8) + "\n";
    DWORD written = 0;
    return m_journal != INVALID_HANDLE_VALUE &&
           WriteFile(m_journal, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
           written == line.size() && FlushFileBuffers(m_journal);
}

bool WorkItemList::Do(std::unique_ptr<WorkItem> item)
{
    if (!_Append(item->Record()))
        return false;
    // The item is kept before Do runs, so Rollback also undoes an item whose Do failed partway.
    WorkItem *begun = item.get();
    m_begun.push_back(std::move(item));
    return begun->Do();
}

void WorkItemList::Rollback()
{
    for (auto item = m_begun.rbegin(); item != m_begun.rend(); ++item)
        (*item)->Undo();
    m_begun.clear();
    // If this line fails to reach disk, a later RecoverJournal undoes the items again, which Undo
    // allows.
    _Append(kRolledBack);
}

bool WorkItemList::Commit()
{
    m_begun.clear();
    return _Append(kCommitted);
}

int WorkItemList::RecoverJournal(const std::wstring &journalPath)
{
    std::unique_ptr<char[]> data(MAGA::GetFileData(journalPath, 0, nullptr));
    if (!data)
        return -1;
    std::vector<std::string> lines;
    SpliteStrByChar(lines, true, data.get(), '\n');
    std::vector<std::unique_ptr<WorkItem>> recorded;
    for (const std::string &line : lines) {
        const std::wstring record = MAGA::MultiByteToWide(line, CP_UTF8);
        // A closing line anywhere means the transaction ended, so nothing is undone and -1 is
        // returned.
        if (record == kCommitted || record == kRolledBack)
            return -1;
        // A line a power cut left unfinished was never acted on.
        if (std::unique_ptr<WorkItem> item = WorkItem::FromRecord(record))
            recorded.push_back(std::move(item));
    }
    for (auto item = recorded.rbegin(); item != recorded.rend(); ++item)
        (*item)->Undo();
    return static_cast<int>(recorded.size());
}
