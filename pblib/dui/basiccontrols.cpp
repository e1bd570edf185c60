/*
 * Implements two simple controls. Attributes are parsed into fields, NaturalSize reports the
 * wanted size, and PaintSelf draws. HorizontalRule fills a strip lineSize pixels tall at the top
 * of its rectangle. Icon asks the application's providers for an icon at the painted pixel size,
 * turns it into a bitmap and caches the result per size, misses included.
 */
#include "pblib/dui/basiccontrols.h"

#include "pblib/common/clog.h"
#include "pblib/dui/application.h"

namespace DUI {

bool HorizontalRule::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"colorLine")
        return ResolveColor(value, m_color);
    // Zero or a negative value makes the attribute fail.
    if (name == L"lineSize")
        return ParseInt(value, m_lineSize) && m_lineSize > 0;
    return Control::SetAttribute(name, value);
}

// Asks only for height; the rule's thickness ignores the scale.
SIZE HorizontalRule::NaturalSize(float, int) const { return SIZE{0, m_lineSize}; }

void HorizontalRule::PaintSelf(Canvas &canvas)
{
    RECT line = Rect();
    line.bottom = line.top + m_lineSize;
    canvas.FillRect(line, m_color);
}

bool Icon::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"src") {
        m_source = value;
        // A new source drops the bitmaps of every size, so the next paint reloads them.
        m_images.clear();
        Redraw();
        return true;
    }
    if (name == L"size") {
        bool ok = ParseFloat(value, m_size) && m_size > 0;
        // Layout is redone even when the value fails to parse.
        Relayout();
        return ok;
    }
    return Control::SetAttribute(name, value);
}

SIZE Icon::NaturalSize(float scale, int) const
{
    // For example, size 16 at scale 1.5 gives 24 by 24 pixels.
    LONG pixels = lroundf(m_size * scale);
    return SIZE{pixels, pixels};
}

void Icon::PaintSelf(Canvas &canvas)
{
    Control::PaintSelf(canvas);
    int pixels = canvas.Px(m_size);
    // The cache is keyed by the pixel count from Px, so each scale loads its own bitmap.
    auto found = m_images.find(pixels);
    if (found == m_images.end()) {
        ImagePtr image;
        if (HICON icon = Application::Current()->LoadIconOfSize(m_source, pixels)) {
            image = BitmapFromIcon(icon);
            // The icon handle is released once it has been converted; only the bitmap is kept.
            DestroyIcon(icon);
        } else {
            LM_LOG(LOG_ERROR, "[Icon::PaintSelf] no icon %s", WideToAnsi(m_source).c_str());
        }
        found = m_images.emplace(pixels, image).first;  // a miss is remembered too: logged once
    }
    if (found->second) {
        RECT source = {0, 0, pixels, pixels};
        RECT dest = {Rect().left, Rect().top, Rect().left + pixels, Rect().top + pixels};
        canvas.DrawImage(*found->second, source, dest);
    }
}

}  // namespace DUI
