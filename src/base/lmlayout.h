// A package written into a folder, to install many PCs from there instead of the network (the
// installer's /layout): the file list, its checksums when the package has them, and every
// cabinet under the package's own relative path, each checked on arrival as the installation
// checks it; "version.json" last. A cabinet already there that passes the checks is kept, so a
// second run fetches only what is missing or damaged. Files are written aside, in the run's
// scratch folder inside the layout, and renamed into place: a reader never sees half of one.
#pragma once

#include <windows.h>

#include <string>

#include "src/base/lmapicall.h"
#include "src/base/lmitemfetch.h"

class LMLayout : private ItemFetchHost {
public:
    enum class Result { Complete, FolderRefused, FileList, Download, WriteFailed, Cancelled };

    // version as the server answered it.
    LMLayout(const std::wstring &folder, const LMAppVersionInfo &version);
    virtual ~LMLayout() = default;

    // Runs on the calling thread. Notifications come on it: US_DOWN_FILELIST, then US_DOWN_ITEM
    // before each entry (percent and file name as the installation reports them), and
    // OnItemPresent for an entry whose cabinet was already in place. The file that failed is
    // in FailedName.
    Result Run();
    // From any thread: the run stops at its next checkpoint, transfers included.
    void Stop() { InterlockedExchange(&m_cancel, 1); }

    virtual void OnLayoutStatus(int state, int percent, const wchar_t *text);
    virtual void OnItemPresent(int percent, const wchar_t *name);

    const std::wstring &FailedName() const { return m_failedName; }

private:
    LMLayout(const LMLayout &) = delete;
    LMLayout &operator=(const LMLayout &) = delete;

    bool FetchCancelled() override { return m_cancel != 0; }
    void OnFetchProgress(const wchar_t *, double, double) override {}

    Result _Prepare(HANDLE &lock);
    void _ForgetOtherVersion();
    Result _FetchList(MAGA::CCabFileList &list, bool &hasChecksums);
    Result _IndexFailure(const wchar_t *name);
    Result _FetchItem(const FileItem &item);
    Result _Finish(bool hasChecksums);
    bool _Place(const std::wstring &scratchFile, const std::wstring &relative);
    std::wstring _Target(const std::wstring &relative) const { return m_folder + L"/" + relative; }

    std::wstring m_folder;   // forward slashes, no final one
    std::wstring m_scratch;  // the run's own folder inside the layout
    LMAppVersionInfo m_version;
    volatile LONG m_cancel;
    std::wstring m_failedName;
};
