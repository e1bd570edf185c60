// A horizontal progress bar: the background skin across the whole control and the bar skin over
// the part that value covers between min and max; showPercent="1" adds the percentage text.
#pragma once

#include "pblib/dui/control.h"

namespace DUI {

class ProgressBar : public Control {
    DUI_CLASS(L"progress", Control)
public:
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;
    void SetValue(int value);  // limited to the range
    int Value() const { return m_value; }
    int Percent() const;  // of the way from min to max, 0 for an empty range
    void SetRange(int minimum, int maximum);

protected:
    void PaintSelf(Canvas &canvas) override;

private:
    const Skin *m_background = nullptr, *m_bar = nullptr;
    int m_min = 0, m_max = 100, m_value = 0;
    bool m_showPercent = false;
};

}  // namespace DUI
