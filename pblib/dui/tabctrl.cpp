/*
 * Keeps one TabPage child visible at a time; pages are counted among the children by class, so
 * other children do not take an index. SetCurSel either switches visibility at once or, when
 * animateSteps is above zero and the control is shown in a host, keeps both pages visible and lets
 * a 10 ms timer advance m_slideStep. While m_slideFrom is set, PaintChildren draws the two pages
 * shifted side by side, and EndSlide clears it and goes back to showing only the current page.
 */
#include "pblib/dui/tabctrl.h"

#include "pblib/dui/controlhost.h"

namespace DUI {

namespace {

const int kSlideTimer = 1;
const UINT kSlideInterval = 10;

}  // namespace

bool TabPage::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"title") {
        m_title = value;
        return true;
    }
    return Control::SetAttribute(name, value);
}

bool TabControl::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    int number;
    if (name == L"curSel") {
        if (!ParseInt(value, number) || number < 0)
            return false;
        // Before the pages are loaded PageCount is 0, so the index is only stored; OnLoaded falls
        // back to page 0 when no such page exists.
        if (PageCount() == 0)  // still loading: OnLoaded shows it
            m_current = number;
        else
            return SetCurSel(number);
        return true;
    }
    if (name == L"animateSteps")
        return ParseInt(value, m_steps) && m_steps >= 0;
    return Control::SetAttribute(name, value);
}

void TabControl::OnLoaded()
{
    if (!Page(m_current))
        m_current = 0;
    ShowOnlyCurrent();
}

int TabControl::PageCount() const
{
    int count = 0;
    for (size_t i = 0; i < ChildCount(); ++i)
        count += Child(i)->IsClass(TabPage::kClassName) ? 1 : 0;
    return count;
}

TabPage *TabControl::Page(int index) const
{
    // The index counts down at each page, and the page at which it reaches zero is returned; a
    // negative index never enters the loop.
    for (size_t i = 0; i < ChildCount() && index >= 0; ++i) {
        if (Child(i)->IsClass(TabPage::kClassName) && index-- == 0)
            return static_cast<TabPage *>(Child(i));
    }
    return nullptr;
}

int TabControl::FindPage(const std::wstring &title) const
{
    for (int i = 0; TabPage *page = Page(i); ++i) {
        if (page->Title() == title)
            return i;
    }
    return -1;
}

bool TabControl::SetCurSel(const std::wstring &title) { return SetCurSel(FindPage(title)); }

bool TabControl::SetCurSel(int index)
{
    if (!Page(index))
        return false;
    if (index == m_current)
        return true;
    // A running slide is ended first, so at most one slide runs and m_slideFrom always names the
    // page next to the new one.
    EndSlide();
    int previous = m_current;
    m_current = index;
    if (m_steps > 0 && Host() && IsShownInTree()) {
        m_slideFrom = previous;
        m_slideStep = 0;
        Page(m_current)->SetVisible(true);  // both show while the slide runs
        Host()->StartTimer(*this, kSlideTimer, kSlideInterval);
        return true;
    }
    ShowOnlyCurrent();
    return true;
}

void TabControl::ShowOnlyCurrent()
{
    for (int i = 0; TabPage *page = Page(i); ++i)
        page->SetVisible(i == m_current);
}

void TabControl::EndSlide()
{
    if (m_slideFrom < 0)
        return;
    m_slideFrom = -1;
    if (Host())
        Host()->StopTimer(*this, kSlideTimer);
    ShowOnlyCurrent();
    Redraw();
}

void TabControl::OnTimer(int id)
{
    if (id != kSlideTimer)
        return;
    // With animateSteps="30" the slide ends on the 30th tick of the timer; every earlier tick only
    // redraws.
    if (++m_slideStep >= m_steps)
        EndSlide();
    else
        Redraw();
}

void TabControl::PaintChildren(Canvas &canvas)
{
    if (m_slideFrom < 0) {
        Control::PaintChildren(canvas);
        return;
    }
    // The old page leaves towards one side while the new one follows it in, easing out.
    float t = static_cast<float>(m_slideStep) / m_steps;
    // Halfway through, t = 0.5 gives eased = 0.75, so on a 400 px wide control moving forward the
    // old page is shifted 300 px left and the new page is drawn 100 px from the left edge.
    float eased = 1 - (1 - t) * (1 - t);
    int width = Rect().right - Rect().left;
    int direction = m_current > m_slideFrom ? 1 : -1;
    int shift = static_cast<int>(direction * width * eased);
    // Clipping to the control hides the parts of both pages pushed outside it; the three pushes
    // are popped in reverse order.
    canvas.PushClip(Rect());
    canvas.PushOffset(-shift, 0);
    Page(m_slideFrom)->Paint(canvas);
    canvas.Pop();
    canvas.PushOffset(direction * width - shift, 0);
    Page(m_current)->Paint(canvas);
    canvas.Pop();
    canvas.Pop();
}

}  // namespace DUI
