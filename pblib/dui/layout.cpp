/*
 * Turns layout attribute text into anchors and sizes, then resolves them into a rectangle in
 * device pixels. SetAttribute fills the LayoutSpec's six anchors and its width and height.
 * SiblingReferences lists the sibling names that the loader must check. ResolveLayout turns each
 * anchor into a coordinate through Place, which scales dp offsets by context.scale and looks up
 * parent or sibling rectangles. ResolveAxis then settles each axis from those coordinates, a fixed
 * size or the natural size. The horizontal axis is resolved first so that its rounded width can be
 * passed to natural() for the vertical axis.
 */
#include "pblib/dui/layout.h"

#include <math.h>
#include <wctype.h>

#include "pblib/dui/attrvalue.h"

namespace DUI {

namespace {

struct NamedEdge {
    const wchar_t *name;
    Edge edge;
};
const NamedEdge kEdges[] = {
    {L"left", Edge::Left}, {L"top", Edge::Top}, {L"right", Edge::Right}, {L"bottom", Edge::Bottom},
    {L"hcenter", Edge::HCenter}, {L"vcenter", Edge::VCenter},
};

// Accepts either a bare signed number (ref stays empty and edge stays own) or "ref.edge" with an
// optional signed offset. For example, "prev.bottom+23" gives ref "prev", edge Bottom and offset
// 23. On any failure the caller's anchor is left untouched.
bool ParseAnchor(const std::wstring &text, Edge own, Anchor &anchor)
{
    std::wstring value = TrimText(text);
    if (value.empty())
        return false;
    Anchor parsed;
    parsed.set = true;
    parsed.edge = own;
    // A leading letter or underscore marks a reference. Any other start must be a plain number,
    // parsed as the offset further down.
    if (iswalpha(value[0]) || value[0] == L'_') {
        size_t dot = value.find(L'.');
        // Rejects text with no dot and text such as ".top" that has no reference name.
        if (dot == std::wstring::npos || dot == 0)
            return false;
        parsed.ref = value.substr(0, dot);
        size_t edgeEnd = dot + 1;
        // The edge name ends at the first non-letter, so "ed_path.right+18" yields "right" and
        // leaves "+18".
        while (edgeEnd < value.size() && iswalpha(value[edgeEnd]))
            ++edgeEnd;
        std::wstring edgeName = value.substr(dot + 1, edgeEnd - dot - 1);
        bool known = false;
        // The names in kEdges are distinct, so at most one entry matches even without a break.
        for (const NamedEdge &e : kEdges) {
            if (edgeName == e.name) {
                parsed.edge = e.edge;
                known = true;
            }
        }
        if (!known)
            return false;
        value = value.substr(edgeEnd);
        // After the edge name only a sign may follow, so "prev.bottom5" is rejected. An empty
        // remainder keeps the offset at 0.
        if (!value.empty() && value[0] != L'+' && value[0] != L'-')
            return false;
    }
    // For a bare number, value is still the whole trimmed text, for example "12".
    if (!value.empty() && !ParseFloat(value, parsed.offset))
        return false;
    anchor = parsed;
    return true;
}

// The centre lines are midpoints and are not rounded here: left 10 and right 25 give 17.5.
float EdgeOf(const RECT &r, Edge edge)
{
    switch (edge) {
    case Edge::Left: return static_cast<float>(r.left);
    case Edge::Top: return static_cast<float>(r.top);
    case Edge::Right: return static_cast<float>(r.right);
    case Edge::Bottom: return static_cast<float>(r.bottom);
    case Edge::HCenter: return (r.left + r.right) / 2.0f;
    case Edge::VCenter: return (r.top + r.bottom) / 2.0f;
    }
    // Reached only for a value outside the enumerators.
    return 0;
}

// The anchored coordinate in device pixels, or NAN when the anchor is not set or its sibling is
// missing (the loader rejects layouts with such references, so this is a safety net).
float Place(const Anchor &anchor, Edge own, const LayoutContext &context)
{
    // NAN marks the edge as free, and ResolveAxis tests for it.
    if (!anchor.set)
        return NAN;
    float offset = anchor.offset * context.scale;
    if (anchor.ref.empty()) {
        // For right and bottom, inward means a smaller coordinate. A parent right edge of 600 with
        // "right=12" at scale 1.5 gives 600 - 18 = 582. The centres add the offset, moving right
        // of or below the parent's centre.
        bool inwardIsNegative = own == Edge::Right || own == Edge::Bottom;
        return EdgeOf(context.parent, own) + (inwardIsNegative ? -offset : offset);
    }
    // "prev" is not special-cased here, so the sibling callback must resolve it. Offsets on named
    // references are added with the sign as written.
    const RECT *base = anchor.ref == L"parent" ? &context.parent : context.sibling(anchor.ref);
    return base ? EdgeOf(*base, anchor.edge) + offset : NAN;
}

// One axis: returns the near and far coordinates.
void ResolveAxis(float nearEdge, float farEdge, float center, float fixedSize, float parentNear, float parentFar,
                 const std::function<float()> &naturalSize, float &outNear, float &outFar)
{
    // When both edges are anchored they fix the position, and fixedSize and center are ignored.
    if (!isnan(nearEdge) && !isnan(farEdge)) {
        outNear = nearEdge;
        outFar = farEdge;
        return;
    }
    // With no anchor and no fixed size the control fills the parent along this axis.
    bool anchored = !isnan(nearEdge) || !isnan(farEdge) || !isnan(center);
    if (!anchored && fixedSize < 0) {
        outNear = parentNear;
        outFar = parentFar;
        return;
    }
    // naturalSize is called only here, so measuring is skipped when a fixed size or two anchors
    // decide the axis.
    float size = fixedSize >= 0 ? fixedSize : naturalSize();
    // The near edge wins over the far edge, and the far edge over the centre. With far 582 and
    // size 100, near is 482. With centre 300 and size 50, near is 275. With a size and no anchor,
    // the control sits at the parent's near edge.
    if (!isnan(nearEdge))
        outNear = nearEdge;
    else if (!isnan(farEdge))
        outNear = farEdge - size;
    else if (!isnan(center))
        outNear = center - size / 2;
    else
        outNear = parentNear;
    outFar = outNear + size;
}

}  // namespace

// Lists exactly the names that SetAttribute handles, compared case-sensitively.
bool LayoutSpec::IsLayoutAttribute(const std::wstring &name)
{
    static const wchar_t *const kNames[] = {L"left",  L"top",    L"right", L"bottom", L"hcenter",
                                            L"vcenter", L"width", L"height", L"size", L"margin"};
    for (const wchar_t *n : kNames) {
        if (name == n)
            return true;
    }
    return false;
}

// The table of member pointers lets one loop serve all six anchors. Each anchor slot passes its
// own edge as the default edge for a bare number.
bool LayoutSpec::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    struct Slot {
        const wchar_t *name;
        Anchor LayoutSpec::*anchor;
        Edge edge;
    };
    static const Slot kSlots[] = {
        {L"left", &LayoutSpec::left, Edge::Left},        {L"top", &LayoutSpec::top, Edge::Top},
        {L"right", &LayoutSpec::right, Edge::Right},     {L"bottom", &LayoutSpec::bottom, Edge::Bottom},
        {L"hcenter", &LayoutSpec::hcenter, Edge::HCenter}, {L"vcenter", &LayoutSpec::vcenter, Edge::VCenter},
    };
    for (const Slot &slot : kSlots) {
        if (name == slot.name)
            return ParseAnchor(value, slot.edge, this->*slot.anchor);
    }
    if (name == L"width")
        return ParseFloat(value, width) && width >= 0;
    if (name == L"height")
        return ParseFloat(value, height) && height >= 0;
    std::vector<float> numbers;
    if (name == L"size") {
        // Needs exactly two non-negative numbers, such as "120,30".
        if (!ParseFloatList(value, numbers) || numbers.size() != 2 || numbers[0] < 0 || numbers[1] < 0)
            return false;
        width = numbers[0];
        height = numbers[1];
        return true;
    }
    // The four values go to left, top, right and bottom in that order. Each is reset to a plain
    // inward offset from the parent's same edge, which drops any earlier reference. hcenter and
    // vcenter are not touched.
    if (name == L"margin") {
        float edges[4];
        if (!ParseEdges(value, edges))
            return false;
        Anchor *targets[] = {&left, &top, &right, &bottom};
        const Edge owns[] = {Edge::Left, Edge::Top, Edge::Right, Edge::Bottom};
        for (int i = 0; i < 4; ++i) {
            *targets[i] = Anchor();
            targets[i]->set = true;
            targets[i]->edge = owns[i];
            targets[i]->offset = edges[i];
        }
        return true;
    }
    // Unknown names are reported as failures.
    return false;
}

// One entry is added per anchor, so a name used by two anchors appears twice. Unset anchors and
// plain parent offsets add nothing.
std::vector<std::wstring> LayoutSpec::SiblingReferences() const
{
    std::vector<std::wstring> names;
    for (const Anchor *a : {&left, &top, &right, &bottom, &hcenter, &vcenter}) {
        if (a->set && !a->ref.empty() && a->ref != L"parent" && a->ref != L"prev")
            names.push_back(a->ref);
    }
    return names;
}

RECT ResolveLayout(const LayoutSpec &placement, const LayoutContext &context, const std::function<SIZE(int width)> &natural)
{
    const RECT &p = context.parent;
    float x0, x1, y0, y1;
    // Sizes are scaled to pixels here, and -1 keeps the meaning "not fixed" for ResolveAxis.
    float fixedWidth = placement.width >= 0 ? placement.width * context.scale : -1;
    float fixedHeight = placement.height >= 0 ? placement.height * context.scale : -1;
    // natural(-1) asks for the natural size while the width is not yet known.
    ResolveAxis(Place(placement.left, Edge::Left, context), Place(placement.right, Edge::Right, context),
                Place(placement.hcenter, Edge::HCenter, context), fixedWidth, static_cast<float>(p.left),
                static_cast<float>(p.right), [&] { return static_cast<float>(natural(-1).cx); }, x0, x1);
    // The width comes from the two rounded endpoints, the same way the final RECT is built.
    // Wrapped text is therefore measured at exactly the width it will get.
    int width = static_cast<int>(lroundf(x1) - lroundf(x0));
    ResolveAxis(Place(placement.top, Edge::Top, context), Place(placement.bottom, Edge::Bottom, context),
                Place(placement.vcenter, Edge::VCenter, context), fixedHeight, static_cast<float>(p.top),
                static_cast<float>(p.bottom), [&] { return static_cast<float>(natural(width).cy); }, y0, y1);
    // The coordinates are rounded to whole pixels only at the end, so fractional centres and
    // scaled offsets do not accumulate rounding.
    return RECT{lroundf(x0), lroundf(y0), lroundf(x1), lroundf(y1)};
}

}  // namespace DUI
