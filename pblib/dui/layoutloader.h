// Builds a control tree from a layout document:
//   <host name="mainWindow" size="614,414" trCtx="dlg_main" ...>
//     <root> <window skin="skin.bg_shadow"> ... </window> </root>
//   </host>
// Each element is a control of the class its tag names; its attributes are applied after the
// class defaults and the style of class="..." from the UI definition. Texts and accessible names
// (accName) are message ids, translated in the host's translation context. Any unknown class,
// attribute, bad value or dangling sibling reference fails the load with a log line.
#pragma once

#include <memory>
#include <string>

#include <pugixml.hpp>

namespace DUI {

class Application;
class Control;

struct HostAttributes {
    std::wstring name, title, bigIcon, smallIcon, translationContext;
    float width = 0, height = 0, minWidth = 0, minHeight = 0;  // dp
    float margin[4] = {0, 0, 0, 0};  // resize border, dp
    bool resizable = false, appWindow = false, toolWindow = false, translucent = false;
};

struct LoadedLayout {
    HostAttributes host;
    std::unique_ptr<Control> root;
};

// False (logged) when the document is broken; layout.root is then empty.
bool LoadLayout(const pugi::xml_node &host, Application &app, LoadedLayout &layout);

}  // namespace DUI
