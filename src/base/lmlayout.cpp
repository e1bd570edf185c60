#include "src/base/lmlayout.h"

#include "pblib/common/cencode.h"
#include "pblib/common/cfileutil.h"
#include "pblib/common/cfoldersecurity.h"
#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"
#include "src/base/lmlayoutversion.h"
#include "src/base/lmupgrade.h"

namespace {

const char kWho[] = "LMLayout::Run";
// Held open without sharing for the whole run: a second writer, on this PC or another one
// writing to the same share, stops instead of deleting the first one's scratch folder.
const wchar_t kLockFile[] = L".layout.lock";
const wchar_t kScratchPrefix[] = L".layout-";
const size_t kScratchRandomBytes = 16;
const wchar_t kFileList[] = L"filelist.lst";
const wchar_t kChecksums[] = L"filelist.sha256";

std::string Utf8(const std::wstring &text) { return MAGA::WideToMultiByte(text, CP_UTF8); }

// The file moved over whatever has its name, its bytes on disk before its name is.
bool MoveIntoLayout(const std::wstring &from, const std::wstring &to)
{
    const std::wstring source = MAGA::Win32Path(from);
    HANDLE file = CreateFileW(source.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool flushed = FlushFileBuffers(file) != FALSE;
    CloseHandle(file);
    return flushed && MoveFileExW(source.c_str(), MAGA::Win32Path(to).c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

}  // namespace

LMLayout::LMLayout(const std::wstring &folder, const LMAppVersionInfo &version)
    : m_folder(folder), m_version(version), m_cancel(0)
{
    MAGA::ToForwardSlash(m_folder);
    MAGA::RemoveLastSlash(m_folder);
}

void LMLayout::OnLayoutStatus(int, int, const wchar_t *) {}
void LMLayout::OnItemPresent(int, const wchar_t *) {}

LMLayout::Result LMLayout::Run()
{
    HANDLE lock = INVALID_HANDLE_VALUE;
    Result result = _Prepare(lock);
    if (result == Result::Complete) {
        _ForgetOtherVersion();
        MAGA::CCabFileList list;
        bool hasChecksums = false;
        result = _FetchList(list, hasChecksums);
        const unsigned count = static_cast<unsigned>(list.items.size());
        for (unsigned i = 0; i < count && result == Result::Complete; ++i) {
            const FileItem &item = list.items[i];
            if (m_cancel) {
                result = Result::Cancelled;
                break;
            }
            const std::wstring shortName = MAGA::GetFileNameFromPath(item.name);
            const int percent = static_cast<int>(5 + (75 * i) / count);
            const std::wstring cabinet = _Target(item.name + L".cab");
            if (MAGA::IsFileExist(cabinet) && CabinetHoldsItem(item, cabinet, m_scratch + L"/check", kWho)) {
                LM_LOG(LOG_INFO, "[%s] already in the layout : %s", kWho, MAGA::ForLog(item.name).c_str());
                OnItemPresent(percent, shortName.c_str());
                continue;
            }
            OnLayoutStatus(US_DOWN_ITEM, percent, shortName.c_str());
            result = _FetchItem(item);
            if (result != Result::Complete && result != Result::Cancelled)
                m_failedName = shortName;
        }
        if (result == Result::Complete)
            result = _Finish(hasChecksums);
    }
    if (!m_scratch.empty())
        MAGA::DelFolder(m_scratch, false, true);
    if (lock != INVALID_HANDLE_VALUE)
        CloseHandle(lock);
    LM_LOG(result == Result::Complete ? LOG_INFO : LOG_ERROR, "[%s] layout %s : %s", kWho,
           result == Result::Complete ? "complete" : "not complete", MAGA::ForLog(m_folder).c_str());
    return result;
}

// The layout folder (made if missing: only administrators may change what PCs will install
// as administrator), its lock, and a fresh scratch folder; what an interrupted run left goes.
LMLayout::Result LMLayout::_Prepare(HANDLE &lock)
{
    LM_LOG(LOG_INFO, "[%s] layout folder : %s , version : %s", kWho, MAGA::ForLog(m_folder).c_str(),
           MAGA::ForLog(MAGA::MultiByteToWide(m_version.versionName, CP_UTF8)).c_str());
    if (!MAGA::IsDirExist(m_folder) && !MAGA::CreateProtectedDirTree(m_folder)) {
        LM_LOG(LOG_ERROR, "[%s] layout folder cannot be created : %s , %d", kWho, MAGA::ForLog(m_folder).c_str(),
               static_cast<int>(GetLastError()));
        return Result::FolderRefused;
    }
    lock = CreateFileW(MAGA::Win32Path(_Target(kLockFile)).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (lock == INVALID_HANDLE_VALUE) {
        LM_LOG(LOG_ERROR, "[%s] layout folder is in use or cannot be written : %s , %d", kWho,
               MAGA::ForLog(m_folder).c_str(), static_cast<int>(GetLastError()));
        return Result::FolderRefused;
    }
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(MAGA::Win32Path(_Target(std::wstring(kScratchPrefix) + L"*")).c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do
            MAGA::DelFolder(_Target(entry.cFileName), false, true);
        while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    const std::string random = MAGA::RandomHex(kScratchRandomBytes);
    const std::wstring scratch = _Target(kScratchPrefix + MAGA::MultiByteToWide(random, CP_ACP));
    if (random.empty() || !MAGA::CreateProtectedDir(scratch) || !MAGA::CreateDirTree(scratch + L"/check")) {
        LM_LOG(LOG_ERROR, "[%s] scratch folder cannot be created : %s , %d", kWho, MAGA::ForLog(scratch).c_str(),
               static_cast<int>(GetLastError()));
        return Result::FolderRefused;
    }
    m_scratch = scratch;
    return Result::Complete;
}

// A layout of another version stops being one until this run completes it: installations
// from it meanwhile fail on the missing version.json instead of mixing two versions.
void LMLayout::_ForgetOtherVersion()
{
    const std::wstring path = _Target(kLayoutVersionFile);
    LMAppVersionInfo previous;
    if (!MAGA::IsFileExist(path) || (ReadLayoutVersion(path, previous) && IsSameVersion(previous, m_version)))
        return;
    LM_LOG(LOG_WARN, "[%s] layout of another version, updated : %s -> %s", kWho, previous.versionName.c_str(),
           m_version.versionName.c_str());
    MAGA::DelFile(path, true);
}

// An index file that did not come: a cancel ended it, or its download failed.
LMLayout::Result LMLayout::_IndexFailure(const wchar_t *name)
{
    if (m_cancel)
        return Result::Cancelled;
    m_failedName = name;
    return Result::Download;
}

LMLayout::Result LMLayout::_FetchList(MAGA::CCabFileList &list, bool &hasChecksums)
{
    OnLayoutStatus(US_DOWN_FILELIST, 5, nullptr);
    const std::wstring listPath = m_scratch + L"/" + kFileList;
    if (DownloadPackageFile(m_version.url + "/" + Utf8(kFileList), listPath, false, *this, kWho) != 1)
        return _IndexFailure(kFileList);
    if (!list.ParseFileList(listPath, m_version.url.c_str()))
        return Result::FileList;
    const std::wstring checksumPath = m_scratch + L"/" + kChecksums;
    switch (DownloadPackageFile(m_version.url + "/" + Utf8(kChecksums), checksumPath, true, *this, kWho)) {
    case 0:
        return _IndexFailure(kChecksums);
    case -1:
        LM_LOG(LOG_WARN, "[%s] no filelist.sha256, files are checked by size only", kWho);
        hasChecksums = false;
        return Result::Complete;
    default:
        hasChecksums = true;
        return list.ParseChecksums(checksumPath) ? Result::Complete : Result::FileList;
    }
}

// The cabinet downloaded into scratch, checked there, and moved to its place in the layout.
LMLayout::Result LMLayout::_FetchItem(const FileItem &item)
{
    ItemPlan plan;
    plan.url = item.url + ".cab";
    plan.utf8Url = item.utf8Url.empty() ? std::string() : item.utf8Url + ".cab";
    plan.cabinet = m_scratch + L"/files/" + item.name + L".cab";
    plan.unpackFolder = MAGA::GetParentFolder(plan.cabinet);
    LM_LOG(LOG_INFO, "[%s] down : %s", kWho, plan.url.c_str());
    if (!MAGA::CreateDirTree(plan.unpackFolder)) {
        LM_LOG(LOG_ERROR, "[%s] create dir failed : %s , %d", kWho, MAGA::ForLog(plan.unpackFolder).c_str(),
               static_cast<int>(GetLastError()));
        return Result::WriteFailed;
    }
    switch (FetchItem(item, plan, *this, kWho)) {
    case FetchResult::Cancelled: return Result::Cancelled;
    case FetchResult::Failed: return Result::Download;
    case FetchResult::Fetched: break;
    }
    MAGA::DelFile(plan.unpackFolder + L"/" + MAGA::GetFileNameFromPath(item.name), true);
    return _Place(plan.cabinet, item.name + L".cab") ? Result::Complete : Result::WriteFailed;
}

// The list, its checksums (or none, when the package has none: old ones would fail every
// cabinet) and, last, version.json, which makes the layout whole.
LMLayout::Result LMLayout::_Finish(bool hasChecksums)
{
    if (!hasChecksums)
        MAGA::DelFile(_Target(kChecksums), true);
    const std::wstring versionPath = m_scratch + L"/" + kLayoutVersionFile;
    const bool placed = (!hasChecksums || _Place(m_scratch + L"/" + kChecksums, kChecksums)) &&
                        _Place(m_scratch + L"/" + kFileList, kFileList) && WriteLayoutVersion(versionPath, m_version) &&
                        _Place(versionPath, kLayoutVersionFile);
    if (!placed)
        LM_LOG(LOG_ERROR, "[%s] layout files cannot be written : %s , %d", kWho, MAGA::ForLog(m_folder).c_str(),
               static_cast<int>(GetLastError()));
    return placed ? Result::Complete : Result::WriteFailed;
}

// A file of the scratch folder to its place in the layout, never through a link someone put
// there: the writer runs as administrator, the layout may be on a share others can write.
bool LMLayout::_Place(const std::wstring &scratchFile, const std::wstring &relative)
{
    const std::wstring target = _Target(relative);
    const std::wstring link = MAGA::FindReparsePoint(m_folder, target);
    if (!link.empty()) {
        LM_LOG(LOG_ERROR, "[%s] reparse point in the way, refused : %s", kWho, MAGA::ForLog(link).c_str());
        return false;
    }
    if (!MAGA::CreateDirTree(MAGA::GetParentFolder(target)) || !MoveIntoLayout(scratchFile, target)) {
        LM_LOG(LOG_ERROR, "[%s] cannot be put in place : %s , %d", kWho, MAGA::ForLog(target).c_str(),
               static_cast<int>(GetLastError()));
        return false;
    }
    return true;
}
