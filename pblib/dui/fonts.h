// Fonts by face, size and style, with the fallback that keeps Chinese text visible when a face
// is missing, and text measurement that matches the way Canvas draws.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "pblib/dui/gdiplus.h"

namespace DUI {

struct FontSpec {
    std::wstring face;  // empty: the default face
    float size = 0;     // em height in dp; 0: the default size
    bool bold = false, italic = false, underline = false;
};

class FontCache {
public:
    FontCache();
    ~FontCache();
    FontCache(const FontCache &) = delete;
    FontCache &operator=(const FontCache &) = delete;

    void SetDefault(const std::wstring &face, float size);
    const FontSpec &Default() const { return m_default; }

    // The font that fontSpec describes, with its pixel size at the scale; empty fields take the defaults.
    Gdiplus::Font &Get(const FontSpec &fontSpec, float scale);
    // The face that is really used for a requested one.
    std::wstring ResolvedFace(const std::wstring &face);

    // Pixel size of the text on one line, or wrapped at wrapWidth pixels when it is above 0.
    SIZE Measure(const std::wstring &text, Gdiplus::Font &font, int wrapWidth = 0);
    int LineHeight(Gdiplus::Font &font);
    // Exact advance of one line of text, and the font's height above the baseline, in pixels.
    float Advance(const std::wstring &text, Gdiplus::Font &font);
    float Ascent(Gdiplus::Font &font);

private:
    const Gdiplus::FontFamily &Family(const std::wstring &face);

    FontSpec m_default;
    std::map<std::wstring, std::unique_ptr<Gdiplus::FontFamily>> m_families;  // by requested face
    std::map<std::tuple<std::wstring, int, int>, std::unique_ptr<Gdiplus::Font>> m_fonts;
    std::unique_ptr<Gdiplus::Bitmap> m_measureTarget;
    std::unique_ptr<Gdiplus::Graphics> m_measure;
};

// The string format Canvas draws with; measuring must use the same one.
Gdiplus::StringFormat &TypographicFormat();

}  // namespace DUI
