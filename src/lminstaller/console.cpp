/*
 * ParentConsole picks its output once, when it is built: the standard output handle if one exists
 * (redirected to a file or pipe), otherwise the parent's console, attached and opened as CONOUT$.
 * WriteLine then sends UTF-16 to a console and ANSI code-page bytes to anything else.
 * ConsoleStopScope keeps one ConsoleStoppable in a lock-guarded global while it lives and
 * registers OnConsoleControl, which the system calls on a thread of its own. The handler holds the
 * shared lock while it stops and waits, so the scope's destructor blocks in SetRunning until that
 * call ends, and the run is never used after it goes away.
 */
#include "src/lminstaller/console.h"

#include "pblib/common/cstrutil.h"

ParentConsole::ParentConsole() : m_output(GetStdHandle(STD_OUTPUT_HANDLE)), m_isConsole(false)
{
    // A redirected output arrives as a handle already; only a plain console must be attached.
    if (!m_output || m_output == INVALID_HANDLE_VALUE) {
        if (AttachConsole(ATTACH_PARENT_PROCESS))
            m_output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    }
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so a file or pipe leaves m_isConsole false
    // and takes the byte path in WriteLine.
    m_isConsole = m_output && m_output != INVALID_HANDLE_VALUE && GetConsoleMode(m_output, &mode);
}

void ParentConsole::WriteLine(const std::wstring &line)
{
    // With no parent console and no redirection, lines are dropped without error.
    if (!m_output || m_output == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    if (m_isConsole) {
        const std::wstring text = line + L"\r\n";
        WriteConsoleW(m_output, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr);
    } else {
        const std::string text = MAGA::WideToMultiByte(line + L"\r\n", CP_ACP);
        WriteFile(m_output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

void ParentConsole::WriteProgress(int percent, const std::wstring &text)
{
    // %3d pads to three columns: 5 gives "[  5%] " and 100 gives "[100%] ".
    WriteLine(MAGA::FormatWStr(L"[%3d%%] ", percent) + text);
}

namespace {

ConsoleStoppable *g_running = nullptr;
SRWLOCK g_runningLock = SRWLOCK_INIT;
// How long a close, logoff or shutdown event waits for the run to finish cleaning up.
const DWORD kCleanUpOnClose = 4000;

void SetRunning(ConsoleStoppable *run)
{
    AcquireSRWLockExclusive(&g_runningLock);
    g_running = run;
    ReleaseSRWLockExclusive(&g_runningLock);
}

}  // namespace

ConsoleStopScope::ConsoleStopScope(ConsoleStoppable &run)
{
    SetRunning(&run);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

ConsoleStopScope::~ConsoleStopScope()
{
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    SetRunning(nullptr);
}

BOOL WINAPI OnConsoleControl(DWORD event)
{
    AcquireSRWLockShared(&g_runningLock);
    ConsoleStoppable *run = g_running;
    if (run) {
        run->StopFromConsole();
        // Ctrl+C and Ctrl+Break only ask for the stop and return. For these three events the
        // handler must wait, because Windows ends the process once it returns.
        if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
            run->WaitAfterStop(kCleanUpOnClose);
    }
    ReleaseSRWLockShared(&g_runningLock);
    // FALSE when no run is registered passes the event to the next handler, so the default
    // behaviour applies.
    return run ? TRUE : FALSE;
}
