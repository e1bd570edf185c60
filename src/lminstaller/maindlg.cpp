/*
 * Runs the installer window and the install engine it inherits from LMUpgrade. Clicks are routed
 * by control name to handlers, and m_pageState records which page a turn is heading to, so
 * OnTurn3D can settle the tabs when the turn3d control reports its event. The engine's worker
 * thread reports through OnUpgradeStatus and OnDownProgress. These copy their data to the heap and
 * post it as private messages, and the handlers reached from OnMessage take ownership and free it
 * on the user-interface thread. A separate query thread fills m_versionAnswer and posts
 * WM_VERSION_ANSWER, after which the install links can become enabled.
 */
#include "src/lminstaller/maindlg.h"

#include <shellapi.h>
#include <shlobj.h>
#include <string.h>

#include <algorithm>
#include <memory>

#include "pblib/common/cfileutil.h"
#include "pblib/common/chttp.h"
#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"
#include "pblib/dui/application.h"
#include "pblib/dui/button.h"
#include "pblib/dui/progress.h"
#include "pblib/dui/richedit.h"
#include "pblib/dui/tabctrl.h"
#include "pblib/dui/turn3dview.h"
#include "src/base/lmcom.h"
#include "src/lminstaller/desktopshell.h"
#include "src/lminstaller/installpath.h"
#include "src/lminstaller/latestversion.h"

namespace {

// Translation context passed with every message id in _Text.
const wchar_t kContext[] = L"dlg_main";

// The translated line "正在下载%s : %d%%" with the file name and the percent put in. Filled by
// hand: a text from the resources is never used as a printf format.
std::wstring FillDownloadLine(const std::wstring &format, const std::wstring &name, int percent)
{
    // Example: format "a %s: %d%%" with name "x" and percent 42 gives "a x: 42%".
    std::wstring line;
    for (size_t i = 0; i < format.size(); ++i) {
        // A lone '%' as the last character is copied as it is, so the index never reads past the
        // end.
        if (format[i] != L'%' || i + 1 == format.size()) {
            line += format[i];
            continue;
        }
        // The pre-increment consumes the character after '%', so "%%" yields a single '%'.
        const wchar_t kind = format[++i];
        if (kind == L's')
            line += name;
        else if (kind == L'd')
            line += std::to_wstring(percent);
        else
            line += kind;  // "%%" and anything else: the character itself
    }
    return line;
}

// The handler name is joined to the format at compile time, so it must be a string literal;
// _TurnToInstalling logs through "%s" instead because its name arrives at run time.
#define MISSING_CONTROL(handler) LM_LOG(LOG_ERROR, "[CMainDlg::" handler "] can not find control obj")

}  // namespace

// The window's controls come from the layout resource named here.
CMainDlg::CMainDlg() : DUI::HostWindow(L"LAYOUT:XML_MAINWND") {}

CMainDlg::~CMainDlg()
{
    // Closed while the server still keeps the start-up query waiting: end it, not wait for it.
    if (m_versionQuery.joinable()) {
        // Aborting first makes the query thread's pending request return, so the join below does
        // not wait on the server.
        MAGA::AbortRequests();
        // The thread writes m_versionAnswer and calls Handle(), so it must have ended before any
        // member is destroyed.
        m_versionQuery.join();
    }
    // Shutdown runs only after the query thread has ended.
    Shutdown();
}

std::wstring CMainDlg::_Text(const wchar_t *messageId) const
{
    DUI::Application *app = DUI::Application::Current();
    // Without a current Application the id itself is shown as the text.
    return app ? app->Translate(kContext, messageId) : messageId;
}

// ---- engine notifications, on the worker thread ----

int CMainDlg::OnUpgradeStatus(int state, int percent, const wchar_t *text)
{
    // The text is read later on another thread, so it is copied; OnUpgradeStatusMsg frees the copy
    // with delete[] through a unique_ptr.
    wchar_t *copy = nullptr;
    if (text) {
        const size_t length = wcslen(text);
        copy = new wchar_t[length + 2]();
        wcscpy(copy, text);
    }
    // Percent goes in the bits above 16 and state in the low 16, e.g. state 5 and percent 40 give
    // 0x00280005. Each is read back as 16 bits, so only values 0 to 65535 round-trip.
    const WPARAM packed = (static_cast<WPARAM>(percent) << 16) | (static_cast<WPARAM>(state) & 0xFFFF);
    // Without a window a post would land in this thread's own queue, where nobody frees it.
    HWND window = Handle();
    // A failed post never reaches the handler, so the copy is freed here; after a successful post
    // the message owns it.
    if (!window || !PostMessageW(window, WM_UPGRADE_STATUS, packed, reinterpret_cast<LPARAM>(copy)))
        delete[] copy;
    // Returns 1 whether or not the post succeeded.
    return 1;
}

int CMainDlg::OnDownProgress(const wchar_t *fileName, double total, double now)
{
    // Ownership passes through wParam to OnDownProgressMsg, which deletes it; it is deleted here
    // only when the post fails.
    DownProgressInfo *progress = new DownProgressInfo();
    // A null name is reported as an empty name.
    progress->fileName = fileName ? fileName : L"";
    progress->total = total;
    progress->now = now;
    HWND window = Handle();
    if (!window || !PostMessageW(window, WM_DOWN_PROGRESS, reinterpret_cast<WPARAM>(progress), 0))
        delete progress;
    return 1;
}

// ---- window messages and events ----

BOOL CMainDlg::OnInitDialog(HWND, LPARAM)
{
    DUI::CheckBox *agree = FindChildByName2<DUI::CheckBox>(L"ch_page_install_agree");
    SetTitle(LMCom::kInstallerTitle);
    if (agree)
        agree->Subscribe(DUI::kEventStateChanged, [this](DUI::Event &event) { OnAgreeStateChanged(event); });
    // The default path is shown until the user picks another with OnChooseClick.
    m_installPath = _GetDefaultInstallPath();
    _ShowPathInfo(m_installPath);
    // Shows "connecting" if StartVersionQuery already ran, otherwise the stored version or the
    // failure overlay.
    _ShowVersion();

    // Started from another program's window: take the foreground from it.
    HWND foreground = GetForegroundWindow();
    // This only acts when the foreground window belongs to another thread.
    DWORD foregroundThread = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
    if (foregroundThread && foregroundThread != GetCurrentThreadId()) {
        // Joining the input queues lets SetForegroundWindow take effect; they are detached again
        // right after.
        AttachThreadInput(GetCurrentThreadId(), foregroundThread, TRUE);
        SetForegroundWindow(Handle());
        AttachThreadInput(GetCurrentThreadId(), foregroundThread, FALSE);
    }
    return TRUE;
}

// The four handled messages return true with result 0; anything else returns false and is left to
// the host window.
bool CMainDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result)
{
    switch (message) {
    case WM_CLOSE:
        OnClose();
        break;
    case WM_UPGRADE_STATUS:
        OnUpgradeStatusMsg(wParam, lParam);
        break;
    case WM_DOWN_PROGRESS:
        // A null wParam carries nothing to handle or free.
        if (wParam)
            OnDownProgressMsg(reinterpret_cast<DownProgressInfo *>(wParam));
        break;
    case WM_VERSION_ANSWER:
        OnVersionAnswer();
        break;
    default:
        return false;
    }
    result = 0;
    return true;
}

void CMainDlg::OnEvent(DUI::Event &event)
{
    // Turn3d events from any control not named "turn3d" are ignored.
    if (event.id == DUI::kEventTurn3d) {
        if (event.sender.Name() == L"turn3d")
            OnTurn3D();
        return;
    }
    if (event.id != DUI::kEventCommand)
        return;
    struct Command {
        const wchar_t *name;
        void (CMainDlg::*handler)();
    };
    // Maps each control name to its handler. The first matching name wins, and several names share
    // OnClose or OnExitCancelClick. Being static, the table is built once.
    static const Command kCommands[] = {
        {L"btn_main_close", &CMainDlg::OnClose},
        {L"link_page_install_protocol_link", &CMainDlg::OnProtocolClick},
        {L"link_page_install_custom", &CMainDlg::OnCustomInstallClick},
        {L"btn_page_continue_setup", &CMainDlg::OnContinueSetupClick},
        {L"link_page_install_back", &CMainDlg::OnBackQuickInstallClick},
        {L"btn_page_install_choose", &CMainDlg::OnChooseClick},
        {L"btn_page_install_quick", &CMainDlg::OnQuickInstallClick},
        {L"btn_page_install_custom", &CMainDlg::OnInstallClick},
        {L"btn_main_message_close", &CMainDlg::OnClose},
        {L"btn_main_message_ok", &CMainDlg::OnClose},
        {L"btn_exit_ok", &CMainDlg::OnExitOkClick},
        {L"btn_exit_channel", &CMainDlg::OnExitCancelClick},
        {L"btn_exit_title_close", &CMainDlg::OnExitCancelClick},
        {L"btn_page_install_complete_start_using", &CMainDlg::OnStartUsingClick},
    };
    for (const Command &command : kCommands) {
        if (event.sender.Name() == command.name) {
            (this->*command.handler)();
            return;
        }
    }
}

// ---- user actions ----

void CMainDlg::OnEscape()
{
    // The exit box's close button cancels quitting; every other close ends the installer.
    DUI::Control *exitBox = FindChildByName(L"win_exit_occlusion");
    if (exitBox && exitBox->IsVisible())
        OnExitCancelClick();
    else
        OnClose();
}

void CMainDlg::OnClose()
{
    // While the worker runs and the complete page is not shown, closing pauses the engine and asks
    // through the exit box. OnExitOkClick or OnExitCancelClick then resumes it.
    if (m_installing == 1 && m_pageState != PAGE_COMPLETE) {
        Suspend();
        _ShowExitBox(true);
        return;
    }
    // Plays a 200 ms centred hiding animation before the window is destroyed.
    AnimateHostWindow(200, AW_HIDE | AW_CENTER);
    DestroyWindow();
}

void CMainDlg::OnAgreeStateChanged(DUI::Event &event)
{
    // The skin draws the checked state as an empty box: the user agrees by clearing it.
    m_agreed = !(event.newState & DUI::kStateChecked);
    _EnableInstallLinks();
}

// Quick and custom installation need the user's agreement and a version to install.
void CMainDlg::_EnableInstallLinks()
{
    // Both conditions must hold, e.g. agreed but still waiting for the version gives "0".
    const wchar_t *enable = m_agreed && !m_versionPending ? L"1" : L"0";
    for (const wchar_t *name : {L"btn_page_install_quick", L"link_page_install_custom"})
        if (DUI::Control *control = FindChildByName(name))
            control->SetAttribute(L"enable", enable);
}

// The version line of the welcome page: "connecting" while the query runs, the version once
// it answered, and the failure overlay when it gave no package.
void CMainDlg::_ShowVersion()
{
    DUI::Control *version = FindChildByName(L"tx_main_ver");
    if (m_versionPending) {
        if (version)
            version->SetText(_Text(L"main_connecting_lan"));
        return;
    }
    if (version)
        version->SetText(m_versionName.empty() ? L"" : L"v" + MAGA::MultiByteToWide(m_versionName, CP_UTF8));
    if (m_packageUrl.empty()) {
        if (DUI::Control *failed = FindChildByName(L"win_getver_failed"))
            failed->SetAttribute(L"show", L"1");
    }
}

void CMainDlg::StartVersionQuery()
{
    // Pending is set before the thread starts, so the install links stay disabled until
    // OnVersionAnswer.
    m_versionPending = true;
    _ShowVersion();
    m_versionQuery = std::thread([this] {
        // Written on the query thread and read only in OnVersionAnswer after the join, which
        // orders the write before the read.
        m_versionAnswer = _GetVersionInfo();
        HWND window = Handle();
        // Without a window nothing is posted; the destructor still joins the thread.
        if (window)
            PostMessageW(window, WM_VERSION_ANSWER, 0, 0);
    });
}

void CMainDlg::OnVersionAnswer()
{
    if (m_versionQuery.joinable())
        m_versionQuery.join();  // it has posted: only its end is left
    // Copies the answer into the fields _Start passes to the engine.
    m_packageUrl = m_versionAnswer.url;
    m_versionName = m_versionAnswer.versionName;
    m_versionCode = m_versionAnswer.versionCode;
    m_versionPending = false;
    _ShowVersion();
    _EnableInstallLinks();
}

void CMainDlg::OnProtocolClick()
{
    // The state changes only when the turn starts; OnTurn3D then selects page_2 because of it.
    if (_TurnPage(L"tab_install", L"page_1", L"page_2"))
        m_pageState = PAGE_AGREEMENT;
}

void CMainDlg::OnContinueSetupClick()
{
    if (_TurnPage(L"tab_install", L"page_2", L"page_1"))
        m_pageState = PAGE_WELCOME;
}

void CMainDlg::OnCustomInstallClick()
{
    DUI::TabControl *info = FindChildByName2<DUI::TabControl>(L"tab_install_info");
    if (!info) {
        MISSING_CONTROL("OnCustomInstallClick");
        return;
    }
    // Switches the sub-tab at once, without a 3D turn; the install path is kept.
    info->SetCurSel(L"page_install_custom");
}

void CMainDlg::OnBackQuickInstallClick()
{
    DUI::TabControl *info = FindChildByName2<DUI::TabControl>(L"tab_install_info");
    if (!info) {
        MISSING_CONTROL("OnBackQuickInstallClick");
        return;
    }
    info->SetCurSel(L"page_install_quick");
}

void CMainDlg::OnQuickInstallClick()
{
    m_installPath = _GetDefaultInstallPath();  // the custom choice is not for the quick way
    _TurnToInstalling("OnQuickInstallClick");
}

void CMainDlg::OnInstallClick() { _TurnToInstalling("OnInstallClick"); }

// handler: whose click it is, for the log.
void CMainDlg::_TurnToInstalling(const char *handler)
{
    if (!FindChildByName2<DUI::TabControl>(L"tab_main")) {
        LM_LOG(LOG_ERROR, "[CMainDlg::%s] can not find control obj", handler);
        return;
    }
    // A refused turn leaves the page and the engine untouched.
    if (!_TurnPage(L"tab_main", L"page_install", L"page_install_ing"))
        return;
    m_pageState = PAGE_INSTALLING;
    // m_pageState is already PAGE_INSTALLING, so OnTurn3D settles on the installing page when the
    // turn ends.
    _Start();  // the worker starts while the page turns
}

void CMainDlg::OnExitOkClick()
{
    // Read by OnUpgradeStatusMsg: once the worker's final status arrives, the window closes.
    m_exitConfirmed = 1;
    // _EnableExit disables btn_main_close while the worker winds down.
    _EnableExit();
    _ShowExitBox(false);
    // The worker was suspended by OnClose. Stop is requested first and Resume lets it run on, so
    // its final status can still be posted and handled.
    Stop();
    Resume();
}

void CMainDlg::OnExitCancelClick()
{
    _ShowExitBox(false);
    Resume();
}

void CMainDlg::OnStartUsingClick()
{
    const std::wstring launcher = m_installPath + L"\\" + LMCom::kLauncherName;
    if (!MAGA::IsFileExist(launcher)) {
        LM_LOG(LOG_ERROR, "file not exist : %s", MAGA::ForLog(launcher).c_str());
        return;
    }
    std::wstring program = launcher, folder = m_installPath;
    // Forward slashes become backslashes before the paths go to the shell.
    std::replace(program.begin(), program.end(), L'/', L'\\');
    std::replace(folder.begin(), folder.end(), L'/', L'\\');
    // The client runs as the desktop user, not with the installer's administrator rights.
    HRESULT shell = ShellExecuteAsDesktopUser(program, folder);
    // The installer closes only after a launch succeeded; on failure the window stays open.
    if (SUCCEEDED(shell)) {
        DestroyWindow();
        return;
    }
    LM_LOG(LOG_WARN, "[CMainDlg::OnStartUsingClick] no desktop shell (0x%08lx), starting the client from the installer",
           static_cast<unsigned long>(shell));
    SHELLEXECUTEINFOW execute = {};
    execute.cbSize = sizeof execute;
    // NOASYNC makes the launch finish before the window is destroyed, and FLAG_NO_UI keeps the
    // shell from showing error dialogs.
    execute.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    execute.lpVerb = L"open";
    execute.lpFile = program.c_str();
    execute.lpParameters = L"";
    execute.lpDirectory = folder.c_str();
    execute.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&execute)) {
        LM_LOG(LOG_ERROR, "ShellExecuteExW failed : %s, %d", MAGA::ForLog(launcher).c_str(), static_cast<int>(GetLastError()));
        return;
    }
    DestroyWindow();
}

void CMainDlg::OnTurn3D()
{
    DUI::TabControl *install = FindChildByName2<DUI::TabControl>(L"tab_install");
    DUI::TabControl *main = FindChildByName2<DUI::TabControl>(L"tab_main");
    DUI::Control *protocol = FindChildByName2<DUI::RichEdit>(L"richedit_protocol");
    if (!install || !main) {
        MISSING_CONTROL("OnTurn3D");
        return;
    }
    // Selects the page that matches the state the turn was started for; the welcome state resets
    // both tabs.
    switch (m_pageState) {
    case PAGE_AGREEMENT:
        install->SetCurSel(L"page_2");
        if (protocol)
            protocol->SetFocus();
        break;
    case PAGE_INSTALLING:
        main->SetCurSel(L"page_install_ing");
        break;
    case PAGE_COMPLETE:
        main->SetCurSel(L"page_install_complete");
        break;
    default:
        install->SetCurSel(L"page_1");
        main->SetCurSel(L"page_install");
        break;
    }
    // A completion that arrived while a turn ran is turned to now.
    if (m_completePending)
        _ShowComplete();
}

bool CMainDlg::_TurnPage(const wchar_t *tabName, const wchar_t *from, const wchar_t *to)
{
    DUI::TabControl *tab = FindChildByName2<DUI::TabControl>(tabName);
    DUI::Turn3dView *turn = FindChildByName2<DUI::Turn3dView>(L"turn3d");
    if (!tab || !turn)
        return false;
    // Pages are looked up by title; if either is missing, the result is false and nothing turns.
    DUI::Control *front = tab->Page(tab->FindPage(from)), *back = tab->Page(tab->FindPage(to));
    return front && back && turn->Turn(front, back);
}

// ---- the engine ----

void CMainDlg::_Start()
{
    // Each failure below sets the bar to 100 and shows a message box, so the installing page ends
    // visibly.
    if (!IsInitOk()) {
        LM_LOG(LOG_ERROR, "[CMainDlg::_Start] init failed");
        _SetPorgressInfo(100);
        const std::wstring text = _Text(L"main_already_lan");
        _ShowMsgBox(&text);
        return;
    }
    // The engine gets the UTF-8 package URL and the wide install path.
    if (!SetInfo(m_packageUrl.c_str(), m_installPath)) {
        LM_LOG(LOG_ERROR, "[CMainDlg::_Start] GetMainFolder or setInfo failed");
        _SetPorgressInfo(100);
        const std::wstring text = _Text(L"main_init_failed_lan");
        _ShowMsgBox(&text);
        return;
    }
    SetVersion(m_versionName, m_versionCode);
    SetSource(m_sourceFolder);
    // A nonzero result means the worker runs; OnClose and the final status handler rely on
    // m_installing.
    m_installing = Start();
    if (!m_installing) {
        LM_LOG(LOG_ERROR, "[CMainDlg::_Start] Start failed");
        _SetPorgressInfo(100);
        const std::wstring text = _Text(L"main_start_failed_lan");
        _ShowMsgBox(&text);
    }
}

void CMainDlg::OnUpgradeStatusMsg(WPARAM wParam, LPARAM lParam)
{
    // Reverses the packing in OnUpgradeStatus.
    const int code = static_cast<int>(wParam & 0xFFFF), percent = static_cast<int>((wParam >> 16) & 0xFFFF);
    std::unique_ptr<wchar_t[]> text(reinterpret_cast<wchar_t *>(lParam));  // freed here, always
    // A final status clears m_installing, so OnClose no longer asks before closing.
    if (IsFinalStatus(code)) {
        // The worker's last word, which may have been on its way while the exit box asked.
        m_installing = 0;
        if (m_exitConfirmed == 1) {  // the user chose to leave, whatever the outcome
            OnClose();
            return;
        }
        _ShowExitBox(false);  // nothing is left to interrupt
    }
    std::wstring message;
    switch (code) {
    case US_BEGIN:
        _SetPorgressInfo(0);
        break;
    case US_URL_EMPTY:
        _SetPorgressInfo(100);
        message = _Text(L"main_url_error_lan");
        _ShowMsgBox(&message);
        break;
    case US_PARSE_FILELIST_FAILED:
        _SetPorgressInfo(percent);
        message = _Text(L"main_parse_filelist_failed_lan");
        _ShowMsgBox(&message);
        break;
    case US_DOWN_FAILED:
        message = _Text(L"main_down_file_failed_lan");
        if (text)
            message = (message + L" : " + text.get()).substr(0, 1023);
        _SetPorgressInfo(percent);
        _ShowMsgBox(&message);
        break;
    case US_INSTALL:
        _SetShowInfo(_Text(L"upgrade_begin_lan"));
        _SetPorgressInfo(percent);
        break;
    case US_INSTALL_FAILED:
    case US_NO_SPACE:
        _SetPorgressInfo(percent);
        message = _Text(code == US_NO_SPACE ? L"main_no_space_lan" : L"main_copy_file_failed_lan");
        _ShowMsgBox(&message);
        break;
    case US_COMPLETE:
        _SetPorgressInfo(100);
        _ShowComplete();
        break;
    // These statuses only move the bar.
    case US_CANCELED:  // only ever after the user confirmed leaving, handled above
    case US_DOWN_FILELIST:
    case US_DOWN_ITEM:
    case US_STOPPED:
    case 3:
        _SetPorgressInfo(percent);
        break;
    // Other codes change nothing.
    default:
        break;
    }
}

void CMainDlg::OnDownProgressMsg(DownProgressInfo *progress)
{
    // Takes ownership of the posted object, so it is freed on every return.
    std::unique_ptr<DownProgressInfo> owned(progress);
    int percent = 0;
    // A zero total gives 0%. Example: now 512 and total 2048 give 25.
    if (progress->total != 0) {
        const double exact = progress->now * 100.0 / progress->total;
        // Clamped to 0 to 100, then truncated toward zero.
        percent = exact < 0 ? 0 : exact > 100 ? 100 : static_cast<int>(exact);
    }
    // The filled line is cut to 1023 characters.
    _SetShowInfo(FillDownloadLine(_Text(L"downfileing_lan"), progress->fileName, percent).substr(0, 1023));
}

// ---- controls ----

void CMainDlg::_SetPorgressInfo(int percent)
{
    DUI::ProgressBar *bar = FindChildByName2<DUI::ProgressBar>(L"prog_install_ing");
    DUI::Control *label = FindChildByName(L"tx_install_ing_percent_text");
    if (!bar || !label) {
        MISSING_CONTROL("_SetPorgressInfo");
        return;
    }
    // Out-of-range values are clamped, e.g. 130 becomes 100 and -5 becomes 0.
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    bar->SetValue(percent);
    // The label shows e.g. "40%".
    label->SetText(MAGA::FormatWStr(L"%d%%", percent));
}

void CMainDlg::_SetShowInfo(const std::wstring &text)
{
    DUI::Control *line = FindChildByName(L"tx_page_install_ing_text");
    if (!line) {
        MISSING_CONTROL("_SetShowInfo");
        return;
    }
    line->SetText(text);
}

void CMainDlg::_ShowMsgBox(const std::wstring *text)
{
    DUI::Control *box = FindChildByName(L"win_msg_occlusion");
    DUI::Control *message = FindChildByName(L"btn_main_message_text");
    if (!box || !message) {
        MISSING_CONTROL("_ShowMsgBox");
        return;
    }
    // A null text shows the generic installation failure message.
    message->SetText(text ? *text : _Text(L"main_install_failed_lan"));
    box->SetAttribute(L"show", L"1");
}

void CMainDlg::_ShowExitBox(bool show)
{
    DUI::Control *box = FindChildByName(L"win_exit_occlusion");
    if (!box) {
        MISSING_CONTROL("_ShowExitBox");
        return;
    }
    box->SetAttribute(L"show", show ? L"1" : L"0");
}

void CMainDlg::_ShowComplete()
{
    if (!FindChildByName2<DUI::TabControl>(L"tab_main")) {
        MISSING_CONTROL("_ShowComplete");
        return;
    }
    // A refused turn, e.g. one still running, sets the flag so OnTurn3D tries again after it.
    m_completePending = !_TurnPage(L"tab_main", L"page_install_ing", L"page_install_complete");
    if (!m_completePending)
        m_pageState = PAGE_COMPLETE;
}

void CMainDlg::_EnableExit()
{
    DUI::Control *close = FindChildByName(L"btn_main_close");
    if (!close) {
        MISSING_CONTROL("_EnableExit");
        return;
    }
    close->Enable(false);
}

// ---- install location ----

std::wstring CMainDlg::_GetDefaultInstallPath() { return InstallPath::Default(); }

void CMainDlg::OnChooseClick()
{
    // The title is cut to MAX_PATH - 1 characters.
    const std::wstring title = _Text(L"main_please_choose_install_path_lan").substr(0, MAX_PATH - 1);
    BROWSEINFOW browse = {};
    browse.hwndOwner = Handle();
    browse.lpszTitle = title.c_str();
    // Lets the user return only file-system ancestors.
    browse.ulFlags = BIF_RETURNFSANCESTORS;
    LPITEMIDLIST chosen = SHBrowseForFolderW(&browse);
    // Without a compositor (Wine on a bare X server) the closed browser's picture stays on a
    // layered window until it is shown again in full.
    RedrawNow();
    if (!chosen)
        return;  // cancelled: nothing changes
    wchar_t path[MAX_PATH] = {};
    // The buffer stays empty when the item has no file-system path; the next line handles that.
    SHGetPathFromIDListW(chosen, path);
    // The item list returned by the browser is freed here, and it is not used after this.
    CoTaskMemFree(chosen);
    // A virtual item (the computer itself) or a vanished folder falls back to the default.
    const std::wstring folder = path[0] && MAGA::IsDirExist(std::wstring(path)) ? path : _GetDefaultInstallPath();
    // The product folder is added below the chosen folder.
    m_installPath = InstallPath::WithProductFolder(folder);
    _ShowPathInfo(m_installPath);
}

void CMainDlg::_ShowPathInfo(const std::wstring &path)
{
    // An empty path changes nothing.
    if (path.empty())
        return;
    if (DUI::Control *edit = FindChildByName(L"ed_page_install_path"))
        edit->SetText(path);
    ULONGLONG freeBytes = 0;
    if (!InstallPath::FreeBytesOf(path, &freeBytes))
        return;  // the text keeps what it showed
    DUI::Control *label = FindChildByName(L"tx_page_install_available_can_use_space");
    DUI::Control *value = FindChildByName(L"tx_page_install_available_space");
    if (!label || !value)
        return;
    value->SetText(MAGA::FormatByteSizeW(static_cast<long long>(freeBytes)));
    // One colour, chosen from the free bytes, is applied to both the label and the value.
    const wchar_t *colour = InstallPath::FreeSpaceColour(freeBytes);
    label->SetAttribute(L"colorText", colour);
    value->SetAttribute(L"colorText", colour);
}
