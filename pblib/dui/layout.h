// Where a control sits inside its parent, in device-independent pixels (dp).
//
// Each of the attributes left, top, right, bottom, hcenter and vcenter anchors one edge (or the
// centre line) of the control:
//   "12"                  12 dp inward from the parent's same edge (for right and bottom: from
//                         the right and bottom edges; for the centres: 12 dp right of / below
//                         the parent's centre line);
//   "prev.bottom+23"      23 dp below the bottom edge of the previous sibling;
//   "ed_path.right+18"    relative to an edge of an earlier sibling named ed_path;
//   "parent.right-36"     relative to an edge of the parent, signed as written.
// width and height fix the size ("size" sets both, "margin" anchors all four edges inward).
// Two anchors on one axis fix both edges; one anchor and no size takes the control's natural
// size (its text or its skin); no anchor and no size fills the parent.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace DUI {

enum class Edge { Left, Top, Right, Bottom, HCenter, VCenter };

struct Anchor {
    bool set = false;
    std::wstring ref;  // empty: the parent's same edge, inward; else "parent", "prev" or a name
    Edge edge = Edge::Left;
    float offset = 0;  // dp
};

struct LayoutSpec {
    Anchor left, top, right, bottom, hcenter, vcenter;
    float width = -1, height = -1;  // dp; below 0: natural size (or fill)

    static bool IsLayoutAttribute(const std::wstring &name);
    // False for a value that does not parse; the placement keeps what it had.
    bool SetAttribute(const std::wstring &name, const std::wstring &value);
    // Sibling names the anchors refer to ("prev" and "parent" are not listed).
    std::vector<std::wstring> SiblingReferences() const;
};

struct LayoutContext {
    RECT parent;  // device pixels
    float scale;  // device pixels per dp
    // The rectangle of "prev" or of an earlier sibling by name; null when there is none.
    std::function<const RECT *(const std::wstring &ref)> sibling;
};

// The control's rectangle in device pixels. natural(width) gives the natural size in pixels,
// knowing the width when it is already fixed (for wrapped text), or -1.
RECT ResolveLayout(const LayoutSpec &placement, const LayoutContext &context,
                   const std::function<SIZE(int width)> &natural);

}  // namespace DUI
