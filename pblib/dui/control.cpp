/*
 * Implements the base control tree. It parses attributes from markup, picks text colour and font
 * per state, and tracks visibility, enabling and state flags. It also places children, hit-tests,
 * paints and routes events. Each control owns its children and points to its parent, and only the
 * root's host pointer is used. Host, Redraw, Notify and Relayout walk to the root and do nothing
 * when the tree has no host. Text and attribute changes ask the host to relayout, state changes
 * invalidate the control's rectangle, and events reach local handlers first, then the host.
 */
#include "pblib/dui/control.h"

#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"
#include "pblib/dui/application.h"
#include "pblib/dui/controlhost.h"
#include "pblib/dui/skin.h"

namespace DUI {

namespace {

bool ParseHAlign(const std::wstring &value, HAlign &align)
{
    // An unknown word returns false and leaves align unchanged.
    if (value == L"left") align = HAlign::Left;
    else if (value == L"center") align = HAlign::Center;
    else if (value == L"right") align = HAlign::Right;
    else return false;
    return true;
}

bool ParseVAlign(const std::wstring &value, VAlign &align)
{
    if (value == L"top") align = VAlign::Top;
    else if (value == L"middle") align = VAlign::Middle;
    else if (value == L"bottom") align = VAlign::Bottom;
    else return false;
    return true;
}

// Fonts come from the current application's shared cache, not from the control.
FontCache &Fonts() { return Application::Current()->Fonts(); }

}  // namespace

// ---- TextStyle

bool TextStyle::IsTextAttribute(const std::wstring &name)
{
    // These must be exactly the names TextStyle::SetAttribute handles, since Control::SetAttribute
    // routes only listed names to it.
    static const wchar_t *const kNames[] = {
        L"colorText", L"colorTextHover", L"colorTextPush", L"colorTextDisable", L"font", L"fontSize", L"bold",
        L"italic", L"underline", L"underlineHover", L"align", L"valign", L"wrap", L"padding"};
    for (const wchar_t *n : kNames) {
        if (name == n)
            return true;
    }
    return false;
}

bool TextStyle::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"colorText") return ResolveColor(value, normal);
    if (name == L"colorTextHover") return ResolveColor(value, hover);
    if (name == L"colorTextPush") return ResolveColor(value, pushed);
    if (name == L"colorTextDisable") return ResolveColor(value, disabled);
    if (name == L"font") {
        font.face = value;
        return true;
    }
    if (name == L"fontSize") return ParseFloat(value, font.size) && font.size > 0;
    if (name == L"bold") return ParseBool(value, font.bold);
    if (name == L"italic") return ParseBool(value, font.italic);
    if (name == L"underline") return ParseBool(value, font.underline);
    if (name == L"underlineHover") return ParseBool(value, underlineHover);
    if (name == L"align") return ParseHAlign(value, format.align);
    if (name == L"valign") return ParseVAlign(value, format.valign);
    if (name == L"wrap") return ParseBool(value, format.wrap);
    if (name == L"padding") return ParseEdges(value, padding);
    return false;
}

Argb TextStyle::ColorFor(DWORD state) const
{
    // Disabled wins over pushed, and pushed over hover. A state colour of 0 counts as unset and
    // falls back to normal, so a pushed and hovered control without colorTextPush uses normal, not
    // hover.
    Argb chosen = 0;
    if (state & kStateDisabled)
        chosen = disabled;
    else if (state & kStatePushed)
        chosen = pushed;
    else if (state & kStateHover)
        chosen = hover;
    return chosen ? chosen : normal;
}

FontSpec TextStyle::FontFor(DWORD state) const
{
    FontSpec fontSpec = font;
    // The hover underline appears only while enabled and hovered or pushed.
    if (underlineHover && (state & (kStateHover | kStatePushed)) && !(state & kStateDisabled))
        fontSpec.underline = true;
    return fontSpec;
}

// ---- Control

Control::Control() = default;
Control::~Control() = default;

Control *Control::AddChild(std::unique_ptr<Control> child)
{
    // Takes ownership; the returned pointer stays valid while the parent keeps the child. No
    // relayout is requested here.
    child->m_parent = this;
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

Control *Control::Root()
{
    Control *root = this;
    while (root->m_parent)
        root = root->m_parent;
    return root;
}

bool Control::IsWithin(const Control &ancestor) const
{
    // The control counts as within itself.
    for (const Control *c = this; c; c = c->m_parent) {
        if (c == &ancestor)
            return true;
    }
    return false;
}

Control *Control::FindInTree(const std::wstring &name, const std::wstring *className, int depthLeft) const
{
    // Depth-first: each child is tested before its subtree and before the next sibling, and the
    // first match wins. 1 searches only direct children and 0 finds nothing. A negative depth
    // never reaches zero, so the whole subtree is searched.
    if (depthLeft == 0)
        return nullptr;
    for (const auto &child : m_children) {
        if (child->m_name == name && (!className || child->IsClass(*className)))
            return child.get();
        if (Control *found = child->FindInTree(name, className, depthLeft - 1))
            return found;
    }
    return nullptr;
}

Control *Control::FindChildByName(const std::wstring &name, int maxDepth) const
{
    return FindInTree(name, nullptr, maxDepth);
}

Control *Control::FindChildOfClass(const std::wstring &name, const std::wstring &className, int maxDepth) const
{
    Control *found = FindInTree(name, &className, maxDepth);
    // A miss is also written to the log and to the debugger output.
    if (!found) {
        std::string report = MAGA::FormatStr(
            "FindChildByName2 Failed, no window of class [%s] with name of [%s] was found within [%d] levels",
            WideToAnsi(className).c_str(), WideToAnsi(name).c_str(), maxDepth);
        LM_LOG(LOG_WARN, "%s", report.c_str());
        OutputDebugStringA((report + "\n").c_str());
    }
    return found;
}

bool Control::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    // Specific names are tested first, then the layout and text groups; an unknown name returns
    // false.
    bool ok = true;
    if (name == L"name") {
        m_name = value;
    } else if (name == L"text") {
        SetText(value);
    } else if (name == L"accName") {
        m_accName = value;
    } else if (name == L"show") {
        bool show;
        if ((ok = ParseBool(value, show)))
            SetVisible(show);
    } else if (name == L"enable") {
        bool enable;
        if ((ok = ParseBool(value, enable)))
            Enable(enable);
    } else if (name == L"cursor") {
        ok = value == L"hand" || value == L"arrow";
        if (ok)
            m_handCursor = value == L"hand";
    } else if (name == L"skin") {
        const Skin *skin = FindSkin(value);
        // An empty value clears the skin; an unknown skin name is refused and the old skin kept.
        if ((ok = skin != nullptr || value.empty())) {
            m_skin = skin;
            Relayout();
        }
    } else if (name == L"colorBkgnd") {
        if ((ok = ResolveColor(value, m_background)))
            Redraw();
    } else if (name == L"roundness") {
        ok = ParseFloat(value, m_roundness) && m_roundness >= 0;
        Redraw();
    } else if (name == L"cache") {
        ok = ParseBool(value, m_cache);
    } else if (name == L"focusFrame") {
        ok = ParseBool(value, m_focusFrame);
    } else if (LayoutSpec::IsLayoutAttribute(name)) {
        if ((ok = m_layout.SetAttribute(name, value)))
            Relayout();
    } else if (TextStyle::IsTextAttribute(name)) {
        // A font or padding change can change the natural size, hence the relayout.
        if ((ok = m_style.SetAttribute(name, value)))
            Relayout();  // the font may change the natural size
    } else {
        ok = false;
    }
    return ok;
}

void Control::SetText(const std::wstring &text)
{
    // Setting the same text does nothing, so it triggers no relayout or notification.
    if (text == m_text)
        return;
    m_text = text;
    Relayout();
    Notify(ControlChange::Text);
}

bool Control::IsShownInTree() const
{
    // Shown only when this control and every ancestor are visible.
    for (const Control *c = this; c; c = c->m_parent) {
        if (!c->m_visible)
            return false;
    }
    return true;
}

void Control::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (!visible && Host())
        Host()->ForgetControl(*this);
    // The same rectangle is invalidated whether the control appears or disappears.
    Redraw();
    Notify(visible ? ControlChange::Shown : ControlChange::Hidden);
}

bool Control::IsEnabled() const
{
    for (const Control *c = this; c; c = c->m_parent) {
        if (!c->m_enabled)
            return false;
    }
    return true;
}

void Control::Enable(bool enable)
{
    if (enable == m_enabled)
        return;
    m_enabled = enable;
    if (!enable) {
        // Hover and push are cleared directly, not through SetStateFlags, so OnStateChanged and
        // any fade do not run.
        m_state &= ~(kStateHover | kStatePushed);
        if (Host())
            Host()->ForgetControl(*this);
    }
    Redraw();
    Notify(ControlChange::State);
}

// Disabled is derived, not stored: a control under a disabled parent reports kStateDisabled though
// its own m_state lacks it.
DWORD Control::State() const { return m_state | (IsEnabled() ? 0 : kStateDisabled); }

DWORD Control::DrawState() const
{
    DWORD state = State();
    // Without a focus frame, focus is shown with the hover look.
    if ((state & kStateFocused) && !m_focusFrame)
        state |= kStateHover;
    return state;
}

void Control::SetFocus()
{
    // Does nothing unless every condition holds; the caller is not told.
    if (Host() && IsFocusable() && IsShownInTree() && IsEnabled())
        Host()->SetFocusedControl(this);
}

void Control::SetStateFlags(DWORD add, DWORD remove)
{
    DWORD old = m_state;
    // remove is applied before add, so a flag in both ends up set.
    m_state = (m_state & ~remove) | add;
    if (m_state == old)
        return;
    OnStateChanged(old, m_state);
    Redraw();
    // Focus is notified only when gained; a checked change in either direction is notified.
    if (m_state & ~old & kStateFocused)
        Notify(ControlChange::Focused);
    if ((m_state ^ old) & kStateChecked)
        Notify(ControlChange::State);
}

Control *Control::DeepestAt(POINT point)
{
    if (!m_visible || !PtInRect(&m_rect, point))
        return nullptr;
    // Children are tested last to first, so the one painted last, on top, wins. Hidden subtrees
    // are skipped, but disabled controls are still found.
    for (size_t i = m_children.size(); i-- > 0;) {
        if (Control *found = m_children[i]->DeepestAt(point))
            return found;
    }
    return this;
}

bool Control::CoversEarlierSiblings() const
{
    // True when a background with any alpha, or a skin, fills exactly the parent's rectangle.
    return m_visible && m_parent && ((m_background >> 24) != 0 || m_skin) && EqualRect(&m_rect, &m_parent->m_rect);
}

void Control::Arrange(const RECT &rect, float scale)
{
    m_rect = rect;
    // OnArranged runs before any child is placed.
    OnArranged(scale);
    LayoutContext context;
    context.parent = m_rect;
    context.scale = scale;
    size_t placed = 0;
    // Lookups see only children already placed. "prev" is the one just before; a name is searched
    // backwards from the nearest earlier sibling.
    context.sibling = [&](const std::wstring &ref) -> const RECT * {
        if (ref == L"prev")
            return placed > 0 ? &m_children[placed - 1]->m_rect : nullptr;
        for (size_t i = placed; i-- > 0;) {
            if (m_children[i]->m_name == ref)
                return &m_children[i]->m_rect;
        }
        return nullptr;
    };
    for (; placed < m_children.size(); ++placed) {
        Control &child = *m_children[placed];
        // Natural size is asked only if the layout needs it, for the width it supplies.
        RECT place = ResolveLayout(child.m_layout, context, [&](int width) { return child.NaturalSize(scale, width); });
        child.Arrange(place, scale);
    }
}

SIZE Control::NaturalSize(float scale, int width) const
{
    // A skin's frame size in dp times scale, e.g. 20 by 10 at 1.5 gives 30 by 15; text is then not
    // measured.
    if (m_skin) {
        SIZE frame = m_skin->FrameSize();
        return SIZE{lroundf(frame.cx * scale), lroundf(frame.cy * scale)};
    }
    return TextSize(scale, width);
}

Gdiplus::Font &Control::FontFor(DWORD state, float scale) const
{
    return Fonts().Get(m_style.FontFor(state), scale);
}

RECT Control::TextRect(float scale) const
{
    // Padding is in dp, ordered left, top, right, bottom.
    const float *p = m_style.padding;
    return RECT{m_rect.left + lroundf(p[0] * scale), m_rect.top + lroundf(p[1] * scale),
                m_rect.right - lroundf(p[2] * scale), m_rect.bottom - lroundf(p[3] * scale)};
}

SIZE Control::TextSize(float scale, int width) const
{
    const float *p = m_style.padding;
    int padX = lroundf((p[0] + p[2]) * scale), padY = lroundf((p[1] + p[3]) * scale);
    // A wrap width is used only when wrapping and a width is given, e.g. width 200 with 8 plus 8
    // dp padding at 1.5 wraps at 176.
    int wrapWidth = m_style.format.wrap && width > 0 ? std::max(1, width - padX) : 0;
    // Measured with the normal-state font, so a hover underline never changes the size.
    SIZE text = m_text.empty() ? SIZE{0, 0} : Fonts().Measure(m_text, FontFor(kStateNormal, scale), wrapWidth);
    return SIZE{text.cx + padX, text.cy + padY};
}

void Control::Paint(Canvas &canvas)
{
    // A hidden or clipped-out control skips its whole subtree.
    if (!m_visible || !canvas.IsVisible(m_rect))
        return;
    PaintSelf(canvas);
    PaintChildren(canvas);
    // Drawn after the children so the frame lies on top of them.
    if (HasFocus() && m_focusFrame)
        canvas.DrawFocusFrame(m_rect);
}

void Control::PaintSelf(Canvas &canvas)
{
    // roundness is in dp and scaled here to device pixels.
    canvas.FillRoundRect(m_rect, m_roundness * canvas.Scale(), m_background);
    DWORD state = DrawState();
    PaintSkin(canvas, state);
    if (!m_text.empty()) {
        canvas.DrawText(m_text, FontFor(state, canvas.Scale()), m_style.ColorFor(state), TextRect(canvas.Scale()),
                        m_style.format);
    }
}

void Control::PaintSkin(Canvas &canvas, DWORD state)
{
    if (m_skin)
        m_skin->Draw(canvas, m_rect, state);
}

void Control::PaintChildren(Canvas &canvas)
{
    if (m_children.empty())
        return;
    // Children are clipped to their parent's rectangle.
    canvas.PushClip(m_rect);
    for (const auto &child : m_children)
        child->Paint(canvas);
    canvas.Pop();
}

// Several handlers may share an id; a multimap runs them in the order they were added.
void Control::Subscribe(int eventId, EventHandler handler) { m_handlers.emplace(eventId, std::move(handler)); }

void Control::FireEvent(Event &event)
{
    auto range = m_handlers.equal_range(event.id);
    for (auto it = range.first; it != range.second; ++it)
        it->second(event);
    // Local handlers run first, then the host gets the same event.
    if (ControlHost *host = Host())
        host->DispatchEvent(event);
}

ControlHost *Control::Host() const
{
    // Only the root's host pointer counts; a child's own m_host is not read.
    const Control *root = this;
    while (root->m_parent)
        root = root->m_parent;
    return root->m_host;
}

void Control::Redraw()
{
    if (ControlHost *host = Host())
        host->Invalidate(m_rect);
}

void Control::Notify(ControlChange change)
{
    if (ControlHost *host = Host())
        host->ControlChanged(*this, change);
}

void Control::Relayout()
{
    if (ControlHost *host = Host())
        host->Relayout();
}

}  // namespace DUI
