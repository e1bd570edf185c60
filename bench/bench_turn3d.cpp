// Frame time of the page turn in the real main window (hidden, so no display timing interferes):
// every frame of a turn from the welcome page to the licence page is laid out, drawn and handed
// to UpdateLayeredWindow, at 100 % and, after a DPI change to 144, at 150 %.
//   bench_turn3d.exe [turns]     prints: scale=100 ms_per_frame=… frame=614x414 …
#include <windows.h>

#include <stdio.h>

#include "bench/benchsupport.h"
#include "pblib/dui/hostwindow.h"
#include "pblib/dui/surface.h"
#include "pblib/dui/tabctrl.h"
#include "pblib/dui/turn3dview.h"
#include "src/lminstaller/toolkitsetup.h"

namespace {

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

// Milliseconds per frame over every frame of the turns; 0 when a turn does not start.
double MeasureTurns(DUI::HostWindow &window, int turns)
{
    auto *turn = window.FindChildByName2<DUI::Turn3dView>(L"turn3d");
    auto *tabs = window.FindChildByName2<DUI::TabControl>(L"tab_install");
    if (!turn || !tabs)
        return 0;
    int frames = 0;
    double start = lmbench::Seconds();
    for (int i = 0; i < turns; ++i) {
        if (!turn->Turn(tabs->Page(0), tabs->Page(1)))
            return 0;
        while (turn->IsTurning()) {
            window.RedrawNow();
            ++frames;
            turn->OnTimer(1);  // the next frame without waiting for the timer
        }
    }
    return (lmbench::Seconds() - start) * 1000 / frames;
}

void Report(DUI::HostWindow &window, int turns)
{
    window.RedrawNow();
    double ms = MeasureTurns(window, turns);
    printf("scale=%.0f ms_per_frame=%.2f frame=%dx%d\n", window.Scale() * 100, ms, window.Frame()->Width(),
           window.Frame()->Height());
}

}  // namespace

int wmain(int argc, wchar_t **argv)
{
    int turns = argc > 1 ? _wtoi(argv[1]) : 5;
    HINSTANCE self = GetModuleHandleW(nullptr);
    DUI::Application app(self, L"SOUIHOST");
    if (!SetUpInstallerToolkit(app, self))
        return 1;
    DUI::HostWindow window(L"LAYOUT:XML_MAINWND");
    if (!window.Create(nullptr, RECT{0, 0, 0, 0}))
        return 1;
    Report(window, turns);
    RECT r;
    GetWindowRect(window.Handle(), &r);
    RECT suggested = {r.left, r.top, r.left + MulDiv(r.right - r.left, 3, 2), r.top + MulDiv(r.bottom - r.top, 3, 2)};
    SendMessageW(window.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    Report(window, turns);
    return 0;
}
