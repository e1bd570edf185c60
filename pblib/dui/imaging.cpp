/*
 * Turns encoded images and icons into premultiplied 32-bit Surfaces, and resamples them.
 * DecodeImage hands in-memory bytes to GDI+ through a COM stream and copies the result with
 * ToSurface; BitmapFromIcon builds alpha from the icon's own channel or from its mask.
 * ScaleSmoothly samples bilinearly inside a source rectangle, and ScaleFrames runs it on each cell
 * of a frame grid.
 */
#include "pblib/dui/imaging.h"

#include <objidl.h>

#include <algorithm>
#include <vector>

namespace DUI {

namespace {

int Width(const RECT &r) { return r.right - r.left; }
int Height(const RECT &r) { return r.bottom - r.top; }

// A premultiplied copy in a surface: skins are drawn many times, and blending premultiplied
// pixels is what both GDI and GDI+ do fastest.
ImagePtr ToSurface(Gdiplus::Bitmap &source)
{
    UINT width = source.GetWidth(), height = source.GetHeight();
    if (width == 0 || height == 0)
        return nullptr;
    auto copy = std::make_shared<Surface>(width, height);
    if (!copy->IsValid())
        return nullptr;
    Gdiplus::Graphics graphics(&copy->Bitmap());
    // SourceCopy writes the source pixels, alpha included, instead of blending them over the
    // surface's initial contents.
    graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    if (graphics.DrawImage(&source, 0, 0, width, height) != Gdiplus::Ok)
        return nullptr;
    return copy;
}

bool PngEncoder(CLSID &clsid)
{
    UINT count = 0, bytes = 0;
    // bytes covers the codec array plus the strings it points to, so the buffer is sized from it,
    // not from count.
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0)
        return false;
    std::vector<BYTE> buffer(bytes);
    auto *codecs = reinterpret_cast<Gdiplus::ImageCodecInfo *>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, bytes, codecs) != Gdiplus::Ok)
        return false;
    for (UINT i = 0; i < count; ++i) {
        if (wcscmp(codecs[i].MimeType, L"image/png") == 0) {
            clsid = codecs[i].Clsid;
            return true;
        }
    }
    return false;
}

}  // namespace

std::unique_ptr<Surface> ScaleSmoothly(const Surface &image, const RECT &source, int width, int height)
{
    std::unique_ptr<Surface> scaled(new Surface(width, height));
    if (!scaled->IsValid())
        return nullptr;
    // Pending GDI drawing is flushed so the raw Bits read below include it.
    GdiFlush();
    const DWORD *bits = image.Bits();
    int stride = image.Width();
    // Source pixels per output pixel; for example, 100 source columns scaled to 40 give stepX 2.5.
    float stepX = static_cast<float>(Width(source)) / width, stepY = static_cast<float>(Height(source)) / height;
    for (int y = 0; y < height; ++y) {
        // Maps the output pixel's centre into source coordinates and clamps it inside the source
        // rectangle, so nothing outside it is sampled; with stepY 2.5, row 0 maps to 0.75.
        float sy = std::min(std::max((y + 0.5f) * stepY - 0.5f, 0.0f), Height(source) - 1.0f);
        int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, static_cast<int>(Height(source)) - 1);
        float fy = sy - y0;
        const DWORD *row0 = bits + (source.top + y0) * stride + source.left;
        const DWORD *row1 = bits + (source.top + y1) * stride + source.left;
        DWORD *out = scaled->Bits() + y * width;
        for (int x = 0; x < width; ++x) {
            float sx = std::min(std::max((x + 0.5f) * stepX - 0.5f, 0.0f), Width(source) - 1.0f);
            int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, static_cast<int>(Width(source)) - 1);
            float fx = sx - x0;
            DWORD pixel = 0;
            // Each of the four 8-bit channels is interpolated on its own, and +0.5 rounds to the
            // nearest value.
            for (int shift = 0; shift < 32; shift += 8) {
                auto c = [shift](DWORD p) { return static_cast<float>((p >> shift) & 0xFF); };
                float top = c(row0[x0]) + (c(row0[x1]) - c(row0[x0])) * fx;
                float bottom = c(row1[x0]) + (c(row1[x1]) - c(row1[x0])) * fx;
                pixel |= static_cast<DWORD>(top + (bottom - top) * fy + 0.5f) << shift;
            }
            out[x] = pixel;
        }
    }
    return scaled;
}

ImagePtr ScaleFrames(const Surface &image, int framesAcross, int framesDown, SIZE frame)
{
    auto scaled = std::make_shared<Surface>(frame.cx * framesAcross, frame.cy * framesDown);
    if (!scaled->IsValid() || framesAcross <= 0 || framesDown <= 0 || frame.cx <= 0 || frame.cy <= 0)
        return nullptr;
    // Source frame size comes from integer division: a 100-pixel-wide strip of 3 frames gives
    // 33-pixel frames, and the last column is left unused.
    int fromWidth = image.Width() / framesAcross, fromHeight = image.Height() / framesDown;
    for (int row = 0; row < framesDown; ++row) {
        for (int column = 0; column < framesAcross; ++column) {
            RECT from = {column * fromWidth, row * fromHeight, (column + 1) * fromWidth, (row + 1) * fromHeight};
            std::unique_ptr<Surface> one = ScaleSmoothly(image, from, frame.cx, frame.cy);
            if (!one)
                return nullptr;
            for (int y = 0; y < frame.cy; ++y)
                memcpy(scaled->Bits() + (row * frame.cy + y) * scaled->Width() + column * frame.cx,
                       one->Bits() + y * frame.cx, frame.cx * sizeof(DWORD));
        }
    }
    return scaled;
}

ImagePtr DecodeImage(const std::string &bytes)
{
    if (bytes.empty())
        return nullptr;
    // The bytes go into movable global memory because CreateStreamOnHGlobal takes an HGLOBAL; TRUE
    // makes the stream free it on its final Release.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!memory)
        return nullptr;
    memcpy(GlobalLock(memory), bytes.data(), bytes.size());
    GlobalUnlock(memory);
    IStream *stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        GlobalFree(memory);
        return nullptr;
    }
    ImagePtr image;
    {
        Gdiplus::Bitmap decoded(stream);  // reads from the stream lazily: copy before releasing
        if (decoded.GetLastStatus() == Gdiplus::Ok)
            image = ToSurface(decoded);
    }
    // The Bitmap's scope has closed by now, so the stream is released only after GDI+ has finished
    // with it.
    stream->Release();
    return image;
}

ImagePtr BitmapFromIcon(HICON icon)
{
    ICONINFO info = {};
    if (!icon || !GetIconInfo(icon, &info))
        return nullptr;
    BITMAP shape = {};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof shape, &shape);
    // A monochrome icon has no color bitmap; its mask stacks the AND mask over the XOR image,
    // hence half the height.
    int width = shape.bmWidth, height = info.hbmColor ? shape.bmHeight : shape.bmHeight / 2;
    ImagePtr image;
    if (info.hbmColor && width > 0 && height > 0) {
        BITMAPINFO header = {};
        header.bmiHeader.biSize = sizeof header.bmiHeader;
        header.bmiHeader.biWidth = width;
        // A negative height asks for top-down rows, so row 0 is the top of the icon.
        header.bmiHeader.biHeight = -height;
        header.bmiHeader.biPlanes = 1;
        header.bmiHeader.biBitCount = 32;
        std::vector<DWORD> color(width * height), mask(width * height);
        HDC screen = GetDC(nullptr);
        GetDIBits(screen, info.hbmColor, 0, height, color.data(), &header, DIB_RGB_COLORS);
        GetDIBits(screen, info.hbmMask, 0, height, mask.data(), &header, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        bool hasAlpha = false;
        // Any nonzero alpha byte means the icon carries real alpha; otherwise every alpha byte is
        // zero and the mask decides.
        for (DWORD pixel : color)
            hasAlpha = hasAlpha || (pixel >> 24) != 0;
        image = std::make_shared<Surface>(width, height);
        if (image->IsValid()) {
            for (int y = 0; y < height; ++y) {
                DWORD *row = image->Bits() + y * width;
                for (int x = 0; x < width; ++x) {
                    DWORD pixel = color[y * width + x];
                    // Without alpha, a set mask bit makes the pixel transparent. Colors are then
                    // premultiplied with rounding: a channel of 200 at alpha 128 becomes
                    // (200*128+127)/255 = 100.
                    DWORD alpha = hasAlpha ? pixel >> 24 : ((mask[y * width + x] & 0xFFFFFF) ? 0 : 255);
                    auto scale = [alpha](DWORD c) { return (c * alpha + 127) / 255; };
                    row[x] = (alpha << 24) | (scale((pixel >> 16) & 0xFF) << 16) |
                             (scale((pixel >> 8) & 0xFF) << 8) | scale(pixel & 0xFF);
                }
            }
        } else {
            image.reset();
        }
    }
    // GetIconInfo hands over bitmaps that the caller must delete.
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return image;
}

bool SaveBitmapAsPng(Gdiplus::Bitmap &bitmap, const std::wstring &path)
{
    CLSID png;
    return PngEncoder(png) && bitmap.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
}

}  // namespace DUI
