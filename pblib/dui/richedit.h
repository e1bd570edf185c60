// A read-only rich text viewer: shows an RTF document word-wrapped, scrolling vertically with a
// skinned scrollbar (thumb drag, track click), the mouse wheel and the keyboard (arrows, page
// keys, Home, End) once it has the focus.
//   rtf="rtf:rtf_protocol"   the document; sbSkin, sbWidth (dp, default the skin's width),
//   vscrollBar, wordWrap; the fixed flags readOnly="1" multiLines="1" autoVScroll="1"
//   wantReturn="0" hscrollBar="0" sbArrowSize="0" sbEnable="3" are what this viewer always does.
#pragma once

#include <memory>

#include "pblib/dui/control.h"
#include "pblib/dui/rtf/rtfreader.h"
#include "pblib/dui/scrollbar.h"
#include "pblib/dui/textflow.h"

namespace DUI {

class RichEdit : public Control {
    DUI_CLASS(L"richedit", Control)
public:
    RichEdit();
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;
    // False (logged) when the bytes are no RTF document; the old document stays.
    bool LoadRtf(const std::string &bytes);

    bool AcceptsMouse() const override { return true; }
    bool IsFocusable() const override { return true; }
    void OnMouseDown(POINT point) override;
    void OnMouseMove(POINT point) override;
    void OnMouseUp(POINT point) override;
    void OnMouseLeave() override;
    bool OnMouseWheel(int delta) override;
    bool OnKeyDown(UINT key) override;

    int ScrollPosition() const { return m_scrollbar.Position(); }
    int ScrollMaximum() const { return m_scrollbar.MaxPosition(); }
    void ScrollTo(int position);
    const VScrollBar &ScrollBar() const { return m_scrollbar; }
    int DocumentHeight() const { return m_flow.Height(); }
    std::wstring PlainText() const;  // paragraphs end with a line break

protected:
    void OnArranged(float scale) override;
    void PaintSelf(Canvas &canvas) override;

private:
    RECT TextArea() const;
    void Reflow();

    Rtf::Document m_document;
    TextFlow m_flow;
    VScrollBar m_scrollbar;
    float m_scrollbarWidth = -1;  // dp; below 0: the skin's frame width
    bool m_showScrollbar = true, m_wordWrap = true;
    float m_scale = 1;
    int m_flowWidth = -1;  // the width the flow was laid out for
};

}  // namespace DUI
