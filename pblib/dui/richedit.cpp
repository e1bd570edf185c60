/*
 * A read-only viewer that parses RTF into a document, lays it out into a flow at the text width,
 * and scrolls it vertically with an embedded scrollbar. m_flowWidth caches the width of the last
 * flow layout. Attribute changes, new documents and scale changes set it to -1 so that the next
 * Reflow lays the text out again. OnArranged places the scrollbar at the right edge and then
 * reflows, which also updates the scroll range. The mouse and key handlers forward to the
 * scrollbar or to ScrollTo and redraw only when the scrollbar reports a change.
 */
#include "pblib/dui/richedit.h"

#include "pblib/common/clog.h"
#include "pblib/dui/application.h"
#include "pblib/dui/skin.h"

namespace DUI {

namespace {

const float kLineStep = 20;     // dp per arrow key press
const float kWheelStep = 60;    // dp per wheel notch
// Used as the flow width when word wrap is off, so lines break only at paragraph ends in practice.
const int kUnwrappedWidth = 100000;

// Attributes that only confirm what this viewer always does.
struct FixedFlag {
    const wchar_t *name;
    const wchar_t *value;
};
// Each flag is accepted only with exactly this value after trimming, so readOnly="0" fails.
const FixedFlag kFixedFlags[] = {
    {L"readOnly", L"1"},   {L"multiLines", L"1"},  {L"autoVScroll", L"1"}, {L"wantReturn", L"0"},
    {L"hscrollBar", L"0"}, {L"sbArrowSize", L"0"}, {L"sbEnable", L"3"},
};

}  // namespace

RichEdit::RichEdit() { SetFocusFrame(false); }

bool RichEdit::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    for (const FixedFlag &flag : kFixedFlags) {
        if (name == flag.name)
            return TrimText(value) == flag.value;
    }
    if (name == L"rtf") {
        std::string bytes;
        Application *app = Application::Current();
        // The value is a resource address resolved by the current application, and the load fails
        // when there is none.
        if (!app || !app->LoadResource(value, bytes)) {
            LM_LOG(LOG_ERROR, "[RichEdit::SetAttribute] no document %s", WideToAnsi(value).c_str());
            return false;
        }
        return LoadRtf(bytes);
    }
    if (name == L"sbSkin") {
        const Skin *skin = FindSkin(value);
        // The class check makes the static_cast below valid.
        if (!skin || !skin->IsClass(ScrollbarSkin::kClassName))
            return false;
        m_scrollbar.SetSkin(static_cast<const ScrollbarSkin *>(skin));
        Relayout();
        return true;
    }
    bool ok = false;
    if (name == L"sbWidth")
        ok = ParseFloat(value, m_scrollbarWidth) && m_scrollbarWidth >= 0;
    else if (name == L"vscrollBar")
        ok = ParseBool(value, m_showScrollbar);
    else if (name == L"wordWrap")
        ok = ParseBool(value, m_wordWrap);
    else
        return Control::SetAttribute(name, value);
    // Each of these attributes can change the text width, so the cached flow is dropped before the
    // relayout.
    m_flowWidth = -1;
    Relayout();
    return ok;
}

bool RichEdit::LoadRtf(const std::string &bytes)
{
    Rtf::Document document;
    std::string error;
    if (!Rtf::Parse(bytes, document, &error)) {
        LM_LOG(LOG_ERROR, "[RichEdit::LoadRtf] not a document: %s", error.c_str());
        return false;
    }
    m_document = std::move(document);
    m_flowWidth = -1;
    Relayout();
    return true;
}

RECT RichEdit::TextArea() const
{
    RECT area = TextRect(m_scale);  // the padding stays between the text and the scrollbar
    // The scrollbar's width is taken off the right side, and a hidden scrollbar has zero width.
    area.right -= m_scrollbar.Rect().right - m_scrollbar.Rect().left;
    return area;
}

void RichEdit::OnArranged(float scale)
{
    // A new scale changes the pixel size of the text, so the flow is laid out again even at the
    // same width.
    if (scale != m_scale)
        m_flowWidth = -1;
    m_scale = scale;
    const Skin *skin = m_scrollbar.Skin();
    // The scrollbar width comes from sbWidth, otherwise from the skin's frame width, otherwise 0.
    float widthDp = m_scrollbarWidth >= 0 ? m_scrollbarWidth : skin ? skin->FrameSize().cx : 0;
    const RECT &r = Rect();
    LONG width = m_showScrollbar ? lroundf(widthDp * scale) : 0;
    m_scrollbar.SetRect(RECT{r.right - width, r.top, r.right, r.bottom});
    m_scrollbar.SetScale(scale);
    Reflow();
}

void RichEdit::Reflow()
{
    RECT area = TextArea();
    int width = m_wordWrap ? area.right - area.left : kUnwrappedWidth;
    // The text is laid out again only when the width changes, but the range is set every time
    // because the visible height may have changed.
    if (width != m_flowWidth) {
        m_flow.Layout(m_document, width, m_scale, Style().font.face);
        m_flowWidth = width;
    }
    m_scrollbar.SetRange(m_flow.Height(), area.bottom - area.top);
}

void RichEdit::ScrollTo(int position)
{
    if (m_scrollbar.SetPosition(position))
        Redraw();
}

void RichEdit::OnMouseDown(POINT point)
{
    SetFocus();
    if (m_scrollbar.MouseDown(point))
        Redraw();
}

void RichEdit::OnMouseMove(POINT point)
{
    if (m_scrollbar.MouseMove(point))
        Redraw();
}

void RichEdit::OnMouseUp(POINT)
{
    if (m_scrollbar.MouseUp())
        Redraw();
}

void RichEdit::OnMouseLeave()
{
    if (m_scrollbar.MouseLeave())
        Redraw();
}

bool RichEdit::OnMouseWheel(int delta)
{
    if (!m_scrollbar.IsNeeded())
        return false;
    // A positive delta scrolls up. One notch of 120 at scale 1.5 gives MulDiv(120, 90, 120) = 90
    // pixels.
    ScrollTo(ScrollPosition() - MulDiv(delta, lroundf(kWheelStep * m_scale), WHEEL_DELTA));
    return true;
}

bool RichEdit::OnKeyDown(UINT key)
{
    // A page is the visible height minus one line, and at least one line. With a page of 300 and a
    // line of 30 it moves 270, so one line stays in view.
    int line = lroundf(kLineStep * m_scale), page = std::max(line, m_scrollbar.Page() - line);
    int position = ScrollPosition();
    switch (key) {
    case VK_UP: position -= line; break;
    case VK_DOWN: position += line; break;
    case VK_PRIOR: position -= page; break;
    case VK_NEXT: position += page; break;
    case VK_HOME: position = 0; break;
    case VK_END: position = ScrollMaximum(); break;
    default: return false;
    }
    // The new position is handed to SetPosition as computed, and a redraw happens only when the
    // scrollbar reports a change.
    ScrollTo(position);
    return true;
}

void RichEdit::PaintSelf(Canvas &canvas)
{
    Control::PaintSelf(canvas);
    RECT area = TextArea();
    int top = ScrollPosition();
    // The clip keeps the text out of the scrollbar.
    canvas.PushClip(area);
    // The flow is shifted up by the scroll position, and only the visible band from top to top
    // plus the area height is passed for painting.
    m_flow.Paint(canvas, POINT{area.left, area.top - top}, top, top + (area.bottom - area.top),
                 Style().ColorFor(State()));
    canvas.Pop();
    m_scrollbar.Paint(canvas);
}

// Every paragraph, including the last, ends with CRLF, and formatting is dropped.
std::wstring RichEdit::PlainText() const
{
    std::wstring text;
    for (const Rtf::Paragraph &paragraph : m_document.paragraphs) {
        for (const Rtf::Run &run : paragraph.runs)
            text += run.text;
        text += L"\r\n";
    }
    return text;
}

}  // namespace DUI
