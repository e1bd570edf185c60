/*
 * Places the client on disk and in the Windows shell. A named mutex decides whether this installer
 * runs alone. The per-user data folder is found under APPDATA, or under the local application data
 * folder when APPDATA is unknown. Shortcuts and URL scheme registrations point at programs
 * resolved by ClientProgram, so both use the same launcher path. Each shortcut is deleted before
 * it is made again, and failed registry writes or shortcut saves are not reported back.
 */
#include "src/base/lmcom.h"

#include <windows.h>
#include <shlobj.h>

#include "pblib/common/cfilelink.h"
#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"
#include "pblib/common/cfileutil.h"
#include "pblib/common/cregutil.h"

namespace LMCom {

const wchar_t kDisplayName[] = L"\x5362\x6469\x62c9";
const wchar_t kLauncherName[] = L"LMLanuch.exe";
const wchar_t kUninstallerName[] = L"LMUninstall.exe";
const wchar_t kInstallerTitle[] = L"\x5362\x6469\x62c9-\x5b89\x88c5";

namespace {

const wchar_t kAppFolderName[] = L"LumoraV8";
const wchar_t kInstallerMutexName[] = L"LMInstaller_Mutex";
const wchar_t kUninstallPrefix[] = L"\x5378\x8f7d";  // "卸载", uninstall

// A program of the client: in the install folder, or next to the running installer without one.
std::wstring ClientProgram(const std::wstring &installFolder, const wchar_t *fileName)
{
    // The install folder is joined with a forward slash; RegisterUrlProtocols turns these into
    // backslashes before it writes the path to the registry.
    if (!installFolder.empty())
        return installFolder + L"/" + fileName;
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path = module;
    // The folder of the running module, truncated at MAX_PATH. Without a backslash the result is
    // empty, which ReplaceShortcut treats as a missing target. Example: "C:\Setup\inst.exe" gives
    // "C:\Setup\LMUninstall.exe".
    size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1) + fileName;
}

std::wstring SpecialFolder(int csidl)
{
    wchar_t folder[MAX_PATH] = {};
    // An empty result makes callers skip that folder instead of writing shortcuts beside the
    // current directory.
    return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder)) ? folder : L"";
}

// Replaces the shortcut at linkPath; none is made when the target is missing.
void ReplaceShortcut(MAGA::CFileLink &link, const std::wstring &linkPath, const std::wstring &target)
{
    MAGA::DelFile(linkPath, true);
    // A link that is still there after the delete is not written over, and neither is one whose
    // target does not exist.
    if (MAGA::IsFileExist(linkPath) || target.empty() || !MAGA::IsFileExist(target))
        return;
    if (link.Create(linkPath) && link.SetTarget(target))
        link.Save();
}

void RegisterScheme(const std::wstring &scheme, const std::wstring &launcher, const std::wstring &command)
{
    // One registry value per row under the scheme's key. The default value names it a URL
    // protocol, the empty "URL Protocol" value marks it as one, and shell\open\command runs the
    // launcher with the URL as %1.
    struct Value {
        std::wstring key, name, data;
    } values[] = {
        {scheme, L"", L"URL:" + scheme + L" Protocol"},
        {scheme, L"URL Protocol", L""},
        {scheme + L"\\DefaultIcon", L"", launcher},
        {scheme + L"\\shell", L"", L""},
        {scheme + L"\\shell\\open", L"", L""},
        {scheme + L"\\shell\\open\\command", L"", command},
    };
    for (const Value &v : values)
        MAGA::SetClassesRegString(v.key, v.name, v.data);  // a failed write does not stop the rest
}

}  // namespace

AppRun CheckAppRun()
{
    // Ownership is requested at creation. GetLastError is read at once, before any other call can
    // overwrite it, to tell a new mutex from an existing one.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, kInstallerMutexName);
    DWORD error = GetLastError();
    if (!mutex) {
        LM_LOG(LOG_ERROR, "CreateMutexW failed : %d", static_cast<int>(error));
        return AppRun::CheckFailed;
    }
    if (error != ERROR_ALREADY_EXISTS)
        return AppRun::Alone;  // held, and owned, until the process ends

    LM_LOG(LOG_WARN, "[LMCom::CheckAppRun] already run");
    // The first installer is found by its window title alone; a hidden window is shown before it
    // is brought forward.
    if (HWND running = FindWindowW(nullptr, kInstallerTitle)) {
        if (!IsWindowVisible(running))
            ShowWindow(running, SW_SHOW);
        SwitchToThisWindow(running, TRUE);
        SetForegroundWindow(running);
    } else {
        LM_LOG(LOG_ERROR, "[LMCom::CheckAppRun] can not find app : %s",
               MAGA::ForLog(kInstallerTitle).c_str());
    }
    // Only this second installer's handle is closed, so the first installer keeps the mutex.
    CloseHandle(mutex);
    return AppRun::AlreadyRunning;
}

bool GetAppDataFolder(std::wstring &folder)
{
    // Whatever its length: a shortened folder would be another one, maybe the user's data.
    std::wstring base(GetEnvironmentVariableW(L"APPDATA", nullptr, 0), L'\0');
    const DWORD length = base.empty() ? 0 : GetEnvironmentVariableW(L"APPDATA", &base[0], static_cast<DWORD>(base.size()));
    // The first call gives the size including the terminating null, and the second gives the
    // characters copied. Example: "C:\Users\a\AppData\Roaming" gives 27, then 26, and the resize
    // drops the null. If the variable grows between the calls, the copy is not smaller than the
    // buffer, and the resize to 0 falls back to the local folder.
    base.resize(length < base.size() ? length : 0);
    if (base.empty())
        base = MAGA::GetLocalAppDataFolder(std::wstring());
    if (base.empty()) {
        folder.clear();
        return false;
    }
    // True as soon as the path is known, even when creating the folder fails; GetWebFolder checks
    // its own creation.
    folder = base + L"\\" + kAppFolderName;
    if (!MAGA::IsDirExist(folder))
        MAGA::CreateDirTree(folder);
    return true;
}

bool GetWebFolder(std::wstring &folder)
{
    if (!GetAppDataFolder(folder))
        return false;
    folder += L"\\Web";
    return MAGA::IsDirExist(folder) || MAGA::CreateDirTree(folder);
}

bool CreateShortcuts(const std::wstring &installFolder)
{
    MAGA::CFileLink desktopLink, programsLink, uninstallLink;
    const std::wstring launcher = ClientProgram(installFolder, kLauncherName);
    // The all-users desktop. The start-menu entries below are still made when no desktop folder is
    // known.
    const std::wstring desktop = SpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
    if (!desktop.empty())
        ReplaceShortcut(desktopLink, desktop + L"\\" + kDisplayName + L".lnk", launcher);

    const std::wstring programs = SpecialFolder(CSIDL_COMMON_PROGRAMS);
    // With no start-menu folder, only the desktop shortcut is made; the result is still true.
    if (programs.empty())
        return true;
    const std::wstring menuFolder = programs + L"\\" + kDisplayName;
    if (!MAGA::IsDirExist(menuFolder))
        MAGA::CreateDirTree(menuFolder);
    ReplaceShortcut(programsLink, menuFolder + L"\\" + kDisplayName + L".lnk", launcher);
    ReplaceShortcut(uninstallLink, menuFolder + L"\\" + kUninstallPrefix + kDisplayName + L".lnk",
                    ClientProgram(installFolder, kUninstallerName));
    return true;
}

bool RegisterUrlProtocols(const std::wstring &installFolder)
{
    std::wstring launcher = ClientProgram(installFolder, kLauncherName);
    // Backslashes, because the icon path and the command are read as Windows paths.
    for (wchar_t &c : launcher)
        if (c == L'/')
            c = L'\\';
    // The launcher is quoted so spaces in the install folder do not split it. The quoted %1 passes
    // the whole URL as one argument.
    const std::wstring command = L"\"" + launcher + L"\" \"%1\"";
    RegisterScheme(L"darividadav", launcher, command);
    RegisterScheme(L"lumora", launcher, command);
    return true;
}

}  // namespace LMCom
