// Lays out a rich text document (paragraphs of formatted runs) into lines at a width and draws
// the lines. Chinese text breaks between any two characters (but not before closing or after
// opening punctuation), other text between words; "\n" in a run ends a line. Justified
// paragraphs are set flush left (for Chinese text the difference is at most one character).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "pblib/dui/attrvalue.h"
#include "pblib/dui/fonts.h"
#include "pblib/dui/rtf/rtfreader.h"

namespace DUI {

class Canvas;

class TextFlow {
public:
    // width in device pixels; the default face stands in for runs without one (or a missing one).
    void Layout(const Rtf::Document &document, int width, float scale, const std::wstring &defaultFace);
    int Height() const { return m_height; }
    size_t LineCount() const { return m_lines.size(); }
    std::wstring LineText(size_t index) const;  // the characters of one line, for checks
    // Draws the lines that meet the visible band [visibleTop, visibleBottom) of the flow, with the
    // flow's top-left corner at origin. Automatic colours take defaultColor.
    void Paint(Canvas &canvas, POINT origin, int visibleTop, int visibleBottom, Argb defaultColor) const;

private:
    struct Fragment {
        std::wstring text;
        FontSpec font;
        Rtf::Color color;
        float x;
        float ascent;
    };
    struct Line {
        std::vector<Fragment> fragments;
        int top, height;
        float baseline;
    };
    struct Token;
    class LineBuilder;
    static std::vector<Token> Tokenize(const Rtf::Paragraph &paragraph);

    std::vector<Line> m_lines;
    int m_height = 0;
    float m_scale = 1;
};

}  // namespace DUI
