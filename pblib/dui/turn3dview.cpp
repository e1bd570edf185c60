/*
 * Turn renders the window tree three times, with the front page alone, the back page alone and
 * neither page, then hides the parent's other visible children, shows this control and starts a 20
 * ms timer. Each tick advances m_frame and redraws until FrameCount is reached, when Finish shows
 * the hidden controls again, frees the captures and fires the turn event. PaintSelf draws the
 * backdrop around the page rectangle, fills the hole, and projects the front page during the first
 * half and the back page during the second.
 */
#include "pblib/dui/turn3dview.h"

#include <algorithm>

#include "pblib/dui/application.h"
#include "pblib/dui/controlhost.h"
#include "pblib/dui/render.h"
#include "pblib/dui/surface.h"

namespace DUI {

namespace {

const int kTurnTimer = 1;
const UINT kFrameInterval = 20;

}  // namespace

Turn3dView::Turn3dView() = default;
Turn3dView::~Turn3dView() = default;

bool Turn3dView::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"zStep")
        return ParseInt(value, m_zStep) && m_zStep >= 0;
    if (name == L"yStep")
        return ParseInt(value, m_yStep) && m_yStep > 0 && m_yStep <= 90;
    if (name == L"colorBkgnd")
        return ResolveColor(value, m_holeColor);
    return Control::SetAttribute(name, value);
}

std::unique_ptr<Surface> Turn3dView::CapturePage(Control &root, const RECT &page, float scale)
{
    std::unique_ptr<Surface> window = RenderTree(root, scale);
    // The page's rectangle is copied out of a full-window render at the same coordinates; if the
    // render or the new surface fails, no capture is returned.
    std::unique_ptr<Surface> copy(new Surface(page.right - page.left, page.bottom - page.top));
    if (!window || !copy->IsValid())
        return nullptr;
    BitBlt(copy->Dc(), 0, 0, copy->Width(), copy->Height(), window->Dc(), page.left, page.top, SRCCOPY);
    return copy;
}

bool Turn3dView::Turn(Control *front, Control *back)
{
    ControlHost *host = Host();
    if (IsTurning() || !host || !front || !back || front == back)
        return false;
    m_page = front->Rect();
    if (IsRectEmpty(&m_page))
        return false;
    Control &root = *Root();
    float scale = host->Scale();
    // Visibility is switched to render each page on its own and then restored, so the tree is back
    // as it was before any sibling is hidden.
    bool frontShown = front->IsVisible(), backShown = back->IsVisible();
    // The pages as they look in place, and the window without them around the hole they leave.
    front->SetVisible(true);
    back->SetVisible(false);
    m_front = CapturePage(root, m_page, scale);
    front->SetVisible(false);
    back->SetVisible(true);
    m_back = CapturePage(root, m_page, scale);
    back->SetVisible(false);
    m_backdrop = RenderTree(root, scale);
    front->SetVisible(frontShown);
    back->SetVisible(backShown);
    if (!m_front || !m_back || !m_backdrop)
        return false;

    m_hidden.clear();
    Control *parent = Parent();
    // Only this control's visible siblings are hidden and recorded, so Finish shows exactly these
    // again.
    for (size_t i = 0; parent && i < parent->ChildCount(); ++i) {
        Control *content = parent->Child(i);
        if (content != this && content->IsVisible()) {
            content->SetVisible(false);
            m_hidden.push_back(content);
        }
    }
    m_frame = 0;
    SetVisible(true);
    host->StartTimer(*this, kTurnTimer, kFrameInterval);
    Redraw();
    return true;
}

void Turn3dView::OnTimer(int id)
{
    if (id != kTurnTimer || !IsTurning())
        return;
    if (++m_frame >= FrameCount())
        Finish();
    else
        Redraw();
}

void Turn3dView::Finish()
{
    if (Host())
        Host()->StopTimer(*this, kTurnTimer);
    for (Control *content : m_hidden)
        content->SetVisible(true);
    m_hidden.clear();
    m_front.reset();
    m_back.reset();
    m_backdrop.reset();
    m_turned = TurnedPage();
    m_frame = -1;
    SetVisible(false);
    Event event{kEventTurn3d, L"on_turn3d", *this};
    FireEvent(event);
}

void Turn3dView::PaintSelf(Canvas &canvas)
{
    if (!IsTurning())
        return;
    // The window around the page (the backdrop has the window's coordinates), and the hole the
    // page leaves, which shows the background colour or what lies behind the window.
    const RECT &p = m_page;
    LONG width = m_backdrop->Width(), height = m_backdrop->Height();
    const RECT around[] = {{0, 0, width, p.top}, {0, p.bottom, width, height}, {0, p.top, p.left, p.bottom},
                           {p.right, p.top, width, p.bottom}};
    for (const RECT &band : around)
        canvas.DrawImage(*m_backdrop, band, band);
    canvas.FillRect(m_page, m_holeColor, true);
    int frames = FrameCount();
    float degrees = 180.0f * m_frame / frames;
    // Depth grows by one zStep per frame until half-way and then shrinks. With yStep 10 there are
    // 18 frames: frame 6 draws the front page at 60 degrees, 6 steps back, and frame 12 draws the
    // back page at -60 degrees, also 6 steps back.
    int stepsBack = m_frame <= frames / 2 ? m_frame : frames - m_frame;
    float depth = stepsBack * m_zStep * canvas.Scale();
    if (degrees < 90)
        DrawRotated(canvas, *m_front, degrees, depth);
    else
        DrawRotated(canvas, *m_back, degrees - 180, depth);
}

void Turn3dView::DrawRotated(Canvas &canvas, const Surface &page, float degrees, float depth)
{
    // The eye stands twice the page's larger side away, so the strength of the perspective grows
    // with the page.
    float viewer = 2.0f * std::max(page.Width(), page.Height());  // the eye's distance from the screen
    if (!ProjectTurnedPage(page, degrees, depth, viewer, m_turned))
        return;
    const SIZE &size = m_turned.size;
    // The projected image's origin is relative to the page's top-left corner; m_turned carries
    // over between frames and is reset in Finish.
    RECT dest = {m_page.left + m_turned.origin.x, m_page.top + m_turned.origin.y, 0, 0};
    dest.right = dest.left + size.cx;
    dest.bottom = dest.top + size.cy;
    canvas.DrawImage(*m_turned.pixels, RECT{0, 0, size.cx, size.cy}, dest);
}

}  // namespace DUI
