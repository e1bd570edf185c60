// Exit codes of LMInstaller.exe. With the window: 1 when it closes, 0 when another installer
// runs. Unattended (/S): one code per outcome, for deployment scripts (listed in the README).
#pragma once

enum ExitCode {
    kExitStoppedEarly = 0,   // window mode: another installer runs, or the check failed
    kExitWindowClosed = 1,   // window mode: the window was closed
    kExitInstalled = 0,      // /S: the client is installed
    kExitUsage = 2,          // /S: unknown or malformed arguments; nothing was installed
    kExitAlreadyRunning = 3, // /S: another installer or updater runs on this machine
    kExitVersionQuery = 4,   // /S: the server did not say which version to install
    kExitFolderRefused = 5,  // /S: the install folder cannot be used or created
    kExitFileList = 6,       // /S: the package's file list cannot be used
    kExitDownload = 7,       // /S: a download or unpacking failed
    kExitMove = 8,           // /S: putting the files in place failed
    kExitCancelled = 9,      // /S: cancelled (Ctrl+C, console closed)
    kExitStartFailed = 10,   // /S: the installation could not be started
};
