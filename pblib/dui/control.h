// The control tree: a control has a name, attributes, a rectangle laid out from its LayoutSpec,
// state flags, an optional skin, background colour and text, and children drawn above it in
// order. Controls know nothing of windows: they reach their window through ControlHost.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pblib/dui/canvas.h"
#include "pblib/dui/controlhost.h"
#include "pblib/dui/event.h"
#include "pblib/dui/fonts.h"
#include "pblib/dui/layout.h"
#include "pblib/dui/objectclass.h"

namespace DUI {

class Skin;

// How a control draws its text: colours by state, font, alignment and inner padding.
struct TextStyle {
    Argb normal = 0xFF000000, hover = 0, pushed = 0, disabled = 0;  // 0: as normal
    FontSpec font;
    bool underlineHover = false;
    TextFormat format;
    float padding[4] = {0, 0, 0, 0};  // dp: left, top, right, bottom

    static bool IsTextAttribute(const std::wstring &name);
    bool SetAttribute(const std::wstring &name, const std::wstring &value);
    Argb ColorFor(DWORD state) const;
    FontSpec FontFor(DWORD state) const;
};

class Control {
public:
    static constexpr const wchar_t *kClassName = L"window";
    typedef std::function<void(Event &)> EventHandler;

    Control();
    virtual ~Control();
    Control(const Control &) = delete;
    Control &operator=(const Control &) = delete;

    virtual const wchar_t *ClassName() const { return kClassName; }
    virtual bool IsClass(const std::wstring &name) const { return EqualsNoCase(name, kClassName); }

    // Identity and tree
    const std::wstring &Name() const { return m_name; }
    int Id() const { return m_id; }
    void SetId(int id) { m_id = id; }
    Control *Parent() const { return m_parent; }
    size_t ChildCount() const { return m_children.size(); }
    Control *Child(size_t index) const { return m_children[index].get(); }
    Control *AddChild(std::unique_ptr<Control> child);
    Control *Root();
    bool IsWithin(const Control &ancestor) const;  // it is the ancestor or lies inside it
    // The first descendant of that name in tree order (depth first, in document order), at most
    // maxDepth levels down (-1: any depth); null when there is none.
    Control *FindChildByName(const std::wstring &name, int maxDepth = -1) const;
    // The same, of a class (or derived from it); a miss is reported to the log and the debugger.
    template <class T> T *FindChildByName2(const std::wstring &name, int maxDepth = -1) const
    {
        return static_cast<T *>(FindChildOfClass(name, T::kClassName, maxDepth));
    }
    Control *FindChildOfClass(const std::wstring &name, const std::wstring &className, int maxDepth = -1) const;

    // Called by the layout loader once the children are in place.
    virtual void OnLoaded() {}

    // Attributes: false for an unknown name or a bad value. Changes show at once.
    virtual bool SetAttribute(const std::wstring &name, const std::wstring &value);
    const std::wstring &Text() const { return m_text; }
    virtual void SetText(const std::wstring &text);
    // What screen readers call it: accName="..." (a message id, translated like texts), else its text.
    const std::wstring &AccessibleName() const { return m_accName.empty() ? m_text : m_accName; }
    bool IsVisible() const { return m_visible; }  // its own flag
    bool IsShownInTree() const;                   // it and every ancestor are visible
    void SetVisible(bool visible);
    bool IsEnabled() const;  // it and every ancestor are enabled
    void Enable(bool enable);
    DWORD State() const;  // kState... flags; disabled comes from the ancestors too
    void SetFocus();
    bool HasFocus() const { return (m_state & kStateFocused) != 0; }

    // Layout in device pixels, window coordinates.
    const RECT &Rect() const { return m_rect; }
    const LayoutSpec &Layout() const { return m_layout; }
    // Places this control at rect and its children inside it.
    void Arrange(const RECT &rect, float scale);
    // Natural size in pixels (for a known width, or -1); the default is nothing.
    virtual SIZE NaturalSize(float scale, int width) const;

    // Drawing (this control, then its children clipped to it).
    void Paint(Canvas &canvas);
    // cache="1" on the root: its window keeps the drawing and redraws only what changed.
    bool CachesDrawing() const { return m_cache; }

    // Input, as the window's input router delivers it (points in window pixels).
    virtual bool AcceptsMouse() const { return false; }  // else clicks go to the parent
    virtual bool IsCaption() const { return false; }     // dragging it moves the window
    virtual bool IsFocusable() const { return false; }
    bool WantsHandCursor() const { return m_handCursor && IsEnabled(); }
    // The topmost shown control at the point (window pixels): this one or a descendant; null
    // when this one is hidden or the point lies outside it.
    Control *DeepestAt(POINT point);
    // True when the control hides everything before it in its parent (an opaque overlay).
    bool CoversEarlierSiblings() const;
    virtual void OnMouseDown(POINT) {}
    virtual void OnMouseMove(POINT) {}
    virtual void OnMouseUp(POINT) {}
    virtual void OnMouseLeave() {}
    virtual void OnClick() {}
    virtual bool OnMouseWheel(int) { return false; }
    virtual bool OnKeyDown(UINT) { return false; }
    virtual void OnTimer(int) {}
    // Sets and clears state flags (hover, pushed, focused, checked), redrawing on a change.
    void SetStateFlags(DWORD add, DWORD remove);

    // Events
    void Subscribe(int eventId, EventHandler handler);
    void FireEvent(Event &event);  // subscribers of this control, then the host window

    // The window
    ControlHost *Host() const;
    void SetHost(ControlHost *host) { m_host = host; }  // on the root only
    void Redraw();
    void Relayout();

protected:
    virtual void PaintSelf(Canvas &canvas);  // background, skin, text
    virtual void PaintSkin(Canvas &canvas, DWORD state);
    virtual void PaintChildren(Canvas &canvas);
    virtual void OnStateChanged(DWORD, DWORD) {}
    virtual void OnArranged(float) {}  // the rectangle is known (children are placed after)
    void Notify(ControlChange change);  // tells the window, if there is one
    // The skin frame flags for drawing: keyboard focus looks like hover without a focus frame.
    DWORD DrawState() const;
    const Skin *SkinOf() const { return m_skin; }
    void SetFocusFrame(bool show) { m_focusFrame = show; }
    TextStyle &Style() { return m_style; }
    RECT TextRect(float scale) const;  // the rectangle less the text padding
    SIZE TextSize(float scale, int width) const;
    Gdiplus::Font &FontFor(DWORD state, float scale) const;

private:
    Control *FindInTree(const std::wstring &name, const std::wstring *className, int depthLeft) const;

    std::wstring m_name;
    int m_id = 0;
    Control *m_parent = nullptr;
    ControlHost *m_host = nullptr;
    std::vector<std::unique_ptr<Control>> m_children;
    std::wstring m_text, m_accName;
    TextStyle m_style;
    LayoutSpec m_layout;
    RECT m_rect = {0, 0, 0, 0};
    DWORD m_state = kStateNormal;
    bool m_visible = true, m_enabled = true, m_handCursor = false, m_focusFrame = true;
    const Skin *m_skin = nullptr;  // owned by the UI definition
    Argb m_background = 0;
    float m_roundness = 0;  // corner radius of the background colour, dp
    std::multimap<int, EventHandler> m_handlers;
    bool m_cache = false;
};

}  // namespace DUI
