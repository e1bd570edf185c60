/*
 * Hosts a control tree in a top-level popup window: Create loads the layout, makes itself the
 * root's ControlHost, builds an InputRouter over the tree, creates the window and draws once.
 * Controls ask for drawing through Invalidate and Relayout, which only grow a dirty rectangle or
 * set a layout flag and post one private message; handling it runs RedrawNow, which arranges if
 * needed, paints into an off-screen Surface and presents it. A translucent window presents through
 * UpdateLayeredWindow, an opaque one by copying the same surface in WM_PAINT. Mouse, key and timer
 * messages go to the router or to the controls whose timers were started here.
 */
#include "pblib/dui/hostwindow.h"

#include <windowsx.h>

#include <math.h>

#include "pblib/common/clog.h"
#include "pblib/dui/accessible.h"
#include "pblib/dui/application.h"
#include "pblib/dui/canvas.h"
#include "pblib/dui/control.h"
#include "pblib/dui/inputrouter.h"
#include "pblib/dui/surface.h"

namespace DUI {

namespace {

// Registered by name, so the id is the same across the process and never collides with ordinary
// messages.
const UINT kRedrawMessage = RegisterWindowMessageW(L"DUI.HostWindow.Redraw");
const UINT kAnimationFrame = 15;    // milliseconds between frames of the show/hide animation
// With AW_CENTER a translucent window grows from this fraction of its size to full size, or
// shrinks to it when hiding.
const float kAnimationZoom = 0.9f;  // AW_CENTER starts (or ends) at this size

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

// GetDpiForWindow exists from Windows 10 1607 on; earlier systems have one DPI for all.
UINT WindowDpi(HWND hwnd)
{
    typedef UINT(WINAPI * GetDpiForWindowFn)(HWND);
    // Looked up once at run time; a missing function or a zero result falls back to the screen's
    // LOGPIXELSX, and to 96 if that is not positive.
    static GetDpiForWindowFn getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow && hwnd) {
        if (UINT dpi = getDpiForWindow(hwnd))
            return dpi;
    }
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

}  // namespace

HostWindow::HostWindow(const std::wstring &layoutName) : m_layoutName(layoutName) {}

HostWindow::~HostWindow()
{
    // Destroying the window first lets WM_DESTROY kill the timers and WM_NCDESTROY clear the back
    // pointer; the root is then detached so it no longer calls into this object.
    if (m_hwnd)
        ::DestroyWindow(m_hwnd);
    if (m_root)
        m_root->SetHost(nullptr);
    for (HICON icon : m_icons) {
        if (icon)
            DestroyIcon(icon);
    }
}

// The class is registered once per process and later windows find it through GetClassInfoExW;
// every window shares WindowProc, which finds its object through GWLP_USERDATA.
bool HostWindow::RegisterWindowClass() const
{
    Application *app = Application::Current();
    WNDCLASSEXW existing = {sizeof existing};
    if (GetClassInfoExW(app->Instance(), app->HostClassName().c_str(), &existing))
        return true;
    WNDCLASSEXW windowClass = {sizeof windowClass};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = app->Instance();
    windowClass.lpszClassName = app->HostClassName().c_str();
    return RegisterClassExW(&windowClass) != 0;
}

HWND HostWindow::Create(HWND parent, const RECT &rect)
{
    Application *app = Application::Current();
    // Null when already created or there is no current Application; the layout and the class are
    // checked before any member changes, so a failure leaves this object as it was.
    if (m_hwnd || !app)
        return nullptr;
    std::wstring type, name;
    pugi::xml_document document;
    LoadedLayout layout;
    // The layout address is split into a resource type and a name for the application's XML
    // loader.
    if (!SplitResourceAddress(m_layoutName, type, name) || !app->LoadXml(document, name, type) ||
        !LoadLayout(document.document_element(), *app, layout)) {
        LM_LOG(LOG_ERROR, "[HostWindow::Create] cannot load the layout %s", WideToAnsi(m_layoutName).c_str());
        return nullptr;
    }
    if (!RegisterWindowClass()) {
        LM_LOG(LOG_ERROR, "[HostWindow::Create] RegisterClassExW failed : %lu", GetLastError());
        return nullptr;
    }
    m_attributes = layout.host;
    m_root = std::move(layout.root);
    m_root->SetHost(this);
    m_router.reset(new InputRouter(*m_root));

    // A first scale from the system DPI, since neither the window nor its monitor is known yet.
    m_scale = WindowDpi(nullptr) / 96.0f;
    RECT place = rect;
    // An empty rect means the layout's size in dp at that scale from the given top-left; e.g.
    // 400x300 dp at 1.25 becomes 500x375 pixels.
    if (IsRectEmpty(&place))
        place = RECT{rect.left, rect.top, rect.left + lroundf(m_attributes.width * m_scale),
                     rect.top + lroundf(m_attributes.height * m_scale)};
    // Translucent windows are layered and shown through UpdateLayeredWindow; tool windows stay off
    // the taskbar.
    DWORD exStyle = (m_attributes.toolWindow ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW) |
                    (m_attributes.translucent ? WS_EX_LAYERED : 0);
    // The return value is not kept: WindowProc sets m_hwnd during WM_NCCREATE, so m_hwnd tells
    // whether creation worked.
    CreateWindowExW(exStyle, app->HostClassName().c_str(), m_attributes.title.c_str(),
                    WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, place.left, place.top, place.right - place.left,
                    place.bottom - place.top, parent, nullptr, app->Instance(), this);
    if (!m_hwnd) {
        LM_LOG(LOG_ERROR, "[HostWindow::Create] CreateWindowExW failed : %lu", GetLastError());
        return nullptr;
    }
    m_accessible.reset(new WindowAccessibility(m_hwnd, *m_root));
    float dpiScale = WindowDpi(m_hwnd) / 96.0f;
    // Only a window sized from the layout is resized for its monitor's own DPI; a rect from the
    // caller is kept as given.
    if (dpiScale != m_scale && IsRectEmpty(&rect)) {  // the window's monitor has its own DPI
        m_scale = dpiScale;
        SetWindowPos(m_hwnd, nullptr, 0, 0, lroundf(m_attributes.width * m_scale),
                     lroundf(m_attributes.height * m_scale), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    LoadIcons();
    // Draws and presents the first frame, so the window has content when it is shown.
    RedrawNow();
    return m_hwnd;
}

void HostWindow::LoadIcons()
{
    Application *app = Application::Current();
    // Index 0 is the big icon and 1 the small one; the handles stay in m_icons until the
    // destructor destroys them.
    const std::wstring *names[] = {&m_attributes.bigIcon, &m_attributes.smallIcon};
    const int metrics[] = {SM_CXICON, SM_CXSMICON};
    const WPARAM kinds[] = {ICON_BIG, ICON_SMALL};
    for (int i = 0; i < 2; ++i) {
        if (names[i]->empty())
            continue;
        m_icons[i] = app->LoadIconOfSize(*names[i], GetSystemMetrics(metrics[i]));
        if (m_icons[i])
            SendMessageW(m_hwnd, WM_SETICON, kinds[i], reinterpret_cast<LPARAM>(m_icons[i]));
    }
}

Control *HostWindow::FindChildByName(const std::wstring &name, int maxDepth) const
{
    return m_root ? m_root->FindChildByName(name, maxDepth) : nullptr;
}

Control *HostWindow::FindChildOfClass(const std::wstring &name, const std::wstring &className, int maxDepth) const
{
    return m_root ? m_root->FindChildOfClass(name, className, maxDepth) : nullptr;
}

// Centers on the work area of the window's monitor (the primary one if none), so the taskbar is
// left out; the size is kept.
void HostWindow::CenterWindow()
{
    if (!m_hwnd)
        return;
    RECT window, work;
    GetWindowRect(m_hwnd, &window);
    MONITORINFO monitor = {sizeof monitor};
    GetMonitorInfoW(MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    work = monitor.rcWork;
    int width = window.right - window.left, height = window.bottom - window.top;
    SetWindowPos(m_hwnd, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// True when the window already has the requested visibility. Opaque windows use the system
// AnimateWindow; translucent ones fade alpha, and zoom with AW_CENTER, by presenting frames in a
// blocking loop.
bool HostWindow::AnimateHostWindow(DWORD duration, DWORD flags)
{
    if (!m_hwnd)
        return false;
    bool hide = (flags & AW_HIDE) != 0;
    if (hide != (IsWindowVisible(m_hwnd) != FALSE))
        return true;  // already as asked
    if (!m_attributes.translucent)
        return ::AnimateWindow(m_hwnd, duration, flags) != FALSE;
    // Painted first so the fade shows the current drawing.
    PaintFrame();
    bool zoom = (flags & AW_CENTER) != 0;
    auto showAt = [&](float t) {  // t: 0 hidden, 1 fully shown
        // e.g. t = 0.5 gives alpha 127 and zoom 0.95.
        Present(static_cast<BYTE>(255 * t), zoom ? kAnimationZoom + (1 - kAnimationZoom) * t : 1);
    };
    if (!hide) {
        // Presented at alpha 0 before showing, so nothing flashes at full opacity.
        showAt(0);
        ShowWindow(m_hwnd, (flags & AW_ACTIVATE) ? SW_SHOW : SW_SHOWNA);
    }
    DWORD start = GetTickCount();
    for (;;) {
        // Unsigned subtraction stays right across a GetTickCount wrap.
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= duration)
            break;
        float t = static_cast<float>(elapsed) / duration;
        showAt(hide ? 1 - t : t);
        Sleep(kAnimationFrame);
    }
    if (hide) {
        ShowWindow(m_hwnd, SW_HIDE);
        showAt(1);  // ready for the next show
    } else {
        showAt(1);
        if (flags & AW_ACTIVATE)
            SetForegroundWindow(m_hwnd);
    }
    return true;
}

void HostWindow::SetTitle(const std::wstring &title)
{
    if (m_hwnd)
        SetWindowTextW(m_hwnd, title.c_str());
}

void HostWindow::DestroyWindow()
{
    if (m_hwnd)
        ::DestroyWindow(m_hwnd);
}

SIZE HostWindow::ClientSize() const
{
    // A zero size when there is no window.
    RECT client = {0, 0, 0, 0};
    if (m_hwnd)
        GetClientRect(m_hwnd, &client);
    return SIZE{client.right, client.bottom};
}

// Draws what changed, or everything after a layout change (or always, unless the root caches
// its drawing).
void HostWindow::PaintFrame()
{
    SIZE size = ClientSize();
    // Nothing is drawn before the window has a size and a tree.
    if (size.cx <= 0 || size.cy <= 0 || !m_root)
        return;
    RECT client = {0, 0, size.cx, size.cy};
    // A new surface after a resize has no earlier drawing to keep, so layout and a full redraw
    // follow.
    if (!m_frame || m_frame->Width() != size.cx || m_frame->Height() != size.cy) {
        m_frame.reset(new Surface(size.cx, size.cy));
        m_layoutDirty = true;
    }
    // Also re-arranges when the root's rect differs from the client area; after arranging, the
    // whole client area is dirty.
    if (m_layoutDirty || !EqualRect(&m_root->Rect(), &client)) {
        m_root->Arrange(client, m_scale);
        m_layoutDirty = false;
        m_dirty = client;
    }
    if (!m_root->CachesDrawing())
        m_dirty = client;
    RECT area;
    // When nothing dirty lies inside the client area, the frame is left as it is.
    if (!IntersectRect(&area, &m_dirty, &client))
        return;
    SetRectEmpty(&m_dirty);
    Canvas canvas(*m_frame, m_scale);
    canvas.PushClip(area);
    // The dirty area is filled with colour 0 before the tree paints over it, so stale pixels do
    // not show through.
    canvas.FillRect(area, 0, true);
    m_root->Paint(canvas);
    canvas.Pop();
}

void HostWindow::Present(BYTE alpha, float zoom)
{
    if (!m_frame || !m_frame->IsValid())
        return;
    // An opaque window only invalidates and lets WM_PAINT copy the frame.
    if (!m_attributes.translucent) {
        InvalidateRect(m_hwnd, nullptr, FALSE);
        return;
    }
    const Surface *shown = m_frame.get();
    std::unique_ptr<Surface> zoomed;
    if (zoom < 1) {
        zoomed.reset(new Surface(m_frame->Width(), m_frame->Height()));
        Canvas canvas(*zoomed, 1);
        // e.g. a 500x400 frame at zoom 0.9 is drawn 450x360 at offset 25,20.
        int width = lroundf(m_frame->Width() * zoom), height = lroundf(m_frame->Height() * zoom);
        int left = (m_frame->Width() - width) / 2, top = (m_frame->Height() - height) / 2;
        canvas.DrawImage(*m_frame, RECT{0, 0, m_frame->Width(), m_frame->Height()},
                         RECT{left, top, left + width, top + height}, 255, true);
        shown = zoomed.get();
    }
    SIZE size = {shown->Width(), shown->Height()};
    POINT origin = {0, 0};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    // Pending GDI drawing is flushed before the surface's DC is read.
    GdiFlush();
    UpdateLayeredWindow(m_hwnd, nullptr, nullptr, &size, shown->Dc(), &origin, 0, &blend, ULW_ALPHA);
}

void HostWindow::RedrawNow()
{
    // Cleared first, so invalidations made while drawing post a new message.
    m_redrawPending = false;
    PaintFrame();
    // When Settle reports a change, hover or focus moved on the new layout and a second paint is
    // needed.
    if (m_router && m_router->Settle())  // on the new layout; the focus frame moved with it
        PaintFrame();
    Present();
    // Opaque windows paint now instead of waiting for the queued WM_PAINT.
    if (!m_attributes.translucent && m_hwnd)
        UpdateWindow(m_hwnd);
}

void HostWindow::RequestRedraw()
{
    // At most one redraw message is in flight until RedrawNow runs.
    if (m_hwnd && !m_redrawPending) {
        m_redrawPending = true;
        PostMessageW(m_hwnd, kRedrawMessage, 0, 0);
    }
}

void HostWindow::Invalidate(const RECT &rect)
{
    // The union with an empty m_dirty is just rect, so the first invalidation starts a fresh area.
    UnionRect(&m_dirty, &m_dirty, &rect);
    RequestRedraw();
}

void HostWindow::Relayout()
{
    m_layoutDirty = true;
    RequestRedraw();
}

void HostWindow::StartTimer(Control &control, int id, UINT milliseconds)
{
    if (!m_hwnd)
        return;
    // A pair already started reuses its key, so SetTimer replaces the running timer rather than
    // adding another; new pairs take the next value of m_nextTimer.
    UINT_PTR key = 0;
    for (const auto &timer : m_timers) {
        if (timer.second == std::make_pair(&control, id))
            key = timer.first;
    }
    if (!key) {
        key = m_nextTimer++;
        m_timers[key] = std::make_pair(&control, id);
    }
    SetTimer(m_hwnd, key, milliseconds, nullptr);
}

void HostWindow::StopTimer(Control &control, int id)
{
    // Unknown pairs are ignored; the entry is erased even when the window is gone.
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->second == std::make_pair(&control, id)) {
            if (m_hwnd)
                KillTimer(m_hwnd, it->first);
            m_timers.erase(it);
            return;
        }
    }
}

void HostWindow::SetFocusedControl(Control *control)
{
    if (m_router)
        m_router->SetFocus(control);
}

void HostWindow::DispatchEvent(Event &event) { OnEvent(event); }

void HostWindow::ForgetControl(Control &control)
{
    if (m_router)
        m_router->Forget(control);
}

void HostWindow::ControlChanged(Control &control, ControlChange change)
{
    // Shown lets the router react to a newly visible control; every change also goes to
    // accessibility clients.
    if (change == ControlChange::Shown && m_router)
        m_router->Shown(control);
    if (m_accessible)
        m_accessible->Raise(control, change);
}

void HostWindow::OnEscape()
{
    // Escape closes the window through WM_CLOSE, so an OnMessage override sees it like any other
    // close.
    if (m_hwnd)
        SendMessageW(m_hwnd, WM_CLOSE, 0, 0);
}

LRESULT HostWindow::HitTest(POINT screenPoint) const
{
    POINT point = screenPoint;
    ScreenToClient(m_hwnd, &point);
    SIZE size = ClientSize();
    // Resizable windows treat the margins (dp: left, top, right, bottom) as borders, corners
    // before sides; e.g. a left margin of 4 at scale 1.5 makes pixels 0 to 5 HTLEFT.
    if (m_attributes.resizable) {
        const float *m = m_attributes.margin;
        bool left = point.x < m[0] * m_scale, top = point.y < m[1] * m_scale;
        bool right = point.x >= size.cx - m[2] * m_scale, bottom = point.y >= size.cy - m[3] * m_scale;
        if (top && left) return HTTOPLEFT;
        if (top && right) return HTTOPRIGHT;
        if (bottom && left) return HTBOTTOMLEFT;
        if (bottom && right) return HTBOTTOMRIGHT;
        if (left) return HTLEFT;
        if (right) return HTRIGHT;
        if (top) return HTTOP;
        if (bottom) return HTBOTTOM;
    }
    // Elsewhere a caption control under the point lets the window be dragged.
    return m_router && m_router->IsCaptionAt(point) ? HTCAPTION : HTCLIENT;
}

void HostWindow::UpdateCursor()
{
    POINT point;
    GetCursorPos(&point);
    ScreenToClient(m_hwnd, &point);
    // While a button is held the pressed control decides the cursor, so dragging off it keeps its
    // hand.
    Control *target = m_router->Pressed() ? m_router->Pressed() : m_router->TargetAt(point);
    SetCursor(LoadCursor(nullptr, target && target->WantsHandCursor() ? IDC_HAND : IDC_ARROW));
}

void HostWindow::OnDpiChanged(UINT dpi, const RECT *suggested)
{
    // Applies the new scale, moves to the rectangle Windows suggests and redraws at once.
    m_scale = dpi / 96.0f;
    m_layoutDirty = true;
    if (suggested)
        SetWindowPos(m_hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawNow();
}

LRESULT CALLBACK HostWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE carries the HostWindow from CreateWindowExW; storing it in GWLP_USERDATA routes
    // later messages to it, and messages before it or after WM_NCDESTROY get default handling.
    if (message == WM_NCCREATE) {
        auto *self = static_cast<HostWindow *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        self->m_hwnd = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto *self = reinterpret_cast<HostWindow *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT HostWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // A subclass's OnMessage sees every message first, then the accessibility layer, then the
    // cases below.
    if (OnMessage(message, wParam, lParam, result))
        return result;
    if (m_accessible && m_accessible->OnMessage(message, wParam, lParam, result))
        return result;
    // Client coordinates for mouse messages; WM_NCHITTEST and WM_MOUSEWHEEL carry screen
    // coordinates, which their handlers convert.
    POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(reinterpret_cast<HWND>(wParam), lParam);
    case WM_NCHITTEST:
        return HitTest(point);
    case WM_SETCURSOR:
        // Only the client area gets the controls' cursors; borders keep the system's resize
        // cursors.
        if (LOWORD(lParam) != HTCLIENT)
            break;
        UpdateCursor();
        return TRUE;
    case WM_MOUSEMOVE:
        // TrackMouseEvent must be armed again after each WM_MOUSELEAVE, so it is requested on the
        // first move after one.
        if (!m_trackingLeave) {
            TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, m_hwnd, 0};
            m_trackingLeave = TrackMouseEvent(&track) != FALSE;
        }
        m_router->MouseMove(point);
        return 0;
    case WM_MOUSELEAVE:
        m_trackingLeave = false;
        m_router->MouseLeave();
        return 0;
    case WM_LBUTTONDOWN:
    // A double click counts as another press so quick clicks are not lost; capture keeps the
    // release coming to this window.
    case WM_LBUTTONDBLCLK:
        SetCapture(m_hwnd);
        m_router->ButtonDown(point);
        return 0;
    case WM_LBUTTONUP:
        m_router->ButtonUp(point);
        if (GetCapture() == m_hwnd)
            ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        // The point -1,-1 lies left of and above the client area, so the release lands on no
        // control.
        if (m_router->IsCapturing())
            m_router->ButtonUp(POINT{-1, -1});  // capture taken away: no click
        return 0;
    case WM_MOUSEWHEEL:
        ScreenToClient(m_hwnd, &point);
        m_router->Wheel(point, GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            OnEscape();
            return 0;
        }
        // The shift state goes along with the key; keys the router does not take fall to
        // DefWindowProc.
        if (m_router->KeyDown(static_cast<UINT>(wParam), GetKeyState(VK_SHIFT) < 0))
            return 0;
        break;
    case WM_TIMER: {
        // A timer stopped after its message was queued finds no entry and is ignored.
        auto timer = m_timers.find(wParam);
        if (timer != m_timers.end())
            timer->second.first->OnTimer(timer->second.second);
        return 0;
    }
    case WM_GETMINMAXINFO: {
        auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
        // The layout's minimum size in dp, scaled; e.g. 300 dp at 1.25 is 375 pixels.
        info->ptMinTrackSize.x = lroundf(m_attributes.minWidth * m_scale);
        info->ptMinTrackSize.y = lroundf(m_attributes.minHeight * m_scale);
        return 0;
    }
    case WM_SIZE:
        // Minimizing reports a zero size, so layout is skipped then.
        if (wParam != SIZE_MINIMIZED)
            Relayout();
        return 0;
    case WM_DPICHANGED:
        OnDpiChanged(LOWORD(wParam), reinterpret_cast<const RECT *>(lParam));
        return 0;
    case WM_ERASEBKGND:
        // Returning 1 skips background erasing, which would flicker under the copied frame.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(m_hwnd, &paint);
        // The whole frame is copied whatever the update region.
        if (m_frame)
            BitBlt(dc, 0, 0, m_frame->Width(), m_frame->Height(), m_frame->Dc(), 0, 0, SRCCOPY);
        EndPaint(m_hwnd, &paint);
        return 0;
    }
    case WM_DESTROY:
        for (const auto &timer : m_timers)
            KillTimer(m_hwnd, timer.first);
        m_timers.clear();
        // Only a window marked appWindow ends the message loop, with exit code 1.
        if (m_attributes.appWindow)
            PostQuitMessage(1);
        return 0;
    case WM_NCDESTROY:
        // The accessibility object is released and the pointers cleared here, so the destructor
        // does not destroy the window a second time.
        m_accessible.reset();
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        m_hwnd = nullptr;
        return 0;
    default:
        if (message == kRedrawMessage) {
            RedrawNow();
            return 0;
        }
        break;
    }
    return DefWindowProcW(m_hwnd, message, wParam, lParam);
}

}  // namespace DUI
