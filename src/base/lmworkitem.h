// One change to the install folder that can be taken back, and its line in the install
// journal. Undo is right whether Do ran wholly, partly or not at all, and may run twice: after
// a crash the journal says only that the step was about to be taken.
#pragma once

#include <memory>
#include <string>

class WorkItem {
public:
    virtual ~WorkItem() = default;
    // False with the reason in GetLastError(); what was half done, Undo takes back.
    virtual bool Do() = 0;
    virtual void Undo() = 0;
    virtual std::wstring Record() const = 0;  // one journal line, without its end
    // The item a journal line describes; null for a line that is none.
    static std::unique_ptr<WorkItem> FromRecord(const std::wstring &record);
};

// A folder that does not exist yet; Undo removes it again once it is empty.
class CreateFolderItem : public WorkItem {
public:
    explicit CreateFolderItem(std::wstring folder) : m_folder(std::move(folder)) {}
    bool Do() override;
    void Undo() override;
    std::wstring Record() const override;

private:
    std::wstring m_folder;
};

// A new file put in the place of target. A file already there is renamed to backup first (on
// the same volume: nothing is copied, nothing can run short of space); Undo moves the new file
// back to source and the backup back to target, byte for byte.
class MoveIntoPlaceItem : public WorkItem {
public:
    MoveIntoPlaceItem(std::wstring source, std::wstring target, std::wstring backup)
        : m_source(std::move(source)), m_target(std::move(target)), m_backup(std::move(backup)) {}
    bool Do() override;
    void Undo() override;
    std::wstring Record() const override;

private:
    std::wstring m_source, m_target, m_backup;
};
