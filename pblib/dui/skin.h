// Skins draw a control's background in one of its states from an image: an image list cuts the
// image into equal state frames side by side, an image frame also keeps fixed borders while it
// stretches, and a scrollbar skin draws the parts of a scrollbar.
#pragma once

#include <windows.h>

#include <string>

#include "pblib/dui/imaging.h"
#include "pblib/dui/objectclass.h"

namespace DUI {

class Canvas;

class Skin {
public:
    static constexpr const wchar_t *kClassName = L"skin";
    virtual ~Skin() = default;
    virtual const wchar_t *ClassName() const { return kClassName; }
    virtual bool IsClass(const std::wstring &name) const { return EqualsNoCase(name, kClassName); }

    // False for an unknown attribute or a bad value (the skin keeps what it had).
    virtual bool SetAttribute(const std::wstring &name, const std::wstring &value);
    const std::wstring &Name() const { return m_name; }
    // Size of one state frame in image pixels; a control sized by its skin takes it as dp.
    virtual SIZE FrameSize() const = 0;
    virtual void Draw(Canvas &canvas, const RECT &dest, DWORD state, BYTE alpha = 255) const = 0;

private:
    std::wstring m_name;
};

// The frame a control in the given state flags (kState...) shows: normal, hover, pushed,
// disabled; skins of eight frames hold the checked states in the second four.
int SkinFrameForState(DWORD controlState, int frames);

class ImageListSkin : public Skin {
    DUI_CLASS(L"imglist", Skin)
public:
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;
    SIZE FrameSize() const override;
    void Draw(Canvas &canvas, const RECT &dest, DWORD state, BYTE alpha = 255) const override;

protected:
    RECT FrameRect(int frame) const;
    const ImagePtr &Image() const { return m_image; }

    int m_states = 1;

private:
    ImagePtr m_image;
};

class ImageFrameSkin : public ImageListSkin {
    DUI_CLASS(L"imgframe", ImageListSkin)
public:
    // margin="left,top,right,bottom" (or one value for all) in image pixels.
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;
    void Draw(Canvas &canvas, const RECT &dest, DWORD state, BYTE alpha = 255) const override;

private:
    RECT m_margins = {0, 0, 0, 0};
};

// Base of scrollbar skins; FrameSize is a vertical frame, whose width is the scrollbar's natural
// thickness. Draw takes a packed state: the part in the low 16 bits, the state
// index in the next 8 and the vertical flag in the top 8 (PackState makes one).
class ScrollbarSkin : public ImageListSkin {
    DUI_CLASS(L"scrollbar", ImageListSkin)
public:
    enum Part { kPartLineUp, kPartLineDown, kPartPageUp, kPartPageDown, kPartThumb, kPartCorner, kPartGripper };
    enum PartState { kPartNormal, kPartHover, kPartPushed, kPartDisabled };

    static DWORD PackState(int part, int state, bool vertical);
    void Draw(Canvas &canvas, const RECT &dest, DWORD packedState, BYTE alpha = 255) const final;

    // Where the part in that state sits in the skin's image for the orientation.
    virtual RECT PartRect(int part, int state, bool vertical) const = 0;

protected:
    virtual void DrawPart(Canvas &canvas, const RECT &dest, int part, int state, bool vertical,
                          BYTE alpha) const = 0;
};

}  // namespace DUI
