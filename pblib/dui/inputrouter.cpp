#include "pblib/dui/inputrouter.h"

#include <algorithm>

#include "pblib/dui/control.h"

namespace DUI {

namespace {

bool IsWithin(const Control *control, const Control &ancestor)
{
    for (; control; control = control->Parent()) {
        if (control == &ancestor)
            return true;
    }
    return false;
}

void CollectFocusable(const Control &parent, std::vector<Control *> &order)
{
    size_t before = order.size();
    for (size_t i = 0; i < parent.ChildCount(); ++i) {
        Control *child = parent.Child(i);
        if (!child->IsVisible())
            continue;
        if (child->CoversEarlierSiblings())
            order.resize(before);
        if (child->IsFocusable() && child->IsEnabled())
            order.push_back(child);
        CollectFocusable(*child, order);
    }
}

}  // namespace

Control *InputRouter::Deepest(Control &control, POINT point) const
{
    if (!control.IsVisible() || !PtInRect(&control.Rect(), point))
        return nullptr;
    for (size_t i = control.ChildCount(); i-- > 0;) {
        if (Control *found = Deepest(*control.Child(i), point))
            return found;
    }
    return &control;
}

Control *InputRouter::TargetAt(POINT point) const
{
    for (Control *c = Deepest(m_root, point); c; c = c->Parent()) {
        if (c->AcceptsMouse())
            return c;
    }
    return nullptr;
}

bool InputRouter::IsCaptionAt(POINT point) const
{
    for (Control *c = Deepest(m_root, point); c; c = c->Parent()) {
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
    if (m_hot && m_hot->IsEnabled())
        m_hot->SetStateFlags(kStateHover, 0);
}

void InputRouter::MouseMove(POINT point)
{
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

std::vector<Control *> InputRouter::FocusOrder() const
{
    std::vector<Control *> order;
    CollectFocusable(m_root, order);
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
    if (IsWithin(m_hot, control))
        SetHot(nullptr);
    if (IsWithin(m_pressed, control)) {
        m_pressed->SetStateFlags(0, kStatePushed);
        m_pressed = nullptr;
    }
    if (IsWithin(m_focused, control))
        SetFocus(nullptr);
}

}  // namespace DUI
