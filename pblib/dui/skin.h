// Skins draw a control's background in one of its states from an image: an image list cuts the
// image into equal state frames side by side, an image frame also keeps fixed borders while it
// stretches, and a scrollbar skin draws the parts of a scrollbar.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "pblib/dui/canvas.h"
#include "pblib/dui/imaging.h"
#include "pblib/dui/objectclass.h"

namespace DUI {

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
// A frame's size times percent/100, rounded.
SIZE ScaledSize(LONG width, LONG height, int percent);

// tile="1" repeats the frame (an image frame: its edges and middle) instead of stretching it.
class ImageListSkin : public Skin {
    DUI_CLASS(L"imglist", Skin)
public:
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;
    SIZE FrameSize() const override;  // unscaled, also for a scaled copy
    void Draw(Canvas &canvas, const RECT &dest, DWORD state, BYTE alpha = 255) const override;

    // A copy for drawing at percent % (a DPI scale): its images are resampled once, with
    // high-quality filtering, to frames percent/100 as large, so drawing at that scale copies
    // pixels instead of filtering every time. The copy has the class of the original.
    std::unique_ptr<ImageListSkin> Scale(int percent) const;  // of an unscaled skin
    int ScalePercent() const { return m_percent; }

protected:
    virtual std::unique_ptr<ImageListSkin> Clone() const { return std::make_unique<ImageListSkin>(*this); }
    // Scales this copy's images; a subclass with images of its own scales them too.
    virtual void ScaleImages(int percent);
    // Pixels of the unscaled image in this copy's image (margins, frame sizes).
    LONG ToImagePixels(LONG unscaled) const { return MulDiv(unscaled, m_percent, 100); }
    ImageFill Fill() const { return ImageFill{m_tile, m_percent / 100.0f}; }
    RECT FrameRect(int frame) const;
    const ImagePtr &Image() const { return m_image; }

    int m_states = 1;

private:
    ImagePtr m_image;
    bool m_tile = false;
    int m_percent = 100;
};

class ImageFrameSkin : public ImageListSkin {
    DUI_CLASS(L"imgframe", ImageListSkin)
public:
    // margin="left,top,right,bottom" (or one value for all) in image pixels.
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;
    void Draw(Canvas &canvas, const RECT &dest, DWORD state, BYTE alpha = 255) const override;

protected:
    std::unique_ptr<ImageListSkin> Clone() const override { return std::make_unique<ImageFrameSkin>(*this); }

private:
    RECT m_margins = {0, 0, 0, 0};  // pixels of the unscaled image
};

// Base of scrollbar skins; FrameSize is a vertical frame, whose width is the scrollbar's natural
// thickness. Draw takes a packed state: the part in the low 16 bits, the state
// index in the next 8 and the vertical flag in the top 8 (PackState makes one).
class ScrollbarSkin : public ImageListSkin {
    DUI_CLASS(L"scrollbar", ImageListSkin)
public:
    enum Part { kPartLineUp, kPartLineDown, kPartPageUp, kPartPageDown, kPartThumb, kPartCorner, kPartGripper };
    enum PartState { kPartNormal, kPartHover, kPartPushed, kPartDisabled, kPartInactive };

    static DWORD PackState(int part, int state, bool vertical);
    void Draw(Canvas &canvas, const RECT &dest, DWORD packedState, BYTE alpha = 255) const final;

    // Where the part in that state sits in the skin's image for the orientation.
    virtual RECT PartRect(int part, int state, bool vertical) const = 0;

protected:
    virtual void DrawPart(Canvas &canvas, const RECT &dest, int part, int state, bool vertical,
                          BYTE alpha) const = 0;
};

}  // namespace DUI
