#include "src/base/lmitemfetch.h"

#include <windows.h>

#include "pblib/common/ccabinet.h"
#include "pblib/common/cencode.h"
#include "pblib/common/cfileutil.h"
#include "pblib/common/chttpdownfile.h"
#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"

namespace {

const int kAttempts = 3;
const DWORD kPauseAfterFailedAttempt = 300;
const int kItemTransferSeconds = 1800;

int OnTransferProgress(void *host, double total, double now, const wchar_t *fileName, int *abort)
{
    ItemFetchHost *self = static_cast<ItemFetchHost *>(host);
    if (self->FetchCancelled())
        *abort = 1;
    else if (total > 0)  // nothing to show until the answer says how much is coming
        self->OnFetchProgress(fileName, total, now);
    return 0;
}

// The file of the entry where its cabinet unpacks to.
std::wstring UnpackedFile(const FileItem &item, const std::wstring &unpackFolder)
{
    return unpackFolder + L"/" + MAGA::GetFileNameFromPath(item.name);
}

enum class UnpackResult { Unpacked, Failed, Cancelled };

UnpackResult Unpack(const std::wstring &cabinet, const std::wstring &folder, ItemFetchHost *host, const char *who)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (host && host->FetchCancelled())
            return UnpackResult::Cancelled;
        if (CCabinet().ExtractFiles(cabinet, folder))
            return UnpackResult::Unpacked;
        LM_LOG(LOG_ERROR, "[%s] decompress file failed : %s -> %s, %d", who, MAGA::ForLog(cabinet).c_str(),
               MAGA::ForLog(folder).c_str(), static_cast<int>(GetLastError()));
        Sleep(kPauseAfterFailedAttempt);
    }
    return UnpackResult::Failed;
}

// The cabinet downloaded by the name's code page 936 form, and after a 404 for a name outside
// ASCII by its UTF-8 form.
bool DownloadCabinet(const ItemPlan &plan, ItemFetchHost &host, const char *who)
{
    const bool secondForm = !plan.utf8Url.empty();
    const int got = DownloadPackageFile(plan.url, plan.cabinet, &host, secondForm, who);
    if (got != -1) {
        if (got == 1 && secondForm)
            LM_LOG(LOG_INFO, "[%s] found under its code page 936 name : %s", who, plan.url.c_str());
        return got == 1;
    }
    if (DownloadPackageFile(plan.utf8Url, plan.cabinet, &host, false, who) != 1)
        return false;
    LM_LOG(LOG_WARN, "[%s] found under its UTF-8 name : %s", who, plan.utf8Url.c_str());
    return true;
}

// The cabinet where the plan says it lies: downloaded, or found in the layout.
bool FetchCabinet(const ItemPlan &plan, ItemFetchHost &host, const char *who)
{
    if (!plan.url.empty())
        return DownloadCabinet(plan, host, who);
    if (MAGA::IsFileExist(plan.cabinet) && !MAGA::IsDirExist(plan.cabinet))
        return true;
    LM_LOG(LOG_ERROR, "[%s] layout file missing : %s , %d", who, MAGA::ForLog(plan.cabinet).c_str(),
           static_cast<int>(GetLastError()));
    return false;
}

}  // namespace

int DownloadPackageFile(const std::string &url, const std::wstring &path, ItemFetchHost *host, bool optional,
                        const char *who)
{
    MAGA::CHttpDownFile download;
    if (host) {
        download.SetUserData(host);
        download.SetProgressCallback(&OnTransferProgress);
        download.SetTimeout(kItemTransferSeconds);
    }
    download._Init(url.c_str(), path);
    if (download.StartDown() && download.GetHttpCode() == 200)
        return 1;
    if (optional && download.GetResult() == 0 && download.GetHttpCode() == 404)
        return -1;
    LM_LOG(LOG_ERROR, "[%s] down file failed : %d, %d (%s -> %s)", who, download.GetResult(), download.GetHttpCode(),
           url.c_str(), MAGA::ForLog(path).c_str());
    return 0;
}

FetchResult FetchItem(const FileItem &item, const ItemPlan &plan, ItemFetchHost &host, const char *who)
{
    const std::wstring unpacked = UnpackedFile(item, plan.unpackFolder);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (host.FetchCancelled())
            return FetchResult::Cancelled;
        if (!FetchCabinet(plan, host, who)) {
            Sleep(kPauseAfterFailedAttempt);
            continue;
        }
        switch (Unpack(plan.cabinet, plan.unpackFolder, &host, who)) {
        case UnpackResult::Cancelled: return FetchResult::Cancelled;
        case UnpackResult::Failed: return FetchResult::Failed;
        case UnpackResult::Unpacked: break;
        }
        if (VerifyItemFile(item, unpacked, who))
            return FetchResult::Fetched;
        MAGA::DelFile(unpacked, true);
        Sleep(kPauseAfterFailedAttempt);
    }
    return FetchResult::Failed;
}

bool VerifyItemFile(const FileItem &item, const std::wstring &file, const char *who)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(MAGA::Win32Path(file).c_str(), GetFileExInfoStandard, &data)) {
        LM_LOG(LOG_ERROR, "[%s] unpacked file missing : %s , %d", who, MAGA::ForLog(file).c_str(),
               static_cast<int>(GetLastError()));
        return false;
    }
    const std::string name = MAGA::ForLog(item.name);
    const ULONGLONG size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (size != static_cast<ULONGLONG>(item.size)) {
        LM_LOG(LOG_ERROR, "[%s] size mismatch : %s , %llu instead of %d", who, name.c_str(), size, item.size);
        return false;
    }
    if (!item.sha256.empty() && MAGA::Sha256OfFile(file) != item.sha256) {
        LM_LOG(LOG_ERROR, "[%s] sha256 mismatch : %s", who, name.c_str());
        return false;
    }
    return true;
}

bool CabinetHoldsItem(const FileItem &item, const std::wstring &cabinet, const std::wstring &scratchFolder,
                      const char *who)
{
    const std::wstring unpacked = UnpackedFile(item, scratchFolder);
    MAGA::DelFile(unpacked, true);
    const bool holds = CCabinet().ExtractFiles(cabinet, scratchFolder) && VerifyItemFile(item, unpacked, who);
    if (!holds)
        LM_LOG(LOG_WARN, "[%s] cabinet does not hold %s : %s", who, MAGA::ForLog(item.name).c_str(),
               MAGA::ForLog(cabinet).c_str());
    MAGA::DelFile(unpacked, true);
    return holds;
}
