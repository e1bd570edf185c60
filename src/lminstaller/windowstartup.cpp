#include "src/lminstaller/windowstartup.h"

#include <ole2.h>

#include <memory>

#include "pblib/common/clog.h"
#include "pblib/dui/application.h"
#include "src/lminstaller/exitcodes.h"
#include "src/lminstaller/latestversion.h"
#include "src/lminstaller/maindlg.h"
#include "src/lminstaller/toolkitsetup.h"

namespace {

// Relative paths and resources are the executable's, wherever it was started from.
void EnterProgramFolder()
{
    wchar_t folder[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, folder, MAX_PATH);
    if (wchar_t *slash = wcsrchr(folder, L'\\'))
        slash[1] = L'\0';
    SetCurrentDirectoryW(folder);
}

int RunMainWindow(HINSTANCE instance)
{
    DUI::Application app(instance, L"SOUIHOST");
    if (!SetUpInstallerToolkit(app, instance))
        LM_LOG(LOG_ERROR, "[RunInstallerWindow] the window's resources did not all load");
    CMainDlg window;  // claims the machine-wide upgrade mutex

    const LatestVersion latest = _GetVersionInfo();
    window.m_packageUrl = latest.packageUrl;
    window.m_versionName = latest.versionName;
    window.m_versionCode = latest.versionCode;

    const RECT fromLayout = {0, 0, 0, 0};
    HWND hwnd = window.Create(GetActiveWindow(), fromLayout);
    if (!hwnd) {
        LM_LOG(LOG_ERROR, "[RunInstallerWindow] create main window failed");
        return kExitStoppedEarly;
    }
    SendMessageW(hwnd, WM_INITDIALOG, 0, 0);
    window.CenterWindow();
    window.AnimateHostWindow(200, AW_ACTIVATE | AW_CENTER);
    return app.Run();
}  // the window (after its worker), then the application

}  // namespace

int RunInstallerWindow(HINSTANCE instance)
{
    OleInitialize(nullptr);
    EnterProgramFolder();
    const int exitCode = RunMainWindow(instance);
    OleUninitialize();
    return exitCode;
}
