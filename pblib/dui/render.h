// Drawing a control tree into a surface, with or without a window: the host window presents
// the result, tests and the preview tool save it.
#pragma once

#include <windows.h>

#include <memory>

namespace DUI {

class Control;
class Surface;

// Draws the tree as it is laid out, into a new surface the size of the root's rectangle (which
// starts at 0,0); null when there is no memory for it.
std::unique_ptr<Surface> RenderTree(Control &root, float scale);
// Lays the tree out at a size in device pixels first.
std::unique_ptr<Surface> RenderOffscreen(Control &root, SIZE pixels, float scale);

}  // namespace DUI
