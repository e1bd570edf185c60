// Reads a Rich Text Format document (as WordPad and Word write it) into the small model the rich
// edit control lays out and draws: paragraphs made of runs of equally formatted text. Only what a
// licence agreement needs is kept: faces, sizes, bold/italic/underline, colours, alignment, indents.
#pragma once

#include <string>
#include <vector>

namespace DUI {
namespace Rtf {

struct Color {
    unsigned char r = 0, g = 0, b = 0;
    bool automatic = true;  // no colour chosen: the control's text colour
};

struct CharFormat {
    std::wstring face;  // empty: the control's default face
    int halfPoints = 24;
    bool bold = false, italic = false, underline = false;
    Color color;
};

bool operator==(const Color &a, const Color &b);
bool operator==(const CharFormat &a, const CharFormat &b);

struct Run {
    std::wstring text;  // L'\n' for a line break inside the paragraph, L'\t' for a tab
    CharFormat format;
};

enum class Align { Left, Center, Right, Justify };

// Lengths in twips (1/1440 inch); a negative first-line indent makes a hanging indent.
struct ParagraphFormat {
    Align align = Align::Left;
    int leftIndent = 0, rightIndent = 0, firstLineIndent = 0, spaceBefore = 0, spaceAfter = 0;
};

struct Paragraph {
    std::vector<Run> runs;  // never two neighbours with equal formats; empty for a blank line
    ParagraphFormat format;
};

struct Document {
    std::vector<Paragraph> paragraphs;
};

// False (with a short reason in error) when the bytes do not start with "{\rtf". A damaged
// document (cut short, unbalanced braces, garbage) still gives true and whatever could be read.
bool Parse(const std::string &bytes, Document &document, std::string *error = nullptr);

}  // namespace Rtf
}  // namespace DUI
