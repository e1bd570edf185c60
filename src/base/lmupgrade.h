// The install engine: from a package folder URL and an install folder, one worker thread
// downloads the file list and every listed cabinet, unpacks them, ends the running client,
// moves the files into place and registers the client with Windows. It reports each stage
// through two virtual notifications, called on the worker thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "pblib/common/ccabfilelist.h"
#include "src/base/lmitemfetch.h"

class WorkItemList;

enum UpgradeStatus {
    US_BEGIN = 0,
    US_URL_EMPTY = 1,
    US_DOWN_FILELIST = 2,
    US_PARSE_FILELIST_FAILED = 4,
    US_DOWN_ITEM = 5,
    US_DOWN_FAILED = 6,
    US_INSTALL = 7,
    US_INSTALL_FAILED = 8,
    US_COMPLETE = 9,
    US_STOPPED = 10,
    US_CANCELED = 11,
    US_NO_SPACE = 12,  // the install volume lacks room for the package; nothing was downloaded
};

// Whether state is the last notification of a run (the worker then only cleans up).
inline bool IsFinalStatus(int state)
{
    return state == US_URL_EMPTY || state == US_PARSE_FILELIST_FAILED || state == US_DOWN_FAILED ||
           state == US_INSTALL_FAILED || state == US_COMPLETE || state == US_CANCELED || state == US_NO_SPACE;
}

class LMUpgrade : private ItemFetchHost {
public:
    LMUpgrade();
    // Shuts the worker down. A subclass that overrides the notifications calls Shutdown in its
    // own destructor, before its part of the object is gone.
    virtual ~LMUpgrade();

    // Called on the worker thread (US_STOPPED on the thread calling Stop). The text and file
    // name live only during the call.
    virtual int OnUpgradeStatus(int state, int percent, const wchar_t *text);
    virtual int OnDownProgress(const wchar_t *fileName, double total, double now);

    // 1 when the install and temp folders are ready; 0 without the machine-wide mutex, with an
    // empty argument, or when a folder cannot be made. installPath gets "/Lumora" appended
    // unless it ends with it.
    int SetInfo(const char *url, const std::wstring &installPath);
    // versionName in UTF-8, as the server sends it.
    void SetVersion(const std::string &versionName, int versionCode);
    // Installs from a layout folder (made by the installer's /layout) instead of the package
    // URL: the list and the cabinets are read from there, checked as downloads are.
    void SetSource(const std::wstring &layoutFolder);
    // Creates the worker (once in the engine's life); 1 when it runs or already ran.
    int Start();
    void Stop();
    // Pauses the worker at its next checkpoint (between steps, or inside a transfer's progress
    // report), never while it holds a lock the caller's thread may need.
    void Suspend();
    void Resume();
    // Waits for the worker to end; true at once when there is none.
    bool WaitForWorker(DWORD milliseconds);
    // Cancels the run, lifts a pause and waits until the worker has ended.
    void Shutdown();

    int IsInitOk() const { return m_initOk; }
    HANDLE GetThread() const { return m_thread; }
    const std::wstring &GetInstallFolder() const { return m_installFolder; }
    const std::wstring &GetStagingFolder() const { return m_tempFolder; }

    volatile LONG m_cancel;  // set by Stop or by the owner; read by the worker at checkpoints

private:
    LMUpgrade(const LMUpgrade &) = delete;
    LMUpgrade &operator=(const LMUpgrade &) = delete;

    enum class MoveResult { Moved, Failed, Cancelled };

    void _Init();
    void _RecoverInterruptedInstallation();
    int _CheckInstallFolder(const std::wstring &installPath);
    bool _ProtectInstallFolder();
    void _RemoveStaleStaging();
    bool _CreateStaging();
    void _EndClientPrograms();
    bool _NoReparsePoint(const char *step, const std::wstring &root, const std::wstring &path);
    static DWORD WINAPI _WorkerThread(void *engine);
    bool FetchCancelled() override { return _Cancelled(); }
    void OnFetchProgress(const wchar_t *fileName, double total, double now) override
    {
        OnDownProgress(fileName, total, now);
    }
    void OnFetchFront(size_t index) override;
    void _Run();
    int _DownFilelistAndParse();
    void _ReportIndexFailure(const wchar_t *name);
    int _CheckFreeSpace();
    int _DownFiles();
    bool _PlanItem(const FileItem &item, ItemPlan &plan);
    int _FetchListFile(const wchar_t *name, const std::wstring &path, bool optional);
    bool _UnpackOthers();
    std::wstring _Staged(const std::wstring &name) const;
    std::vector<std::wstring> _UnpackedOthers(const std::wstring &below) const;
    bool _PlaceFile(WorkItemList &transaction, const std::wstring &source, const std::wstring &relative);
    MoveResult _CopyUpgrade();
    void _End();
    void _ClearTemp();
    // A cancel checkpoint: waits while paused, then tells whether the run is cancelled.
    bool _Cancelled();

    int m_initOk;
    std::string m_url;
    std::wstring m_sourceFolder;  // a layout to install from; empty: the package URL
    std::string m_versionName;    // UTF-8
    int m_versionCode;
    std::wstring m_fileListPath;
    std::wstring m_installFolder;  // forward slashes
    std::wstring m_tempFolder;     // the run's staging folder inside the install folder
    HANDLE m_mutex;
    HANDLE m_thread;
    std::vector<FileItem> m_fileList;
    std::vector<FileItem> m_downloadedList;
    HANDLE m_running;  // manual-reset event: signalled unless paused
};
