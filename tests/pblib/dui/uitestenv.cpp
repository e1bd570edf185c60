/*
 * Sets the toolkit up once per test run as a googletest global environment and gives the UI tests
 * their shared helpers: the application and its log, layout loading, a message pump with a time
 * limit, and a host window that records what reaches it. The environment registers itself at
 * static initialization, so App and LogText work only once googletest has run its SetUp.
 * RecordingWindow::Open must come before Click or Key, which send straight to the created handle
 * and then pump briefly.
 */
#include "tests/pblib/dui/uitestenv.h"

#include <gtest/gtest.h>

#include "pblib/common/cfileutil.h"
#include "pblib/common/clog.h"
#include "tests/support/testsupport.h"
#include "src/lminstaller/toolkitsetup.h"
#include "tools/duipreview/previewkit.h"

namespace uitest {

namespace {

// Every log line gets this one fixed time, so the log file's name is known in advance and LogText
// can open it by name.
void FixedDay(SYSTEMTIME *now) { *now = SYSTEMTIME{2026, 1, 4, 15, 10, 0, 0, 0}; }

class UiEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        m_logFolder.reset(new lmtest::ScratchDir);
        // Set before Init, so the log Init creates follows the fixed day rather than the clock.
        MAGA::GlobalLog().SetTimeSource(FixedDay);
        MAGA::GlobalLog().Init(lmtest::Wide(*m_logFolder / "dui.log"), LOG_INFO);

        HINSTANCE self = GetModuleHandleW(nullptr);
        m_app.reset(new DUI::Application(self, L"SOUIHOST"));
        ASSERT_TRUE(SetUpInstallerToolkit(*m_app, self));
    }

    // Only the application goes here; the scratch log folder stays until googletest deletes the
    // environment object.
    void TearDown() override { m_app.reset(); }

    std::unique_ptr<lmtest::ScratchDir> m_logFolder;
    std::unique_ptr<DUI::Application> m_app;
};

// googletest owns the environment and runs its SetUp before any test; this pointer is what App and
// LogText read.
UiEnvironment *const g_environment =
    static_cast<UiEnvironment *>(testing::AddGlobalTestEnvironment(new UiEnvironment));

}  // namespace

DUI::Application &App() { return *g_environment->m_app; }

std::string LogText() { return lmtest::ReadFileBytes(*g_environment->m_logFolder / "20260115_dui.log"); }

std::wstring RenderFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = MAGA::GetParentFolder(std::wstring(path)) + L"/renders";
    MAGA::CreateDirTree(folder);
    return folder;
}

std::unique_ptr<DUI::Control> LoadMainLayout(float scale)
{
    DUI::HostAttributes host;
    std::unique_ptr<DUI::Control> root = preview::LoadMainTree(App(), &host);
    if (root)
        root->Arrange(RECT{0, 0, lroundf(host.width * scale), lroundf(host.height * scale)}, scale);
    return root;
}

bool LoadLayoutText(const char *xml, DUI::LoadedLayout &layout)
{
    pugi::xml_document document;
    return document.load_string(xml) && DUI::LoadLayout(document.document_element(), App(), layout);
}

bool PumpUntil(const std::function<bool()> &done, DWORD milliseconds)
{
    DWORD start = GetTickCount();
    // The unsigned DWORD difference stays right even when GetTickCount wraps around.
    while (!done() && GetTickCount() - start < milliseconds) {
        MSG message;
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        } else {
            // With no message waiting, sleeps at most 10 ms or until input arrives, so done() is
            // checked often without spinning.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    // Asked once more, so a condition met on the last pass still counts.
    return done();
}

void Pump(DWORD milliseconds)
{
    PumpUntil([] { return false; }, milliseconds);
}

POINT CenterOf(const DUI::Control &control)
{
    const RECT &r = control.Rect();
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

bool RecordingWindow::Open()
{
    if (!Create(nullptr, RECT{0, 0, 0, 0}))
        return false;
    // Created with an empty rectangle, the window gets WM_INITDIALOG by hand, as a dialog would,
    // before it is centred and shown.
    SendMessageW(Handle(), WM_INITDIALOG, 0, 0);
    CenterWindow();
    AnimateHostWindow(60, AW_ACTIVATE | AW_CENTER);
    Pump(50);
    return IsWindowVisible(Handle()) != FALSE;
}

// Sent, not posted: the window handles them in order before anything the real pointer does.
void RecordingWindow::Click(POINT point)
{
    LPARAM at = MAKELPARAM(point.x, point.y);
    SendMessageW(Handle(), WM_MOUSEMOVE, 0, at);
    SendMessageW(Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(Handle(), WM_LBUTTONUP, 0, at);
    Pump(20);
}

void RecordingWindow::Key(UINT key, bool shift)
{
    BYTE keys[256];
    GetKeyboardState(keys);
    // The 0x80 bit marks Shift as down for handlers that read the keyboard state during the sent
    // messages; it is cleared afterwards.
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    SendMessageW(Handle(), WM_KEYDOWN, key, 1);
    // The key-up lParam sets the previous-state and transition bits with a repeat count of one, as
    // a real release carries.
    SendMessageW(Handle(), WM_KEYUP, key, 0xC0000001);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    Pump(20);
}

BOOL RecordingWindow::OnInitDialog(HWND, LPARAM)
{
    ++initDialogs;
    return TRUE;
}

bool RecordingWindow::OnMessage(UINT message, WPARAM, LPARAM, LRESULT &result)
{

    if (message == WM_CLOSE) {
        ++closes;
        result = 0;
        // While swallowClose is true the message counts as handled and default close handling is
        // skipped; the close is counted either way.
        return swallowClose;
    }
    return false;
}

void RecordingWindow::OnEvent(DUI::Event &event)
{
    if (event.id == DUI::kEventCommand)
        commands.push_back(event.sender.Name());
    else if (event.id == DUI::kEventStateChanged)
        stateChanges.emplace_back(event.oldState, event.newState);
    else if (event.id == DUI::kEventTurn3d && event.sender.Name() == L"turn3d")
        ++turnsFinished;
}

}  // namespace uitest
