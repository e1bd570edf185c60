#include "src/lminstaller/windowstartup.h"

#include <ole2.h>

#include <memory>

#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"
#include "pblib/dui/application.h"
#include "src/lminstaller/exitcodes.h"
#include "src/lminstaller/installpath.h"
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

// layoutUsable false: a layout was named that cannot be used.
int RunMainWindow(HINSTANCE instance, const std::wstring &layoutFolder, bool layoutUsable)
{
    DUI::Application app(instance, L"SOUIHOST");
    if (!SetUpInstallerToolkit(app, instance))
        LM_LOG(LOG_ERROR, "[RunInstallerWindow] the window's resources did not all load");
    CMainDlg window;  // claims the machine-wide upgrade mutex

    // A layout holds its version and is read at once; one that cannot be used shows as a
    // failed version query does. The server is asked once the window shows.
    const bool askServer = layoutUsable && layoutFolder.empty();
    if (!askServer) {
        const LMAppVersionInfo version = layoutUsable ? _GetLayoutVersionInfo(layoutFolder) : LMAppVersionInfo();
        window.m_packageUrl = version.url;
        window.m_versionName = version.versionName;
        window.m_versionCode = version.versionCode;
        window.m_sourceFolder = layoutFolder;
    }

    const RECT fromLayout = {0, 0, 0, 0};
    HWND hwnd = window.Create(GetActiveWindow(), fromLayout);
    if (!hwnd) {
        LM_LOG(LOG_ERROR, "[RunInstallerWindow] create main window failed");
        return kExitStoppedEarly;
    }
    if (askServer)
        window.StartVersionQuery();
    SendMessageW(hwnd, WM_INITDIALOG, 0, 0);
    window.CenterWindow();
    window.AnimateHostWindow(200, AW_ACTIVATE | AW_CENTER);
    return app.Run();
}  // the window (after its worker), then the application

}  // namespace

int RunInstallerWindow(HINSTANCE instance, const std::wstring &layoutFolder)
{
    OleInitialize(nullptr);
    // A relative layout folder is the starting folder's, before the program's becomes current.
    std::wstring source;
    const bool usable = layoutFolder.empty() || InstallPath::ToFullPath(layoutFolder, source);
    if (!usable)
        LM_LOG(LOG_ERROR, "[RunInstallerWindow] layout folder cannot be used : %s", MAGA::ForLog(layoutFolder).c_str());
    EnterProgramFolder();
    const int exitCode = RunMainWindow(instance, source, usable);
    OleUninitialize();
    return exitCode;
}
