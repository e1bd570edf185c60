/*
 * Paints a control tree that has already been laid out into a newly allocated surface.
 * RenderOffscreen first arranges the root at the origin at a given pixel size.
 */
#include "pblib/dui/render.h"

#include "pblib/dui/canvas.h"
#include "pblib/dui/control.h"
#include "pblib/dui/surface.h"

namespace DUI {

std::unique_ptr<Surface> RenderTree(Control &root, float scale)
{
    const RECT &r = root.Rect();
    // The surface spans from 0,0 to the root's right and bottom edges.
    std::unique_ptr<Surface> surface(new Surface(r.right, r.bottom));
    if (!surface->IsValid())
        return nullptr;
    Canvas canvas(*surface, scale);
    root.Paint(canvas);
    return surface;
}

std::unique_ptr<Surface> RenderOffscreen(Control &root, SIZE pixels, float scale)
{
    // The root is placed at 0,0 so that the surface matches its size.
    root.Arrange(RECT{0, 0, pixels.cx, pixels.cy}, scale);
    return RenderTree(root, scale);
}

}  // namespace DUI
