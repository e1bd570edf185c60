// The installer's window and the owner of the install engine: the pages of the layout, every
// button, link and check box, the engine's progress and failures, quitting and starting the
// installed client. The engine's worker never touches a control: its notifications are posted
// to this window as private messages and handled on the user-interface thread.
#pragma once

#include <string>
#include <thread>

#include "pblib/dui/hostwindow.h"
#include "src/base/lmapicall.h"
#include "src/base/lmupgrade.h"

enum PageState {
    PAGE_WELCOME = 0,
    PAGE_AGREEMENT = 1,
    PAGE_INSTALLING = 2,
    PAGE_COMPLETE = 3,
};

const UINT WM_UPGRADE_STATUS = WM_USER + 201;
const UINT WM_DOWN_PROGRESS = WM_USER + 203;
const UINT WM_VERSION_ANSWER = WM_USER + 204;  // the start-up version query has its answer

// One download progress report, carried by WM_DOWN_PROGRESS.
struct DownProgressInfo {
    std::wstring fileName;
    double total;
    double now;
};

class CMainDlg : public DUI::HostWindow, public LMUpgrade {
public:
    CMainDlg();
    ~CMainDlg() override;  // the worker ends before the engine goes

    // Worker thread: copied and posted, never waiting for the window.
    int OnUpgradeStatus(int state, int percent, const wchar_t *text) override;
    int OnDownProgress(const wchar_t *fileName, double total, double now) override;

    // Asks the server for the version on a thread of its own while the window shows
    // "connecting"; the welcome page becomes usable (or shows the failure) with the answer.
    void StartVersionQuery();

    // Set by start-up before the window is created (from a layout), or by the version query.
    std::string m_packageUrl;
    std::string m_versionName;  // UTF-8
    int m_versionCode = 0;
    std::wstring m_sourceFolder;  // a layout to install from; empty: the package URL

protected:
    BOOL OnInitDialog(HWND, LPARAM) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result) override;
    void OnEvent(DUI::Event &event) override;
    void OnEscape() override;  // as the close button of the box in front, else of the window

private:
    void OnClose();
    void OnAgreeStateChanged(DUI::Event &event);
    void OnProtocolClick();
    void OnContinueSetupClick();
    void OnCustomInstallClick();
    void OnBackQuickInstallClick();
    void OnChooseClick();
    void OnQuickInstallClick();
    void OnInstallClick();
    void OnExitOkClick();
    void OnExitCancelClick();
    void OnStartUsingClick();
    void OnTurn3D();
    void OnUpgradeStatusMsg(WPARAM wParam, LPARAM lParam);
    void OnDownProgressMsg(DownProgressInfo *progress);
    void OnVersionAnswer();
    void _ShowVersion();
    void _EnableInstallLinks();

    void _TurnToInstalling(const char *handler);
    void _Start();
    void _SetPorgressInfo(int percent);
    void _ShowMsgBox(const std::wstring *text);
    void _ShowExitBox(bool show);
    void _ShowComplete();
    void _EnableExit();
    void _SetShowInfo(const std::wstring &text);
    void _ShowPathInfo(const std::wstring &path);
    std::wstring _GetDefaultInstallPath();

    // Turns tabName from the page titled from to the page titled to; false when the turn is
    // refused (one runs) or a control is missing.
    bool _TurnPage(const wchar_t *tabName, const wchar_t *from, const wchar_t *to);
    std::wstring _Text(const wchar_t *messageId) const;

    int m_pageState = PAGE_WELCOME;
    std::wstring m_installPath;
    int m_installing = 0;
    int m_exitConfirmed = 0;
    // The installation finished while a page turn still ran: turn to the complete page after it.
    bool m_completePending = false;
    bool m_agreed = false;          // the user agreed to the licence
    bool m_versionPending = false;  // the version query has not answered yet
    std::thread m_versionQuery;
    LMAppVersionInfo m_versionAnswer;  // written by the query's thread before it posts
};
