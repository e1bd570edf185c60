// The top-level window that shows a layout: a borderless popup, drawn into a premultiplied bitmap
// and shown with UpdateLayeredWindow when the layout is translucent. It feeds the mouse and the
// keyboard to its controls, runs their timers, and hands their events to OnEvent. Derive from
// it for a dialog: override OnInitDialog, OnEvent and, for the window's own messages, OnMessage.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "pblib/dui/controlhost.h"
#include "pblib/dui/layoutloader.h"

namespace DUI {

class Control;
class InputRouter;
class Surface;
class WindowAccessibility;

class HostWindow : public ControlHost {
public:
    // The controls' timers use window timer ids from here on; lower ids are the subclass's own.
    static constexpr UINT_PTR kFirstControlTimer = 0x10000;

    explicit HostWindow(const std::wstring &layoutName);  // a "type:name" address
    virtual ~HostWindow();
    HostWindow(const HostWindow &) = delete;
    HostWindow &operator=(const HostWindow &) = delete;

    // Loads the layout and creates the window, still hidden, at rect (pixels), or at the layout's
    // size when rect is empty. Null (logged) when the layout cannot be loaded or the window not
    // made. The application window's destruction posts WM_QUIT with code 1.
    HWND Create(HWND parent, const RECT &rect);
    HWND Handle() const { return m_hwnd; }
    const HostAttributes &Attributes() const { return m_attributes; }

    Control *Root() const { return m_root.get(); }
    Control *FindChildByName(const std::wstring &name, int maxDepth = -1) const;
    template <class T> T *FindChildByName2(const std::wstring &name, int maxDepth = -1) const
    {
        return static_cast<T *>(FindChildOfClass(name, T::kClassName, maxDepth));
    }
    Control *FindChildOfClass(const std::wstring &name, const std::wstring &className, int maxDepth = -1) const;

    void CenterWindow();
    // Shows (or with AW_HIDE hides) the window, fading over duration milliseconds and growing
    // from (or shrinking to) its centre with AW_CENTER; AW_ACTIVATE activates it. Returns when
    // done, so it never runs longer than the duration.
    bool AnimateHostWindow(DWORD duration, DWORD flags);
    void SetTitle(const std::wstring &title);
    void DestroyWindow();
    // Lays out and draws at once instead of soon.
    void RedrawNow();
    const Surface *Frame() const { return m_frame.get(); }  // what the window shows

    // ControlHost
    float Scale() const override { return m_scale; }
    void Invalidate(const RECT &rect) override;
    void Relayout() override;
    void StartTimer(Control &control, int id, UINT milliseconds) override;
    void StopTimer(Control &control, int id) override;
    void SetFocusedControl(Control *control) override;
    void DispatchEvent(Event &event) override;
    void ForgetControl(Control &control) override;
    void ControlChanged(Control &control, ControlChange change) override;

protected:
    virtual BOOL OnInitDialog(HWND, LPARAM) { return TRUE; }
    // Sees every message first; return true with result set to handle it instead of the host.
    virtual bool OnMessage(UINT, WPARAM, LPARAM, LRESULT &) { return false; }
    // Events of the controls (kEventCommand with the sender's name, kEventTurn3d ...).
    virtual void OnEvent(Event &) {}
    // Esc: by default the same as closing the window (WM_CLOSE).
    virtual void OnEscape();

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool RegisterWindowClass() const;
    void LoadIcons();
    SIZE ClientSize() const;
    void RequestRedraw();
    void Present(BYTE alpha = 255, float zoom = 1);
    void PaintFrame();
    LRESULT HitTest(POINT screenPoint) const;
    void UpdateCursor();
    void OnDpiChanged(UINT dpi, const RECT *suggested);

    std::wstring m_layoutName;
    HWND m_hwnd = nullptr;
    HostAttributes m_attributes;
    std::unique_ptr<Control> m_root;
    std::unique_ptr<InputRouter> m_router;
    std::unique_ptr<WindowAccessibility> m_accessible;  // while the window exists
    std::unique_ptr<Surface> m_frame;
    HICON m_icons[2] = {nullptr, nullptr};
    float m_scale = 1;
    bool m_layoutDirty = true, m_redrawPending = false, m_trackingLeave = false;
    RECT m_dirty = {0, 0, 0, 0};  // what changed since the last drawing
    std::map<UINT_PTR, std::pair<Control *, int>> m_timers;
    UINT_PTR m_nextTimer = kFirstControlTimer;
};

}  // namespace DUI
