// The product's per-user folders and its place in the Windows shell: shortcuts and URL
// protocols. The only place where these names and paths are spelled out.
#pragma once

#include <string>

namespace LMCom {

extern const wchar_t kDisplayName[];     // "卢摩拉"
extern const wchar_t kLauncherName[];    // "LMLanuch.exe"
extern const wchar_t kUninstallerName[]; // "LMUninstall.exe"

// The installer's window title; a second installer looks for it to bring the first forward.
extern const wchar_t kInstallerTitle[];  // "卢摩拉-安装"

enum class AppRun { Alone, AlreadyRunning, CheckFailed };
// Claims the per-session installer mutex for the rest of the process. When another installer
// holds it, that installer's window is brought to the front.
AppRun CheckAppRun();

// %APPDATA%\LumoraV8 (the local application data folder without APPDATA), created if missing,
// never shortened; false, folder empty, when neither folder is known.
bool GetAppDataFolder(std::wstring &folder);
// The client's web cache, APPDATA\LumoraV8\Web, created if missing; false if it cannot be.
bool GetWebFolder(std::wstring &folder);

// Desktop and start-menu shortcuts for all users, replacing existing ones; a shortcut whose
// target is missing is not made. Always true.
bool CreateShortcuts(const std::wstring &installFolder);
// The "darividadav" and "lumora" URL schemes, opened by the launcher. Always true.
bool RegisterUrlProtocols(const std::wstring &installFolder);

}  // namespace LMCom
