// Controls that only show something: caption (a drag area), text, image, horizontal rule, icon.
// They let the mouse through to their parent, so dragging a caption works over its texts.
#pragma once

#include <map>

#include "pblib/dui/control.h"
#include "pblib/dui/imaging.h"

namespace DUI {

class Caption : public Control {
    DUI_CLASS(L"caption", Control)
public:
    bool IsCaption() const override { return true; }
};

class Text : public Control {
    DUI_CLASS(L"text", Control)
};

class Image : public Control {  // shows its skin
    DUI_CLASS(L"img", Control)
};

// A line across the control's top: colorLine, lineSize in device pixels (default 1).
class HorizontalRule : public Control {
    DUI_CLASS(L"hr", Control)
public:
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;
    SIZE NaturalSize(float scale, int width) const override;

protected:
    void PaintSelf(Canvas &canvas) override;

private:
    Argb m_color = 0xFF000000;
    int m_lineSize = 1;
};

// An icon group resource at a size in dp: src="ICON_LOGO" size="16".
class Icon : public Control {
    DUI_CLASS(L"icon", Control)
public:
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;
    SIZE NaturalSize(float scale, int width) const override;

protected:
    void PaintSelf(Canvas &canvas) override;

private:
    std::wstring m_source;
    float m_size = 16;
    std::map<int, ImagePtr> m_images;  // by pixel size
};

}  // namespace DUI
