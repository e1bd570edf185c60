// The toolkit set up once per test run the way the installer's start-up does it (application,
// installer classes, named ids, the executable's resources, the translation), plus helpers for
// tests that drive real windows.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pblib/dui/application.h"
#include "pblib/dui/control.h"
#include "pblib/dui/hostwindow.h"
#include "pblib/dui/layoutloader.h"

namespace uitest {

DUI::Application &App();
// Everything the toolkit logged since the run began.
std::string LogText();
// Where tests put the pictures they draw: a "renders" folder beside the test executable.
std::wstring RenderFolder();

// The main window's layout, freshly loaded and laid out at the scale (no window).
std::unique_ptr<DUI::Control> LoadMainLayout(float scale = 1);
// A layout document given as text.
bool LoadLayoutText(const char *xml, DUI::LoadedLayout &layout);

// Runs the message loop until done() or the time is up; returns done().
bool PumpUntil(const std::function<bool()> &done, DWORD milliseconds = 5000);
void Pump(DWORD milliseconds);

POINT CenterOf(const DUI::Control &control);

// The main window, shown and centred, recording what it hears.
class RecordingWindow : public DUI::HostWindow {
public:
    RecordingWindow() : HostWindow(L"LAYOUT:XML_MAINWND") {}
    bool Open();  // creates, sends WM_INITDIALOG, centres, shows

    std::vector<std::wstring> commands;  // senders' names of on_command
    std::vector<std::pair<DWORD, DWORD>> stateChanges;
    int turnsFinished = 0, initDialogs = 0, closes = 0;
    bool swallowClose = true;  // WM_CLOSE is only counted, as the real window does during installs

    // A left click (down and up) at a point of the window, then the loop runs a little.
    void Click(POINT point);
    void Key(UINT key, bool shift = false);  // sent with Shift held when shift

protected:
    BOOL OnInitDialog(HWND, LPARAM) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result) override;
    void OnEvent(DUI::Event &event) override;
};

}  // namespace uitest
