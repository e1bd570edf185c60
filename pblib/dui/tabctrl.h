// A tab control without headers: its pages fill it and one is shown at a time. Pages are found
// by their title; animateSteps="30" slides the new page in over that many 10 ms steps.
#pragma once

#include "pblib/dui/control.h"

namespace DUI {

class TabPage : public Control {
    DUI_CLASS(L"page", Control)
public:
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;  // title
    const std::wstring &Title() const { return m_title; }

private:
    std::wstring m_title;
};

class TabControl : public Control {
    DUI_CLASS(L"tabctrl", Control)
public:
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;  // curSel, animateSteps
    void OnLoaded() override;

    int PageCount() const;
    TabPage *Page(int index) const;  // null out of range
    int FindPage(const std::wstring &title) const;  // -1 when none has it
    int CurSel() const { return m_current; }
    // False for a page that does not exist; selecting the current page changes nothing.
    bool SetCurSel(int index);
    bool SetCurSel(const std::wstring &title);
    bool IsSliding() const { return m_slideFrom >= 0; }
    void OnTimer(int id) override;

protected:
    void PaintChildren(Canvas &canvas) override;

private:
    void ShowOnlyCurrent();
    void EndSlide();

    int m_current = 0;
    int m_steps = 0;       // 0: switch at once
    int m_slideFrom = -1;  // the page sliding out, or -1
    int m_slideStep = 0;
};

}  // namespace DUI
