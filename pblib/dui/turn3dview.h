// The page-turn control: covers the window and, during a turn, shows the front page rotating away
// about its vertical axis and the back page rotating in, receding from the viewer until half-way
// and coming forward again. The turn has 180/yStep frames on a 20 ms timer; each frame turns
// yStep degrees and moves zStep dp in depth. When it ends the control hides again and fires
// "on_turn3d"; selecting the back page is the event handler's job. Where the page stood, the
// turn shows the control's background colour (colorBkgnd; transparent when unset).
#pragma once

#include <memory>
#include <vector>

#include "pblib/dui/control.h"
#include "pblib/dui/turnprojection.h"

namespace DUI {

class Surface;

class Turn3dView : public Control {
    DUI_CLASS(L"Turn3dView", Control)
public:
    Turn3dView();
    ~Turn3dView() override;
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;  // zStep, yStep
    // False while a turn runs, without a window, or when a page is missing or empty.
    bool Turn(Control *front, Control *back);
    bool IsTurning() const { return m_frame >= 0; }
    int FrameCount() const { return 180 / m_yStep; }
    int FramesShown() const { return m_frame < 0 ? 0 : m_frame; }

    bool AcceptsMouse() const override { return true; }  // nothing underneath is clickable meanwhile
    void OnTimer(int id) override;

protected:
    void PaintSelf(Canvas &canvas) override;

private:
    void Finish();
    std::unique_ptr<Surface> CapturePage(Control &root, const RECT &page, float scale);
    void DrawRotated(Canvas &canvas, const Surface &page, float degrees, float depth);

    int m_zStep = 50, m_yStep = 10;
    Argb m_holeColor = 0;
    int m_frame = -1;  // frames shown so far, -1 when idle
    RECT m_page = {0, 0, 0, 0};
    std::unique_ptr<Surface> m_front, m_back, m_backdrop;
    TurnedPage m_turned;  // the latest frame's page
    std::vector<Control *> m_hidden;  // the window's content, hidden while the turn runs
};

}  // namespace DUI
