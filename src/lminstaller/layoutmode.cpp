/*
 * RunLayout drives one LMLayout run from the console. ConsoleLayout overrides the progress
 * callbacks to print percentage lines, and RunLayout maps each Result to a console line and an
 * exit code. RunToEnd registers the object with the console handler for as long as Run lasts, so
 * Ctrl+C or closing the console calls Stop. The manual-reset m_ended event is signalled once Run
 * returns, which ends the handler's wait on a close as soon as the run is done.
 */
#include "src/lminstaller/layoutmode.h"

#include <windows.h>

#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"
#include "src/base/lmlayout.h"
#include "src/base/lmupgrade.h"
#include "src/lminstaller/console.h"
#include "src/lminstaller/exitcodes.h"

namespace {

// ConsoleStoppable is a private base, so only code inside this class, such as RunToEnd passing
// *this to ConsoleStopScope, can reach the stop calls.
class ConsoleLayout : public LMLayout, private ConsoleStoppable {
public:
    ConsoleLayout(ParentConsole &console, const std::wstring &folder, const LMAppVersionInfo &version)
        : LMLayout(folder, version), m_console(console), m_ended(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~ConsoleLayout() override { CloseHandle(m_ended); }

    void OnLayoutStatus(int state, int percent, const wchar_t *text) override
    {
        // Other states print nothing; a null text on an item still prints the label.
        if (state == US_DOWN_FILELIST)
            m_console.WriteProgress(percent, L"downloading the file list");
        else if (state == US_DOWN_ITEM)
            m_console.WriteProgress(percent, L"downloading " + std::wstring(text ? text : L""));
    }

    void OnItemPresent(int percent, const wchar_t *name) override
    {
        m_console.WriteProgress(percent, L"already in the layout: " + std::wstring(name));
    }

    Result RunToEnd()
    {
        // The scope ends after SetEvent. Its destructor waits out any handler call in progress, so
        // m_ended is still open while the handler waits on it.
        ConsoleStopScope stoppable(*this);
        const Result result = Run();
        SetEvent(m_ended);
        return result;
    }

private:
    void StopFromConsole() override
    {
        m_console.WriteLine(L"stopping");
        Stop();
    }
    void WaitAfterStop(DWORD milliseconds) override { WaitForSingleObject(m_ended, milliseconds); }

    ParentConsole &m_console;
    HANDLE m_ended;
};

}  // namespace

int RunLayout(const std::wstring &folder, const LMAppVersionInfo &version)
{
    ParentConsole console;
    // An empty url is how a failed version query arrives; nothing is downloaded in that case.
    if (version.url.empty()) {
        console.WriteLine(L"error: the server did not say which version to install");
        return kExitVersionQuery;
    }
    console.WriteLine(L"Lumora " + MAGA::MultiByteToWide(version.versionName, CP_UTF8) +
                      L": writing the package into " + folder);
    ConsoleLayout layout(console, folder, version);
    // kExitInstalled is 0, used here for a complete layout.
    int code = kExitInstalled;
    switch (layout.RunToEnd()) {
    case LMLayout::Result::Complete:
        console.WriteProgress(100, L"layout complete in " + folder);
        break;
    case LMLayout::Result::FolderRefused:
        console.WriteProgress(100, L"error: cannot write the layout into " + folder);
        code = kExitFolderRefused;
        break;
    case LMLayout::Result::FileList:
        console.WriteProgress(100, L"error: the file list cannot be used");
        code = kExitFileList;
        break;
    case LMLayout::Result::Download:
        // FailedName tells which item could not be downloaded.
        console.WriteProgress(100, L"error: download failed: " + layout.FailedName());
        code = kExitDownload;
        break;
    case LMLayout::Result::WriteFailed:
        console.WriteProgress(100, L"error: the files could not be put in place");
        code = kExitMove;
        break;
    case LMLayout::Result::Cancelled:
        console.WriteProgress(100, L"cancelled");
        code = kExitCancelled;
        break;
    }
    LM_LOG(LOG_INFO, "[RunLayout] exit code : %d", code);
    return code;
}
