#include "pblib/dui/imaging.h"

#include <objidl.h>

#include <vector>

namespace DUI {

namespace {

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
    graphics.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    if (graphics.DrawImage(&source, 0, 0, width, height) != Gdiplus::Ok)
        return nullptr;
    return copy;
}

bool PngEncoder(CLSID &clsid)
{
    UINT count = 0, bytes = 0;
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

ImagePtr DecodeImage(const std::string &bytes)
{
    if (bytes.empty())
        return nullptr;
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
    int width = shape.bmWidth, height = info.hbmColor ? shape.bmHeight : shape.bmHeight / 2;
    ImagePtr image;
    if (info.hbmColor && width > 0 && height > 0) {
        BITMAPINFO header = {};
        header.bmiHeader.biSize = sizeof header.bmiHeader;
        header.bmiHeader.biWidth = width;
        header.bmiHeader.biHeight = -height;
        header.bmiHeader.biPlanes = 1;
        header.bmiHeader.biBitCount = 32;
        std::vector<DWORD> color(width * height), mask(width * height);
        HDC screen = GetDC(nullptr);
        GetDIBits(screen, info.hbmColor, 0, height, color.data(), &header, DIB_RGB_COLORS);
        GetDIBits(screen, info.hbmMask, 0, height, mask.data(), &header, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        bool hasAlpha = false;
        for (DWORD pixel : color)
            hasAlpha = hasAlpha || (pixel >> 24) != 0;
        image = std::make_shared<Surface>(width, height);
        if (image->IsValid()) {
            for (int y = 0; y < height; ++y) {
                DWORD *row = image->Bits() + y * width;
                for (int x = 0; x < width; ++x) {
                    DWORD pixel = color[y * width + x];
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
