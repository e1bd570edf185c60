#include "src/base/lmworkitem.h"

#include <windows.h>

#include <vector>

namespace {

const wchar_t kCreateFolder[] = L"mkdir";
const wchar_t kMoveIntoPlace[] = L"move";
const wchar_t kSeparator = L'\t';  // no Windows path holds a control character

bool Exists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::wstring> Fields(const std::wstring &record)
{
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (size_t tab; (tab = record.find(kSeparator, start)) != std::wstring::npos; start = tab + 1)
        fields.push_back(record.substr(start, tab - start));
    fields.push_back(record.substr(start));
    return fields;
}

}  // namespace

std::unique_ptr<WorkItem> WorkItem::FromRecord(const std::wstring &record)
{
    const std::vector<std::wstring> fields = Fields(record);
    if (fields.size() == 2 && fields[0] == kCreateFolder && !fields[1].empty())
        return std::unique_ptr<WorkItem>(new CreateFolderItem(fields[1]));
    if (fields.size() == 4 && fields[0] == kMoveIntoPlace && !fields[1].empty() && !fields[2].empty() &&
        !fields[3].empty())
        return std::unique_ptr<WorkItem>(new MoveIntoPlaceItem(fields[1], fields[2], fields[3]));
    return nullptr;
}

bool CreateFolderItem::Do() { return CreateDirectoryW(m_folder.c_str(), nullptr) != FALSE; }

void CreateFolderItem::Undo() { RemoveDirectoryW(m_folder.c_str()); }  // fails harmlessly unless empty

std::wstring CreateFolderItem::Record() const { return std::wstring(kCreateFolder) + kSeparator + m_folder; }

bool MoveIntoPlaceItem::Do()
{
    const DWORD attributes = GetFileAttributesW(m_target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // Only a file is replaced: never a folder, never through a link.
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
            SetLastError(ERROR_CANNOT_MAKE);
            return false;
        }
        if (!MoveFileExW(m_target.c_str(), m_backup.c_str(), 0))
            return false;
    }
    return MoveFileExW(m_source.c_str(), m_target.c_str(), 0) != FALSE;
}

void MoveIntoPlaceItem::Undo()
{
    // The new file went in only if it left source; a target beside a present source is the
    // old file, still where it was.
    if (!Exists(m_source) && Exists(m_target))
        MoveFileExW(m_target.c_str(), m_source.c_str(), 0);
    if (Exists(m_backup))
        MoveFileExW(m_backup.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::wstring MoveIntoPlaceItem::Record() const
{
    return std::wstring(kMoveIntoPlace) + kSeparator + m_source + kSeparator + m_target + kSeparator + m_backup;
}
