/*
 * Creates a 32-bit top-down DIB section, selects it into a memory DC and wraps the same pixel
 * memory in a GDI+ premultiplied-ARGB bitmap, so GDI and GDI+ draw into one buffer. Pixel and
 * Clear call GdiFlush before touching the bits directly, so pending GDI drawing has landed first.
 */
#include "pblib/dui/surface.h"

#include "pblib/dui/imaging.h"

namespace DUI {

// A width or height below 1 becomes 1. If CreateDIBSection fails, no DC or view is made and
// IsValid stays false; a GDI+ wrap that reports an error also leaves the view empty.
Surface::Surface(int width, int height)
    : m_width(width > 0 ? width : 1), m_height(height > 0 ? height : 1), m_bits(nullptr),
      m_dib(nullptr), m_dc(nullptr), m_oldBitmap(nullptr)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = m_width;
    info.bmiHeader.biHeight = -m_height;  // top-down, as GDI+ expects
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    m_dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!m_dib)
        return;
    m_bits = static_cast<DWORD *>(bits);
    m_dc = CreateCompatibleDC(nullptr);
    m_oldBitmap = SelectObject(m_dc, m_dib);
    Clear();
    m_view.reset(new Gdiplus::Bitmap(m_width, m_height, m_width * 4, PixelFormat32bppPARGB,
                                     static_cast<BYTE *>(bits)));
    if (m_view->GetLastStatus() != Gdiplus::Ok)
        m_view.reset();
}

Surface::~Surface()
{
    // The GDI+ view points into the DIB's memory, so it is released before the bitmap is deleted,
    // and the DIB is deselected before its DC is deleted.
    m_view.reset();
    if (m_dc) {
        SelectObject(m_dc, m_oldBitmap);
        DeleteDC(m_dc);
    }
    if (m_dib)
        DeleteObject(m_dib);
}

DWORD Surface::Pixel(int x, int y) const
{
    if (!m_bits || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    GdiFlush();
    return m_bits[y * m_width + x];
}

void Surface::Clear()
{
    if (m_bits) {
        GdiFlush();
        memset(m_bits, 0, static_cast<size_t>(m_width) * m_height * 4);
    }
}

bool Surface::SavePng(const std::wstring &path) const
{
    return m_view && SaveBitmapAsPng(*m_view, path);
}

}  // namespace DUI
