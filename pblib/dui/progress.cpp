/*
 * Keeps an integer value clamped to [min, max] and paints the bar skin over the part of the width
 * that the value covers. SetAttribute routes min, max and value through SetRange and SetValue, so
 * layout values get the same clamping, redraw and change notification as calls from code. Other
 * names fall through to Control.
 */
#include "pblib/dui/progress.h"

#include "pblib/dui/application.h"
#include "pblib/dui/skin.h"

namespace DUI {

bool ProgressBar::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"bkgndSkin" || name == L"posSkin") {
        // A skin name that is not found rejects the attribute.
        const Skin *skin = FindSkin(value);
        if (!skin)
            return false;
        (name == L"bkgndSkin" ? m_background : m_bar) = skin;
        Redraw();
        return true;
    }
    int number;
    if (name == L"min" || name == L"max") {
        if (!ParseInt(value, number))
            return false;
        // Only one end changes per attribute. Setting min=150 while max is 100 gives the range
        // 150..150. A value set before min and max is clamped to the range in force at that time,
        // which is 0..100 at first.
        SetRange(name == L"min" ? number : m_min, name == L"max" ? number : m_max);
        return true;
    }
    if (name == L"value") {
        if (!ParseInt(value, number))
            return false;
        SetValue(number);
        return true;
    }
    if (name == L"showPercent")
        return ParseBool(value, m_showPercent);
    return Control::SetAttribute(name, value);
}

void ProgressBar::SetRange(int minimum, int maximum)
{
    m_min = minimum;
    m_max = std::max(minimum, maximum);
    // Clamps the current value into the new range.
    SetValue(m_value);
}

void ProgressBar::SetValue(int value)
{
    value = std::min(std::max(value, m_min), m_max);
    // An unchanged value causes no redraw and no notification.
    if (value == m_value)
        return;
    m_value = value;
    Redraw();
    Notify(ControlChange::Value);
}

// MulDiv rounds: a value of 1 in 0..3 gives 33.
int ProgressBar::Percent() const { return m_max > m_min ? MulDiv(100, m_value - m_min, m_max - m_min) : 0; }

void ProgressBar::PaintSelf(Canvas &canvas)
{
    Control::PaintSelf(canvas);
    const RECT &r = Rect();
    if (m_background)
        m_background->Draw(canvas, r, State());
    if (m_bar && m_max > m_min && m_value > m_min) {
        RECT done = r;
        // At a width of 200 and value 25 of 0..100, right is left + 50.
        done.right = r.left + MulDiv(r.right - r.left, m_value - m_min, m_max - m_min);
        m_bar->Draw(canvas, done, State());
    }
    if (m_showPercent) {
        TextFormat centred;
        centred.align = HAlign::Center;
        canvas.DrawText(std::to_wstring(Percent()) + L"%", FontFor(State(), canvas.Scale()),
                        Style().ColorFor(State()), r, centred);
    }
}

}  // namespace DUI
