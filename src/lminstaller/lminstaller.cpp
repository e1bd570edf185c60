// Entry point of LMInstaller.exe: crash dumps, the HTTP library, the log and the single-instance
// check, then the installer's window, an unattended installation (/S) or a layout (/layout).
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
#include "src/lminstaller/installpath.h"
#include "src/lminstaller/latestversion.h"
#include "src/lminstaller/layoutmode.h"
#include "src/lminstaller/silentinstall.h"
#include "src/lminstaller/windowstartup.h"

namespace {

// %APPDATA%\LumoraV8\<date>_lm_install.log, or C:\<date>_lm_install.log without that folder.
void OpenLog()
{
    // If GetAppDataFolder gives an empty folder, the log goes to the root of C:.
    std::wstring folder;
    LMCom::GetAppDataFolder(folder);
    MAGA::GlobalLog().Init(folder.empty() ? L"C:\\lm_install.log" : folder + L"\\lm_install.log", LOG_INFO);
}

int RefuseArguments(const LaunchOptions &options)
{
    // This refusal comes before the log copy, the single-instance check and any server query.
    LM_LOG(LOG_ERROR, "[wWinMain] bad command line : %s", MAGA::ForLog(options.problem).c_str());
    ParentConsole console;
    console.WriteLine(L"error: " + options.problem);
    console.WriteLine(kUsage);
    return kExitUsage;
}

// /LOG=: the log's lines also go to that file, for deployment tools that run the installer
// as SYSTEM, whose daily log nobody would find.
bool CopyLogTo(const std::wstring &file)
{
    std::wstring full;
    if (InstallPath::ToFullPath(file, full) && MAGA::GlobalLog().AddCopy(full.c_str()))
        return true;
    LM_LOG(LOG_ERROR, "[wWinMain] log file cannot be written : %s , %d", MAGA::ForLog(file).c_str(),
           static_cast<int>(GetLastError()));
    return false;
}

// A folder of the command line as a full path, or a console line and false.
bool CommandLineFolder(const std::wstring &folder, std::wstring &full)
{
    if (InstallPath::ToFullPath(folder, full))
        return true;
    LM_LOG(LOG_ERROR, "[wWinMain] folder cannot be used : %s", MAGA::ForLog(folder).c_str());
    ParentConsole().WriteLine(L"error: the folder cannot be used: " + folder);
    return false;
}

int RunUnattended(const LaunchOptions &options)
{
    if (options.mode == LaunchOptions::Layout) {
        std::wstring folder;
        // A layout is always written from the server's answer, because the parser refuses /SOURCE=
        // together with /layout. A failed query reaches RunLayout as an empty version, and
        // RunLayout reports it.
        return CommandLineFolder(options.layoutFolder, folder) ? RunLayout(folder, _GetVersionInfo())
                                                               : kExitFolderRefused;
    }
    SilentInstallRequest request;
    // An unusable /SOURCE= folder returns kExitVersionQuery, since no version can be read from it.
    if (!options.sourceFolder.empty() && !CommandLineFolder(options.sourceFolder, request.sourceFolder))
        return kExitVersionQuery;
    // An empty sourceFolder (no /SOURCE=) turns this into a server query.
    const LMAppVersionInfo version = VersionToInstall(request.sourceFolder);
    // installFolder is passed as given, with empty meaning the default folder; it is not made a
    // full path here.
    request.installFolder = options.installFolder;
    request.packageUrl = version.url;
    request.versionName = version.versionName;
    request.versionCode = version.versionCode;
    return RunSilentInstall(request);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    // Runs before anything loads a DLL by name. The crash handler follows at once, so failures
    // during start-up also leave a dump.
    RestrictDllSearchToSystem32();
    SetCrashDumpBaseName(L"LMInstaller.exe");
    InstallCrashDumpHandler();
    // curl and its CA file are set up before any call that may reach the server, including the
    // version query.
    curl_global_init(CURL_GLOBAL_ALL);
    MAGA::SetTrustedCaFile(LMSettings::CaFile());
    // The log opens before parsing, so a refused command line is still logged.
    OpenLog();

    const LaunchOptions options = ParseCommandLine(GetCommandLineW());
    if (options.mode == LaunchOptions::Invalid)
        return RefuseArguments(options);
    const bool unattended = options.mode != LaunchOptions::Window;
    // Only the window can have ignored arguments, because the parser refuses unknown arguments in
    // the other modes. Here they are only logged.
    for (const std::wstring &argument : options.ignored)
        LM_LOG(LOG_WARN, "[wWinMain] unknown argument ignored : %s", MAGA::ForLog(argument).c_str());
    // A log copy that cannot be written ends an unattended run with kExitUsage; the window carries
    // on without the copy.
    if (!options.logFile.empty() && !CopyLogTo(options.logFile) && unattended) {
        ParentConsole().WriteLine(L"error: cannot write the log file " + options.logFile);
        return kExitUsage;
    }
    // The single-instance check comes after parsing, so a bad command line is refused even while
    // another installer runs.
    switch (LMCom::CheckAppRun()) {
    case LMCom::AppRun::AlreadyRunning:
        return unattended ? kExitAlreadyRunning : kExitStoppedEarly;
    case LMCom::AppRun::CheckFailed:
        return unattended ? kExitStartFailed : kExitStoppedEarly;
    case LMCom::AppRun::Alone:
        break;
    }
    // The window receives only the source folder: /LOG= is handled above, and /D= cannot reach
    // window mode.
    return unattended ? RunUnattended(options) : RunInstallerWindow(instance, options.sourceFolder);
}
