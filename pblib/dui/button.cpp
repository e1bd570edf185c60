/*
 * Implements the pressable controls. A Button turns a click, or Space or Enter, into an on_command
 * event. With animate set, it cross-fades its skin over a timer after a hover or push change. A
 * CheckBox uses the same input path, but its click toggles the checked state flag; SetStateFlags
 * then calls OnStateChanged, which fires on_state_changed. It also lays out a skin box beside its
 * text. m_fadeFrom and m_fadeStep are shared by OnStateChanged, OnTimer and PaintSkin.
 */
#include "pblib/dui/button.h"

#include "pblib/dui/controlhost.h"
#include "pblib/dui/skin.h"

namespace DUI {

namespace {

// A timer id local to this control; OnTimer ignores any other id.
const int kFadeTimer = 1;
const int kFadeSteps = 6;
const UINT kFadeInterval = 16;  // about 100 ms for the whole fade
const float kCheckBoxGap = 5;   // dp between the box and its text

}  // namespace

// Starting at kFadeSteps means no fade is running, so the first paint draws the plain state.
Button::Button() : m_fadeStep(kFadeSteps)
{
    Style().format.align = HAlign::Center;
}

bool Button::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"animate")
        return ParseBool(value, m_animate);
    return Control::SetAttribute(name, value);
}

void Button::OnClick()
{
    // A disabled button raises no event, whether it is reached by mouse or by key.
    if (!IsEnabled())
        return;
    Event event{kEventCommand, L"on_command", *this};
    FireEvent(event);
}

bool Button::OnKeyDown(UINT key)
{
    // Other keys return false, so they stay unhandled here.
    if (key != VK_SPACE && key != VK_RETURN)
        return false;
    OnClick();
    return true;
}

void Button::OnStateChanged(DWORD oldState, DWORD newState)
{
    const DWORD kLook = kStateHover | kStatePushed;
    // Only a change in hover or push starts a fade; focus, checked or disabled changes repaint at
    // once. Without a host there is no timer, so nothing starts.
    if (!m_animate || !Host() || (oldState & kLook) == (newState & kLook))
        return;
    // The old state is kept so PaintSkin can draw it under the new one; a new change restarts the
    // fade from step 0.
    m_fadeFrom = oldState;
    m_fadeStep = 0;
    Host()->StartTimer(*this, kFadeTimer, kFadeInterval);
}

void Button::OnTimer(int id)
{
    if (id != kFadeTimer)
        return;
    // At the sixth tick the timer stops, and PaintSkin draws the final state alone; Redraw still
    // runs on that tick so the end look appears.
    if (++m_fadeStep >= kFadeSteps && Host())
        Host()->StopTimer(*this, kFadeTimer);
    Redraw();
}

void Button::PaintSkin(Canvas &canvas, DWORD state)
{
    const Skin *skin = SkinOf();
    if (!skin)
        return;
    if (m_fadeStep >= kFadeSteps) {
        skin->Draw(canvas, Rect(), state);
        return;
    }
    // The old look keeps the current disabled flag; the new state goes on top with rising alpha,
    // e.g. step 3 of 6 gives 255*3/6 = 127.
    skin->Draw(canvas, Rect(), m_fadeFrom | (state & kStateDisabled));
    skin->Draw(canvas, Rect(), state, static_cast<BYTE>(255 * m_fadeStep / kFadeSteps));
}

Link::Link() { Style().format.align = HAlign::Left; }

CheckBox::CheckBox() { Style().format.align = HAlign::Left; }

bool CheckBox::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"checked") {
        bool checked;
        if (!ParseBool(value, checked))
            return false;
        SetChecked(checked);
        return true;
    }
    if (name == L"inverseLook")
        return ParseBool(value, m_inverseLook);
    return Button::SetAttribute(name, value);
}

void CheckBox::SetChecked(bool checked)
{
    // SetStateFlags does nothing when the flag already matches, so setting the same value fires no
    // event.
    SetStateFlags(checked ? kStateChecked : 0, checked ? 0 : kStateChecked);
}

void CheckBox::OnClick()
{
    // The toggle goes through SetStateFlags to OnStateChanged; Button::OnClick is not called, so a
    // check box fires no on_command.
    if (IsEnabled())
        SetChecked(!IsChecked());
}

void CheckBox::OnStateChanged(DWORD oldState, DWORD newState)
{
    // The base call keeps the hover and push fade for check boxes too.
    Button::OnStateChanged(oldState, newState);
    if ((oldState ^ newState) & kStateChecked) {
        Event event{kEventStateChanged, L"on_state_changed", *this, oldState, newState};
        FireEvent(event);
    }
}

SIZE CheckBox::BoxSize(float scale) const
{
    // Without a skin a 13 by 13 dp box is assumed; at scale 1.5 that becomes 20 by 20 (19.5
    // rounded).
    SIZE frame = SkinOf() ? SkinOf()->FrameSize() : SIZE{13, 13};
    return SIZE{lroundf(frame.cx * scale), lroundf(frame.cy * scale)};
}

SIZE CheckBox::NaturalSize(float scale, int width) const
{
    SIZE box = BoxSize(scale), text = TextSize(scale, width);
    // The gap is there only when there is text; e.g. at scale 2 a box of 26, gap 10 and text 80
    // give a width of 116.
    LONG gap = Text().empty() ? 0 : lroundf(kCheckBoxGap * scale);
    return SIZE{box.cx + gap + text.cx, std::max(box.cy, text.cy)};
}

void CheckBox::PaintSelf(Canvas &canvas)
{
    DWORD state = DrawState();
    SIZE box = BoxSize(canvas.Scale());
    const RECT &r = Rect();
    // Centres the box vertically; an odd leftover pixel goes below it.
    LONG top = r.top + (r.bottom - r.top - box.cy) / 2;
    RECT boxRect = {r.left, top, r.left + box.cx, top + box.cy};
    if (SkinOf())
        SkinOf()->Draw(canvas, boxRect, state);
    RECT textRect = TextRect(canvas.Scale());
    // The text starts after the box and the gap, in place of the left padding; the other three
    // paddings still apply.
    textRect.left = boxRect.right + canvas.Px(kCheckBoxGap);
    canvas.DrawText(Text(), FontFor(state, canvas.Scale()), Style().ColorFor(state), textRect, Style().format);
}

}  // namespace DUI
