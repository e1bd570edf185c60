// The picture of the page-turn control: a page turned about its vertical centre line and pushed
// away from the viewer, projected in perspective. Every pixel is sampled bilinearly from the
// page's premultiplied pixels, with transparency outside the page, so text stays smooth at any
// angle and the page's edges are antialiased; straight on it is the page itself.
#pragma once

#include <windows.h>

#include <memory>

namespace DUI {

class Surface;

// One frame's picture. The surface is kept from frame to frame (making one costs more than
// drawing into it) and grows when a picture needs more room.
struct TurnedPage {
    std::unique_ptr<Surface> pixels;
    SIZE size = {0, 0};        // the picture in the top-left corner of pixels; empty edge-on
    POINT origin = {0, 0};     // where the picture's top-left corner lies, relative to the page's
};

// degrees: 0 faces the viewer, ±90 is edge-on; depth: pixels behind the screen; viewer: the
// eye's distance in front of the screen, in pixels. False when there is no memory.
bool ProjectTurnedPage(const Surface &page, float degrees, float depth, float viewer, TurnedPage &turned);

}  // namespace DUI
