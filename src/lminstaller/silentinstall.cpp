/*
 * Runs an installation without a window. RunSilentInstall checks the request, picks the install
 * folder and drives a ConsoleEngine, an LMUpgrade subclass that turns each status callback into
 * one console progress line. The engine reports through OnUpgradeStatus. A final status records
 * the state and signals a manual-reset event. RunToEnd waits on that event, then on the worker,
 * and maps the recorded state to an exit code. During those waits a ConsoleStopScope lets the
 * console stop the engine through StopFromConsole and WaitAfterStop.
 */
#include "src/lminstaller/silentinstall.h"

#include <windows.h>

#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"
#include "src/base/lmupgrade.h"
#include "src/lminstaller/console.h"
#include "src/lminstaller/exitcodes.h"
#include "src/lminstaller/installpath.h"

namespace {

// The engine reporting to the console instead of a window.
class ConsoleEngine : public LMUpgrade, private ConsoleStoppable {
public:
    // The event is manual-reset and starts unsignalled, so once a final status sets it, every
    // later wait on it returns at once.
    explicit ConsoleEngine(ParentConsole &console)
        : m_console(console), m_ended(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~ConsoleEngine() override
    {
        // Shutdown runs while m_ended is still a valid handle; the handle is closed only
        // afterwards.
        Shutdown();
        CloseHandle(m_ended);
    }

    int OnUpgradeStatus(int state, int percent, const wchar_t *text) override
    {
        // A null text becomes empty, so the concatenations below never read a null pointer.
        const std::wstring name = text ? text : L"";
        switch (state) {
        case US_DOWN_FILELIST: m_console.WriteProgress(percent, L"downloading the file list"); break;
        case US_DOWN_ITEM: m_console.WriteProgress(percent, L"downloading " + name); break;
        case US_INSTALL: m_console.WriteProgress(percent, L"downloads complete, installing"); break;
        case US_COMPLETE:
            m_console.WriteProgress(percent, L"installed in " + GetInstallFolder());
            break;
        case US_URL_EMPTY: m_console.WriteProgress(percent, L"error: no package address"); break;
        case US_PARSE_FILELIST_FAILED: m_console.WriteProgress(percent, L"error: the file list cannot be used"); break;
        case US_DOWN_FAILED: m_console.WriteProgress(percent, L"error: download failed: " + name); break;
        case US_INSTALL_FAILED:
            m_console.WriteProgress(percent, L"error: the files could not be put in place");
            break;
        case US_NO_SPACE: m_console.WriteProgress(percent, L"error: not enough free space for the package"); break;
        case US_STOPPED: m_console.WriteProgress(percent, L"stopping"); break;
        case US_CANCELED: m_console.WriteProgress(percent, L"cancelled"); break;
        // Other states print nothing but still reach the final-status check below.
        default: break;
        }
        // m_lastState is written before SetEvent, so RunToEnd sees the final state once its wait
        // on m_ended returns.
        if (IsFinalStatus(state)) {
            m_lastState = state;
            SetEvent(m_ended);
        }
        return 1;
    }

    // The exit code of the run, once it has ended and the worker has cleaned up.
    int RunToEnd()
    {
        // A failed start returns before the stop scope exists and without waiting on m_ended.
        if (!Start())
            return kExitStartFailed;
        // The console can stop the run only while this scope lives, and it covers both waits
        // below.
        ConsoleStopScope stoppable(*this);
        WaitForSingleObject(m_ended, INFINITE);
        // The event only says that a final status was reported. Waiting for the worker as well
        // lets the engine finish before the exit code is chosen and the destructor runs.
        WaitForWorker(INFINITE);
        switch (m_lastState) {
        case US_COMPLETE: return kExitInstalled;
        case US_DOWN_FAILED: return kExitDownload;
        case US_INSTALL_FAILED: return kExitMove;
        case US_CANCELED: return kExitCancelled;
        case US_NO_SPACE: return kExitFolderRefused;
        // Any other recorded state, or -1 if none was recorded, maps to kExitFileList.
        default: return kExitFileList;
        }
    }

private:
    void StopFromConsole() override { Stop(); }
    void WaitAfterStop(DWORD milliseconds) override { WaitForWorker(milliseconds); }

    ParentConsole &m_console;
    HANDLE m_ended;
    // Stays -1 until a final status arrives. It is written from OnUpgradeStatus and read by
    // RunToEnd after the wait.
    volatile int m_lastState = -1;
};

}  // namespace

int RunSilentInstall(const SilentInstallRequest &request)
{
    ParentConsole console;
    // An empty package URL ends before any engine is made. An empty source folder means the server
    // query gave nothing; otherwise the layout's version.json was unusable.
    if (request.packageUrl.empty()) {
        console.WriteLine(request.sourceFolder.empty()
                              ? L"error: the server did not say which version to install"
                              : L"error: no usable version.json in " + request.sourceFolder);
        return kExitVersionQuery;
    }
    // An empty installFolder takes the default; a given folder goes through
    // InstallPath::WithProductFolder.
    const std::wstring folder = request.installFolder.empty() ? InstallPath::Default()
                                                              : InstallPath::WithProductFolder(request.installFolder);
    ConsoleEngine engine(console);
    // The engine is constructed first so that its init check can detect another running installer,
    // which exits with kExitAlreadyRunning.
    if (!engine.IsInitOk()) {
        console.WriteLine(L"error: another installer or updater is running");
        return kExitAlreadyRunning;
    }
    if (!engine.SetInfo(request.packageUrl.c_str(), folder)) {
        console.WriteLine(L"error: cannot install into " + folder);
        return kExitFolderRefused;
    }
    const std::wstring from = request.sourceFolder.empty() ? std::wstring() : L" from " + request.sourceFolder;
    // versionName is UTF-8 and is widened here for the console line.
    console.WriteLine(L"Lumora " + MAGA::MultiByteToWide(request.versionName, CP_UTF8) + L": installing into " + folder +
                      from);
    // Version and source are set after SetInfo has accepted the folder and before RunToEnd calls
    // Start.
    engine.SetVersion(request.versionName, request.versionCode);
    engine.SetSource(request.sourceFolder);
    const int code = engine.RunToEnd();
    LM_LOG(LOG_INFO, "[RunSilentInstall] exit code : %d", code);
    return code;
}
