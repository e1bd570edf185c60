// The installer's window in typical states ("scenes"), shared by the
// preview tool and the render tests, so both show the same pictures.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pblib/dui/application.h"
#include "pblib/dui/control.h"
#include "pblib/dui/layoutloader.h"

namespace preview {

// The main window's control tree, loaded without a window; null (logged) when it does not load.
std::unique_ptr<DUI::Control> LoadMainTree(DUI::Application &app, DUI::HostAttributes *host = nullptr);

struct Scene {
    const char *name;
    const char *description;
    std::function<void(DUI::Control &root)> setUp;  // on a freshly loaded main window tree
};
const std::vector<Scene> &Scenes();
const Scene *FindScene(const std::string &name);

}  // namespace preview
