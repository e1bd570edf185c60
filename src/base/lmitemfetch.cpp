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

int OnTransferProgress(void *host, double total, double now, const char *fileName, int *abort)
{
    ItemFetchHost *self = static_cast<ItemFetchHost *>(host);
    if (self->FetchCancelled())
        *abort = 1;
    else
        self->OnFetchProgress(fileName, total, now);
    return 0;
}

std::string WithFinalBackslash(std::string folder)
{
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    return folder;
}

// The file of the entry where its cabinet unpacks to.
std::string UnpackedFile(const FileItem &item, const std::string &unpackFolder)
{
    return unpackFolder + "/" + MAGA::GetFileNameFromPath(item.name);
}

enum class UnpackResult { Unpacked, Failed, Cancelled };

// CCabinet refuses folders of 260 characters or more itself.
UnpackResult Unpack(const std::string &cabinet, const std::string &folder, ItemFetchHost *host, const char *who)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (host && host->FetchCancelled())
            return UnpackResult::Cancelled;
        if (CCabinet().ExtractFiles(cabinet.c_str(), WithFinalBackslash(folder).c_str()))
            return UnpackResult::Unpacked;
        LM_LOG(LOG_ERROR, "[%s] decompress file failed : %s -> %s, %d", who, cabinet.c_str(), folder.c_str(),
               static_cast<int>(GetLastError()));
        Sleep(kPauseAfterFailedAttempt);
    }
    return UnpackResult::Failed;
}

// The cabinet where the plan says it lies: downloaded, or found in the layout.
bool FetchCabinet(const ItemPlan &plan, ItemFetchHost &host, const char *who)
{
    if (!plan.url.empty())
        return DownloadPackageFile(plan.url, plan.cabinet, &host, false, who) == 1;
    if (MAGA::IsFileExist(plan.cabinet) && !MAGA::IsDirExist(plan.cabinet))
        return true;
    LM_LOG(LOG_ERROR, "[%s] layout file missing : %s , %d", who, plan.cabinet.c_str(), static_cast<int>(GetLastError()));
    return false;
}

}  // namespace

int DownloadPackageFile(const std::string &url, const std::string &path, ItemFetchHost *host, bool optional,
                        const char *who)
{
    MAGA::CHttpDownFile download;
    if (host) {
        download.SetUserData(host);
        download.SetProgressCallback(&OnTransferProgress);
        download.SetTimeout(kItemTransferSeconds);
    }
    download._Init(url.c_str(), path.c_str());
    if (download.StartDown() && download.GetHttpCode() == 200)
        return 1;
    if (optional && download.GetResult() == 0 && download.GetHttpCode() == 404)
        return -1;
    LM_LOG(LOG_ERROR, "[%s] down file failed : %d, %d (%s -> %s)", who, download.GetResult(), download.GetHttpCode(),
           url.c_str(), path.c_str());
    return 0;
}

FetchResult FetchItem(const FileItem &item, const ItemPlan &plan, ItemFetchHost &host, const char *who)
{
    const std::string unpacked = UnpackedFile(item, plan.unpackFolder);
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

bool VerifyItemFile(const FileItem &item, const std::string &file, const char *who)
{
    const std::wstring path = MAGA::MultiByteToWide(file, CP_ACP);
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        LM_LOG(LOG_ERROR, "[%s] unpacked file missing : %s , %d", who, file.c_str(), static_cast<int>(GetLastError()));
        return false;
    }
    const ULONGLONG size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (size != static_cast<ULONGLONG>(item.size)) {
        LM_LOG(LOG_ERROR, "[%s] size mismatch : %s , %llu instead of %d", who, item.name.c_str(), size, item.size);
        return false;
    }
    if (!item.sha256.empty() && MAGA::Sha256OfFile(path) != item.sha256) {
        LM_LOG(LOG_ERROR, "[%s] sha256 mismatch : %s", who, item.name.c_str());
        return false;
    }
    return true;
}

bool CabinetHoldsItem(const FileItem &item, const std::string &cabinet, const std::string &scratchFolder,
                      const char *who)
{
    const std::string unpacked = UnpackedFile(item, scratchFolder);
    MAGA::DelFile(unpacked, true);
    const bool holds = CCabinet().ExtractFiles(cabinet.c_str(), WithFinalBackslash(scratchFolder).c_str()) &&
                       VerifyItemFile(item, unpacked, who);
    if (!holds)
        LM_LOG(LOG_WARN, "[%s] cabinet does not hold %s : %s", who, item.name.c_str(), cabinet.c_str());
    MAGA::DelFile(unpacked, true);
    return holds;
}
