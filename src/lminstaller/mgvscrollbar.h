// The thin scrollbar of the licence text: one image per orientation with the state frames side
// by side (vertical) or stacked (horizontal), no arrow buttons, no corner, an invisible track,
// and a thumb whose ends (margin pixels along the axis) keep their rounding however long it is.
#pragma once

#include "pblib/dui/skin.h"

class CMGVScrollbar : public DUI::ScrollbarSkin {
    DUI_CLASS(L"mgvscrollbar", DUI::ScrollbarSkin)
public:
    // srcVert and srcHorz name images (a name that is not found changes nothing and fails);
    // margin, hasGripper and hasInactive are integers, decimal or hexadecimal.
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;
    SIZE FrameSize() const override;  // one vertical frame
    RECT PartRect(int part, int state, bool vertical) const override;

protected:
    void DrawPart(DUI::Canvas &canvas, const RECT &dest, int part, int state, bool vertical,
                  BYTE alpha) const override;
    std::unique_ptr<DUI::ImageListSkin> Clone() const override { return std::make_unique<CMGVScrollbar>(*this); }
    void ScaleImages(int percent) override;

private:
    int FrameOf(int state) const;

    DUI::ImagePtr m_vertical, m_horizontal;
    int m_margin = 0;
    bool m_hasGripper = false;
    bool m_hasInactive = false;  // the images hold a frame for the inactive state
};
