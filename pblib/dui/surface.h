// A 32-bit premultiplied pixel buffer in a DIB section: GDI+ draws into it, GDI blends it,
// UpdateLayeredWindow shows it, and tests read its pixels. Decoded images are surfaces too.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "pblib/dui/gdiplus.h"

namespace DUI {

class Surface {
public:
    Surface(int width, int height);  // fully transparent
    ~Surface();
    Surface(const Surface &) = delete;
    Surface &operator=(const Surface &) = delete;

    bool IsValid() const { return m_view != nullptr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    HDC Dc() const { return m_dc; }  // a memory DC holding the pixels
    Gdiplus::Bitmap &Bitmap() const { return *m_view; }  // the same pixels as a GDI+ bitmap
    DWORD *Bits() const { return m_bits; }               // top-down rows of Width() pixels

    // Premultiplied 0xAARRGGBB; 0 outside.
    DWORD Pixel(int x, int y) const;
    void Clear();
    bool SavePng(const std::wstring &path) const;

private:
    int m_width, m_height;
    DWORD *m_bits;
    HBITMAP m_dib;
    HDC m_dc;
    HGDIOBJ m_oldBitmap;
    std::unique_ptr<Gdiplus::Bitmap> m_view;
};

}  // namespace DUI
