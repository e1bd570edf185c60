// Shows the installer's real main window, built from the real resources, in one of its states,
// to look at and to take screenshots of; or draws every state into PNG files without a window.
//   duipreview                          lists the scenes
//   duipreview <scene> [seconds]        shows the window in that state (and closes it after
//                                       the seconds); prints "window <x> <y> <width> <height>"
//   duipreview --png <folder> [scale]   draws every scene into <folder>/<scene>.png
#include <stdio.h>
#include <stdlib.h>

#include "pblib/dui/hostwindow.h"
#include "pblib/dui/render.h"
#include "pblib/dui/surface.h"
#include "src/lminstaller/toolkitsetup.h"
#include "tools/duipreview/previewkit.h"

namespace {

// The main window with just enough behaviour to be looked at: its close buttons close it.
class PreviewWindow : public DUI::HostWindow {
public:
    PreviewWindow() : HostWindow(L"LAYOUT:XML_MAINWND") {}

protected:
    void OnEvent(DUI::Event &event) override
    {
        if (event.id == DUI::kEventCommand && event.sender.Name() == L"btn_main_close")
            PostMessageW(Handle(), WM_CLOSE, 0, 0);
    }
};

int ListScenes()
{
    for (const preview::Scene &scene : preview::Scenes())
        printf("%-26s %s\n", scene.name, scene.description);
    return 0;
}

int SaveAll(const char *folder, float scale)
{
    DUI::Application &app = *DUI::Application::Current();
    for (const preview::Scene &scene : preview::Scenes()) {
        DUI::HostAttributes host;
        std::unique_ptr<DUI::Control> root = preview::LoadMainTree(app, &host);
        if (!root)
            return 1;
        scene.setUp(*root);
        SIZE size = {lroundf(host.width * scale), lroundf(host.height * scale)};
        std::unique_ptr<DUI::Surface> picture = DUI::RenderOffscreen(*root, size, scale);
        std::wstring path = DUI::Utf8ToWide(folder) + L"\\" + DUI::Utf8ToWide(scene.name) + L".png";
        if (!picture || !picture->SavePng(path)) {
            fprintf(stderr, "cannot draw %s\n", scene.name);
            return 1;
        }
        printf("%s\n", DUI::WideToUtf8(path).c_str());
    }
    return 0;
}

int ShowScene(const preview::Scene &scene, int seconds)
{
    PreviewWindow window;
    if (!window.Create(nullptr, RECT{0, 0, 0, 0}))
        return 1;
    scene.setUp(*window.Root());
    window.CenterWindow();
    window.AnimateHostWindow(200, AW_ACTIVATE | AW_CENTER);
    RECT r;
    GetWindowRect(window.Handle(), &r);
    printf("window %ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    fflush(stdout);
    if (seconds > 0)
        SetTimer(window.Handle(), 1, seconds * 1000, [](HWND hwnd, UINT, UINT_PTR, DWORD) {
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
        });
    return DUI::Application::Current()->Run() == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    HMODULE self = GetModuleHandleW(nullptr);
    DUI::Application app(self, L"SOUIHOST");
    if (!SetUpInstallerToolkit(app, self)) {
        fprintf(stderr, "the window's resources do not load\n");
        return 1;
    }
    if (argc < 2)
        return ListScenes();
    if (strcmp(argv[1], "--png") == 0 && argc >= 3)
        return SaveAll(argv[2], argc >= 4 ? static_cast<float>(atof(argv[3])) : 1.0f);
    const preview::Scene *scene = preview::FindScene(argv[1]);
    if (!scene) {
        fprintf(stderr, "no scene %s\n", argv[1]);
        return ListScenes() + 2;
    }
    return ShowScene(*scene, argc >= 3 ? atoi(argv[2]) : 0);
}
