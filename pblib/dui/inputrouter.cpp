/*
 * Routes window input into a control tree held by reference. Mouse targeting climbs from the
 * deepest control at a point to the first that accepts the mouse. m_hot, m_pressed and m_focused
 * track hover, capture and focus, and each change updates the state flags. Forget clears these for
 * a subtree that was hidden or disabled, and Settle later repairs the focus.
 */
#include "pblib/dui/inputrouter.h"

#include <algorithm>

#include "pblib/dui/control.h"

namespace DUI {

namespace {

void CollectFocusable(const Control &parent, std::vector<Control *> &order, Control *&layer)
{
    size_t before = order.size();
    for (size_t i = 0; i < parent.ChildCount(); ++i) {
        Control *child = parent.Child(i);
        if (!child->IsVisible())
            continue;
        // A visible child that covers earlier siblings drops everything this call collected from
        // them, so Tab cannot reach what lies under it. The first child is exempt, and the last
        // such overlay met in the walk becomes the layer.
        if (child->CoversEarlierSiblings() && i > 0) {  // an overlay, not a first background
            order.resize(before);
            layer = child;
        }
        // A child joins the order before its descendants. A hidden child is skipped with its whole
        // subtree, but a disabled one still has its descendants walked.
        if (child->IsFocusable() && child->IsEnabled())
            order.push_back(child);
        CollectFocusable(*child, order, layer);
    }
}

// Lines top to bottom, each left to right: a control joins the line of the topmost control not
// yet placed when its middle lies above that control's bottom edge.
void SortInReadingOrder(std::vector<Control *> &controls)
{
    std::stable_sort(controls.begin(), controls.end(),
                     [](const Control *a, const Control *b) { return a->Rect().top < b->Rect().top; });
    for (auto line = controls.begin(); line != controls.end();) {
        const LONG bottom = (*line)->Rect().bottom;
        // A line ends at the first control whose vertical middle is at or below the leader's
        // bottom: with the leader spanning 10..30, a control spanning 20..40 (middle 30) starts a
        // new line.
        auto end = std::find_if(line + 1, controls.end(), [bottom](const Control *c) {
            return (c->Rect().top + c->Rect().bottom) / 2 >= bottom;
        });
        std::stable_sort(line, end, [](const Control *a, const Control *b) { return a->Rect().left < b->Rect().left; });
        line = end;
    }
}

bool Contains(const std::vector<Control *> &controls, const Control *control)
{
    return control && std::find(controls.begin(), controls.end(), control) != controls.end();
}

}  // namespace

Control *InputRouter::TargetAt(POINT point) const
{
    for (Control *c = m_root.DeepestAt(point); c; c = c->Parent()) {
        if (c->AcceptsMouse())
            return c;
    }
    return nullptr;
}

bool InputRouter::IsCaptionAt(POINT point) const
{
    // An interactive control found before any caption wins, so controls placed on a caption still
    // get the mouse.
    for (Control *c = m_root.DeepestAt(point); c; c = c->Parent()) {
        if (c->AcceptsMouse())
            return false;
        if (c->IsCaption())
            return true;
    }
    return false;
}

void InputRouter::SetHot(Control *control)
{
    if (control == m_hot)
        return;
    Control *old = m_hot;
    m_hot = control;
    if (old) {
        old->SetStateFlags(0, kStateHover);
        old->OnMouseLeave();
    }
    // A disabled control can become hot, and later gets OnMouseLeave, but never shows the hover
    // flag.
    if (m_hot && m_hot->IsEnabled())
        m_hot->SetStateFlags(kStateHover, 0);
}

void InputRouter::MouseMove(POINT point)
{
    // While a press lasts, hover does not move; only the pushed look follows whether the pointer
    // is inside the pressed control.
    if (m_pressed) {
        bool inside = PtInRect(&m_pressed->Rect(), point) != FALSE;
        m_pressed->SetStateFlags(inside ? kStatePushed : 0, inside ? 0 : kStatePushed);
        m_pressed->OnMouseMove(point);
        return;
    }
    SetHot(TargetAt(point));
    if (m_hot)
        m_hot->OnMouseMove(point);
}

void InputRouter::MouseLeave()
{
    if (!m_pressed)
        SetHot(nullptr);
}

void InputRouter::ButtonDown(POINT point)
{
    Control *target = TargetAt(point);
    SetHot(target);
    if (!target || !target->IsEnabled())
        return;
    m_pressed = target;
    target->SetStateFlags(kStatePushed, 0);
    target->OnMouseDown(point);
}

void InputRouter::ButtonUp(POINT point)
{
    if (!m_pressed)
        return;
    Control *pressed = m_pressed;
    m_pressed = nullptr;
    bool inside = PtInRect(&pressed->Rect(), point) != FALSE;
    pressed->SetStateFlags(0, kStatePushed);
    pressed->OnMouseUp(point);
    // A click needs a release inside the pressed control's rect, and the control must still be
    // enabled and shown, since OnMouseUp may have changed that.
    if (inside && pressed->IsEnabled() && pressed->IsShownInTree())
        pressed->OnClick();
    MouseMove(point);
}

bool InputRouter::Wheel(POINT point, int delta)
{
    for (Control *c = TargetAt(point); c; c = c->Parent()) {
        if (c->IsEnabled() && c->OnMouseWheel(delta))
            return true;
    }
    return m_focused && m_focused->OnMouseWheel(delta);
}

std::vector<Control *> InputRouter::FocusOrder(Control **layer) const
{
    std::vector<Control *> order;
    Control *covering = nullptr;
    CollectFocusable(m_root, order, covering);
    SortInReadingOrder(order);
    if (layer)
        *layer = covering;
    return order;
}

bool InputRouter::KeyDown(UINT key, bool shift)
{
    if (key == VK_TAB) {
        std::vector<Control *> order = FocusOrder();
        if (order.empty())
            return false;
        auto at = std::find(order.begin(), order.end(), m_focused);
        size_t index;
        // When no focused control is in the order, Tab starts at the first control and Shift+Tab
        // at the last.
        if (at == order.end())
            index = shift ? order.size() - 1 : 0;
        else
            index = (at - order.begin() + (shift ? order.size() - 1 : 1)) % order.size();
        SetFocus(order[index]);
        return true;
    }
    return m_focused && m_focused->IsEnabled() && m_focused->OnKeyDown(key);
}

void InputRouter::SetFocus(Control *control)
{
    if (control == m_focused)
        return;
    if (m_focused)
        m_focused->SetStateFlags(0, kStateFocused);
    m_focused = control;
    if (m_focused)
        m_focused->SetStateFlags(kStateFocused, 0);
}

void InputRouter::Forget(Control &control)
{
    if (m_hot && m_hot->IsWithin(control))
        SetHot(nullptr);
    if (m_pressed && m_pressed->IsWithin(control)) {
        m_pressed->SetStateFlags(0, kStatePushed);
        m_pressed = nullptr;
    }
    if (m_focused && m_focused->IsWithin(control)) {
        // The focus is kept in m_lost so Settle can hand it back once the control is shown again.
        m_lost = m_focused;
        SetFocus(nullptr);
    }
}

void InputRouter::Shown(Control &control) { m_shownLast = &control; }

bool InputRouter::Settle()
{
    Control *const focused = m_focused;
    Control *layer = nullptr;
    std::vector<Control *> order = FocusOrder(&layer);
    // Overlays that went away give the focus back to what had it before them.
    bool overlayGone = false;
    Control *before = nullptr;
    // Pops every hidden overlay from the top; before ends up as the focus saved by the lowest one
    // popped.
    while (!m_layers.empty() && !m_layers.back().overlay->IsShownInTree()) {
        before = m_layers.back().before;
        m_layers.pop_back();
        overlayGone = true;
    }
    if (overlayGone && !Contains(order, m_focused))
        m_lost = before;  // null: nothing had the focus, nothing gets it
    if (layer && (m_layers.empty() || m_layers.back().overlay != layer)) {
        // A new covering overlay saves the current focus, or else the lost one, and gives the
        // focus to its first reachable control.
        m_layers.push_back(Layer{layer, m_focused ? m_focused : m_lost});
        m_lost = nullptr;
        SetFocus(order.empty() ? nullptr : order.front());
        return m_focused != focused;
    }
    if (Contains(order, m_focused)) {
        m_lost = nullptr;
        return false;
    }
    if (m_focused) {  // covered by an overlay that did not take the focus itself
        m_lost = m_focused;
        SetFocus(nullptr);
    }
    if (m_lost)
        FocusReplacement(order);
    return m_focused != focused;
}

void InputRouter::FocusReplacement(const std::vector<Control *> &order)
{
    Control *next = Contains(order, m_lost) ? m_lost : nullptr;
    // Fallbacks in order: the lost control if Tab can reach it again, then the first reachable
    // control inside the latest shown control, then the first reachable control overall.
    for (size_t i = 0; !next && m_shownLast && i < order.size(); ++i) {
        if (order[i]->IsWithin(*m_shownLast))
            next = order[i];
    }
    if (!next && !order.empty())
        next = order.front();
    if (!next)
        return;  // nothing can take it yet (a page turn hides everything): the next call tries again
    m_lost = nullptr;
    SetFocus(next);
}

}  // namespace DUI
