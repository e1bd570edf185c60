// Entry point of LMInstaller.exe: crash dumps, the HTTP library, the log and the single-instance
// check, then either the installer's window or, with /S, an unattended installation.
#include <windows.h>

#include <curl/curl.h>

#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"
#include "pblib/common/ctransfer.h"
#include "src/base/lmcom.h"
#include "src/base/lmsettings.h"
#include "src/lminstaller/commandline.h"
#include "src/lminstaller/console.h"
#include "src/lminstaller/crashdump.h"
#include "src/lminstaller/dllsearch.h"
#include "src/lminstaller/exitcodes.h"
#include "src/lminstaller/latestversion.h"
#include "src/lminstaller/silentinstall.h"
#include "src/lminstaller/windowstartup.h"

namespace {

// %APPDATA%\LumoraV8\<date>_lm_install.log, or C:\<date>_lm_install.log without that folder.
void OpenLog()
{
    std::wstring folder;
    LMCom::GetAppDataFolder(folder);
    const std::string path = folder.empty() ? std::string("C:\\lm_install.log")
                                            : MAGA::WideToMultiByte(folder + L"\\lm_install.log", CP_ACP);
    MAGA::GlobalLog().Init(path.c_str(), LOG_INFO);
}

int RefuseArguments(const LaunchOptions &options)
{
    LM_LOG(LOG_ERROR, "[wWinMain] bad command line : %s", MAGA::WideToMultiByte(options.problem, CP_ACP).c_str());
    ParentConsole console;
    console.WriteLine(L"error: " + options.problem);
    console.WriteLine(kUsage);
    return kExitUsage;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    RestrictDllSearchToSystem32();
    SetCrashDumpBaseName(L"LMInstaller.exe");
    InstallCrashDumpHandler();
    curl_global_init(CURL_GLOBAL_ALL);
    MAGA::SetTrustedCaFile(LMSettings::CaFile());
    OpenLog();

    const LaunchOptions options = ParseCommandLine(GetCommandLineW());
    if (options.mode == LaunchOptions::Invalid)
        return RefuseArguments(options);
    const bool silent = options.mode == LaunchOptions::Silent;
    switch (LMCom::CheckAppRun()) {
    case LMCom::AppRun::AlreadyRunning:
        return silent ? kExitAlreadyRunning : kExitStoppedEarly;
    case LMCom::AppRun::CheckFailed:
        return silent ? kExitStartFailed : kExitStoppedEarly;
    case LMCom::AppRun::Alone:
        break;
    }
    if (!silent)
        return RunInstallerWindow(instance);

    const LatestVersion latest = _GetVersionInfo();
    SilentInstallRequest request;
    request.installFolder = options.installFolder;
    request.packageUrl = latest.packageUrl;
    request.versionName = latest.versionName;
    request.versionCode = latest.versionCode;
    return RunSilentInstall(request);
}
