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
class ConsoleEngine : public LMUpgrade {
public:
    explicit ConsoleEngine(ParentConsole &console)
        : m_console(console), m_ended(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~ConsoleEngine() override
    {
        Shutdown();
        CloseHandle(m_ended);
    }

    int OnUpgradeStatus(int state, int percent, const wchar_t *text) override
    {
        const std::wstring name = text ? text : L"";
        switch (state) {
        case US_DOWN_FILELIST: Report(percent, L"downloading the file list"); break;
        case US_DOWN_ITEM: Report(percent, L"downloading " + name); break;
        case US_INSTALL: Report(percent, L"downloads complete, installing"); break;
        case US_COMPLETE: Report(percent, L"installed in " + MAGA::MultiByteToWide(GetInstallFolder(), CP_ACP)); break;
        case US_URL_EMPTY: Report(percent, L"error: no package address"); break;
        case US_PARSE_FILELIST_FAILED: Report(percent, L"error: the file list cannot be used"); break;
        case US_DOWN_FAILED: Report(percent, L"error: download failed: " + name); break;
        case US_INSTALL_FAILED: Report(percent, L"error: the files could not be put in place"); break;
        case US_NO_SPACE: Report(percent, L"error: not enough free space for the package"); break;
        case US_STOPPED: Report(percent, L"stopping"); break;
        case US_CANCELED: Report(percent, L"cancelled"); break;
        default: break;
        }
        if (IsFinalStatus(state)) {
            m_lastState = state;
            SetEvent(m_ended);
        }
        return 1;
    }

    // The exit code of the run, once it has ended and the worker has cleaned up.
    int WaitForExitCode()
    {
        WaitForSingleObject(m_ended, INFINITE);
        WaitForWorker(INFINITE);
        switch (m_lastState) {
        case US_COMPLETE: return kExitInstalled;
        case US_DOWN_FAILED: return kExitDownload;
        case US_INSTALL_FAILED: return kExitMove;
        case US_CANCELED: return kExitCancelled;
        case US_NO_SPACE: return kExitFolderRefused;
        default: return kExitFileList;
        }
    }

private:
    void Report(int percent, const std::wstring &text) { m_console.WriteLine(MAGA::FormatWStr(L"[%3d%%] ", percent) + text); }

    ParentConsole &m_console;
    HANDLE m_ended;
    volatile int m_lastState = -1;
};

// The installation the console handler may cancel; the handler runs on a thread of its own.
ConsoleEngine *g_running = nullptr;
SRWLOCK g_runningLock = SRWLOCK_INIT;

void SetRunning(ConsoleEngine *engine)
{
    AcquireSRWLockExclusive(&g_runningLock);
    g_running = engine;
    ReleaseSRWLockExclusive(&g_runningLock);
}

}  // namespace

// Windows ends the process soon after the handler returns from a close, so a close waits here
// for the worker to stop.
BOOL WINAPI OnConsoleControl(DWORD event)
{
    AcquireSRWLockShared(&g_runningLock);
    ConsoleEngine *engine = g_running;
    if (engine) {
        engine->Stop();
        if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
            engine->WaitForWorker(4000);
    }
    ReleaseSRWLockShared(&g_runningLock);
    return engine ? TRUE : FALSE;
}

int RunSilentInstall(const SilentInstallRequest &request)
{
    ParentConsole console;
    if (request.packageUrl.empty()) {
        console.WriteLine(L"error: the server did not say which version to install");
        return kExitVersionQuery;
    }
    const std::wstring folder = request.installFolder.empty() ? InstallPath::Default()
                                                              : InstallPath::WithProductFolder(request.installFolder);
    ConsoleEngine engine(console);
    if (!engine.IsInitOk()) {
        console.WriteLine(L"error: another installer or updater is running");
        return kExitAlreadyRunning;
    }
    if (!engine.SetInfo(request.packageUrl.c_str(), MAGA::WideToMultiByte(folder, CP_ACP).c_str())) {
        console.WriteLine(L"error: cannot install into " + folder);
        return kExitFolderRefused;
    }
    console.WriteLine(L"Lumora " + MAGA::MultiByteToWide(request.versionName, CP_UTF8) + L": installing into " + folder);
    engine.SetVersion(MAGA::Utf8ToAnsi(request.versionName).c_str(), request.versionCode);
    SetRunning(&engine);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    int code = engine.Start() ? engine.WaitForExitCode() : kExitStartFailed;
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    SetRunning(nullptr);
    LM_LOG(LOG_INFO, "[RunSilentInstall] exit code : %d", code);
    return code;
}
