/*
 * Caches GDI+ font families by requested face, and fonts by face, quarter-pixel size and style,
 * handing out references that last as long as the cache, since no method removes entries. A
 * missing face is replaced once by the first installed face from a fallback list, else the generic
 * sans-serif, and that choice is remembered under the requested name. Measuring uses a private 1x1
 * bitmap Graphics with antialiased text and the shared typographic format, so sizes match what
 * drawing produces.
 */
#include "pblib/dui/fonts.h"

#include <math.h>

#include "pblib/common/clog.h"
#include "pblib/dui/attrvalue.h"

namespace DUI {

namespace {

// Faces that cover Chinese, tried in order when a requested face is not installed.
const wchar_t *const kChineseFallbacks[] = {
    L"Microsoft YaHei", L"微软雅黑", L"Noto Sans CJK SC", L"Source Han Sans SC", L"SimHei",
    L"SimSun", L"NSimSun", L"PingFang SC", L"WenQuanYi Micro Hei", L"Droid Sans Fallback",
};

// A family built from an unknown name reports a non-Ok status or is unavailable; either counts as
// not installed.
bool Installed(const Gdiplus::FontFamily &family)
{
    return family.GetLastStatus() == Gdiplus::Ok && family.IsAvailable();
}

}  // namespace

Gdiplus::StringFormat &TypographicFormat()
{
    // Built once on first use and never freed; adding measure-trailing-spaces makes trailing
    // blanks count in widths for drawing and measuring alike.
    static Gdiplus::StringFormat *format = [] {
        auto *f = Gdiplus::StringFormat::GenericTypographic()->Clone();
        f->SetFormatFlags(f->GetFormatFlags() | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
        return f;
    }();
    return *format;
}

FontCache::FontCache()
{
    m_default.face = L"Microsoft YaHei";
    m_default.size = 12;
    // The 1x1 bitmap exists only to give measurement a Graphics without a window or screen DC.
    m_measureTarget.reset(new Gdiplus::Bitmap(1, 1, PixelFormat32bppPARGB));
    m_measure.reset(new Gdiplus::Graphics(m_measureTarget.get()));
    m_measure->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
}

FontCache::~FontCache() = default;

// An empty face or a non-positive size keeps the current default, so either half can be changed
// alone.
void FontCache::SetDefault(const std::wstring &face, float size)
{
    if (!face.empty())
        m_default.face = face;
    if (size > 0)
        m_default.size = size;
}

// The returned reference is owned by m_families; whatever family is chosen, fallback or not, is
// stored under the requested face, so the search and the warning happen once per face.
const Gdiplus::FontFamily &FontCache::Family(const std::wstring &face)
{
    auto found = m_families.find(face);
    if (found != m_families.end())
        return *found->second;
    std::unique_ptr<Gdiplus::FontFamily> family(new Gdiplus::FontFamily(face.c_str()));
    if (!Installed(*family)) {
        family.reset();
        for (const wchar_t *fallback : kChineseFallbacks) {
            std::unique_ptr<Gdiplus::FontFamily> candidate(new Gdiplus::FontFamily(fallback));
            if (Installed(*candidate)) {
                family = std::move(candidate);
                break;
            }
        }
        // When no fallback is installed either, the generic sans-serif is cloned, so a family is
        // always returned.
        if (!family)
            family.reset(Gdiplus::FontFamily::GenericSansSerif()->Clone());
        WCHAR used[LF_FACESIZE] = L"";
        family->GetFamilyName(used);
        LM_LOG(LOG_WARN, "[FontCache::Family] face %s is missing, using %s",
               WideToAnsi(face).c_str(), WideToAnsi(used).c_str());
    }
    return *m_families.emplace(face, std::move(family)).first->second;
}

// An empty face means the default face; the name returned is the family actually stored, which for
// a missing face is the fallback's name.
std::wstring FontCache::ResolvedFace(const std::wstring &face)
{
    WCHAR used[LF_FACESIZE] = L"";
    Family(face.empty() ? m_default.face : face).GetFamilyName(used);
    return used;
}

Gdiplus::Font &FontCache::Get(const FontSpec &fontSpec, float scale)
{
    const std::wstring &face = fontSpec.face.empty() ? m_default.face : fontSpec.face;
    float size = (fontSpec.size > 0 ? fontSpec.size : m_default.size) * scale;
    // e.g. 12 dp at scale 1.5 is 18 px, so pixels is 72 and the font is built at 72/4 = 18 px;
    // 18.1 px also rounds to 72 and shares that font.
    int pixels = static_cast<int>(lround(size * 4));  // quarter pixels are close enough to share
    int style = (fontSpec.bold ? Gdiplus::FontStyleBold : 0) | (fontSpec.italic ? Gdiplus::FontStyleItalic : 0) |
                (fontSpec.underline ? Gdiplus::FontStyleUnderline : 0);
    // Keyed by the face as requested (after defaulting), not the resolved one, so two names that
    // fall back alike still get separate entries.
    auto key = std::make_tuple(face, pixels, style);
    auto found = m_fonts.find(key);
    if (found != m_fonts.end())
        return *found->second;
    const Gdiplus::FontFamily &family = Family(face);
    // UnitPixel because the size is already in device pixels, scale included.
    std::unique_ptr<Gdiplus::Font> font(new Gdiplus::Font(&family, pixels / 4.0f, style, Gdiplus::UnitPixel));
    if (font->GetLastStatus() != Gdiplus::Ok)  // a face without this style: take its regular one
        font.reset(new Gdiplus::Font(&family, pixels / 4.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel));
    return *m_fonts.emplace(key, std::move(font)).first->second;
}

SIZE FontCache::Measure(const std::wstring &text, Gdiplus::Font &font, int wrapWidth)
{
    // The height never drops below one line, even for empty text whose width stays 0.
    SIZE size = {0, LineHeight(font)};
    if (text.empty())
        return size;
    Gdiplus::StringFormat format(&TypographicFormat());
    // A non-positive wrap width means one unwrapped line; the 100000-pixel box is large enough not
    // to limit the text.
    if (wrapWidth <= 0)
        format.SetFormatFlags(format.GetFormatFlags() | Gdiplus::StringFormatFlagsNoWrap);
    Gdiplus::RectF layout(0, 0, wrapWidth > 0 ? static_cast<float>(wrapWidth) : 100000.0f, 100000.0f);
    Gdiplus::RectF bounds;
    m_measure->MeasureString(text.c_str(), static_cast<INT>(text.size()), &font, layout, &format, &bounds);
    // Rounding up keeps the text inside the size: a width of 37.2 becomes 38.
    size.cx = static_cast<LONG>(ceilf(bounds.Width));
    size.cy = std::max<LONG>(size.cy, static_cast<LONG>(ceilf(bounds.Height)));
    return size;
}

// Unlike Measure, this keeps the fractional width unrounded, never wraps, and measures from a
// point rather than a box.
float FontCache::Advance(const std::wstring &text, Gdiplus::Font &font)
{
    if (text.empty())
        return 0;
    Gdiplus::StringFormat format(&TypographicFormat());
    format.SetFormatFlags(format.GetFormatFlags() | Gdiplus::StringFormatFlagsNoWrap);
    Gdiplus::RectF bounds;
    m_measure->MeasureString(text.c_str(), static_cast<INT>(text.size()), &font, Gdiplus::PointF(0, 0), &format,
                             &bounds);
    return bounds.Width;
}

float FontCache::Ascent(Gdiplus::Font &font)
{
    Gdiplus::FontFamily family;
    font.GetFamily(&family);
    int style = font.GetStyle();
    UINT16 em = family.GetEmHeight(style);
    // Ascent = size × cell ascent / em height; e.g. size 16, ascent 1854, em 2048 gives about 14.5
    // px. A zero em height falls back to the whole size.
    return em ? font.GetSize() * family.GetCellAscent(style) / em : font.GetSize();
}

int FontCache::LineHeight(Gdiplus::Font &font)
{
    // GDI+'s line spacing on the measuring Graphics, rounded up to whole pixels.
    return static_cast<int>(ceilf(font.GetHeight(m_measure.get())));
}

}  // namespace DUI
