/*
 * Breaks each RTF paragraph into tokens that are never split, measures them with the application's
 * font cache, and packs them into lines of fragments that keep their font, colour, x position and
 * ascent. Layout runs a LineBuilder per paragraph with a running y, so lines and paragraph spacing
 * stack downwards, and the builder writes straight into the flow's m_lines. Widths are cached per
 * builder by font and text. Paint looks the fonts up again by spec, using the scale that Layout
 * stored, and draws only the lines inside a vertical band.
 */
#include "pblib/dui/textflow.h"

#include <math.h>
#include <wchar.h>

#include <map>

#include "pblib/dui/application.h"
#include "pblib/dui/canvas.h"

namespace DUI {

namespace {

// These are the Unicode blocks for CJK symbols and ideographs, Hangul syllables, CJK compatibility
// ideographs and forms, and halfwidth and fullwidth forms; each such character becomes a token of
// its own.
bool IsWide(wchar_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Punctuation that may not begin a line, and that may not end one.
bool NoBreakBefore(wchar_t c) { return wcschr(L"，。、；：？！）》」』】〕〉…—’”,.;:?!)]}%", c) != nullptr; }
bool NoBreakAfter(wchar_t c) { return wcschr(L"（《「『【〔〈‘“([{", c) != nullptr; }

// At 15 twips per pixel, an indent of 300 twips at scale 1.5 gives 300 / 15 * 1.5 = 30 px.
float TwipsToPixels(int twips, float scale) { return twips / 15.0f * scale; }  // 1440 twips = 96 dp

FontSpec SpecOf(const Rtf::CharFormat &format, const std::wstring &defaultFace)
{
    FontSpec fontSpec;
    fontSpec.face = format.face.empty() ? defaultFace : format.face;
    // Half points times 2/3 give dp at 96 dpi: the default of 24 half points (12 pt) becomes 16
    // dp.
    fontSpec.size = (format.halfPoints > 0 ? format.halfPoints : 24) * 2.0f / 3.0f;  // half points -> dp
    fontSpec.bold = format.bold;
    fontSpec.italic = format.italic;
    fontSpec.underline = format.underline;
    return fontSpec;
}

}  // namespace

// A piece of a run that is never split: a word with its trailing spaces, or one wide character.
struct TextFlow::Token {
    std::wstring text;
    size_t run;
    bool glued = false;  // no line break allowed before it
    bool lineBreak = false;
    // Fitting a token and aligning a line use its inkWidth, so a token's trailing spaces may run
    // past the right edge.
    float width = 0, inkWidth = 0;  // with and without trailing spaces
};

// Fills lines of one paragraph, token by token.
class TextFlow::LineBuilder {
public:
    LineBuilder(TextFlow &flow, const Rtf::Paragraph &paragraph, const std::wstring &face, int width)
        : m_flow(flow), m_paragraph(paragraph), m_face(face), m_width(width)
    {
    }

    // Indents and spacing convert from twips, and m_right is the right limit measured from the
    // flow's left edge. All tokens are measured before lines are cut. A paragraph without tokens
    // still emits one empty line, because the loop runs once for the first line.
    void Build(int &y)
    {
        const Rtf::ParagraphFormat &format = m_paragraph.format;
        float scale = m_flow.m_scale;
        y += lroundf(TwipsToPixels(format.spaceBefore, scale));
        m_left = TwipsToPixels(format.leftIndent, scale);
        m_right = m_width - TwipsToPixels(format.rightIndent, scale);
        m_first = TwipsToPixels(format.firstLineIndent, scale);
        std::vector<Token> tokens = Tokenize(m_paragraph);
        FontCache &fonts = Application::Current()->Fonts();
        for (Token &token : tokens) {
            Gdiplus::Font &font = fonts.Get(SpecOf(m_paragraph.runs[token.run].format, m_face), scale);
            token.width = Measure(token.text, font);
            size_t ink = token.text.find_last_not_of(L' ');
            token.inkWidth = ink == std::wstring::npos ? 0 : Measure(token.text.substr(0, ink + 1), font);
        }
        size_t start = 0;
        bool firstLine = true;
        while (start < tokens.size() || firstLine) {
            size_t end = FitLine(tokens, start, firstLine);
            EmitLine(tokens, start, end, firstLine, y);
            // A line-break token is consumed here, not emitted, so a "\n" at the paragraph's end
            // adds no empty line, while "\n\n" alone gives two empty lines.
            start = end < tokens.size() && tokens[end].lineBreak ? end + 1 : end;
            firstLine = false;
            if (start >= tokens.size())
                break;
        }
        y += lroundf(TwipsToPixels(format.spaceAfter, scale));
    }

private:
    float Measure(const std::wstring &text, Gdiplus::Font &font)
    {
        // The cache is keyed by the font object's address and the text, and lives only as long as
        // this paragraph's builder.
        auto key = std::make_pair(&font, text);
        auto found = m_measured.find(key);
        if (found != m_measured.end())
            return found->second;
        float width = Application::Current()->Fonts().Advance(text, font);
        m_measured.emplace(key, width);
        return width;
    }

    float LineStart(bool firstLine) const { return m_left + (firstLine ? m_first : 0); }

    // The end of the line that starts at start: before the first token that does not fit (kept
    // with the tokens glued to it), at a line break, or at the end.
    size_t FitLine(const std::vector<Token> &tokens, size_t start, bool firstLine) const
    {
        // The token at start is always taken, even when it is too wide, so every line advances.
        // When a later token overflows, the break moves back over glued tokens. With tokens A, B,
        // "。" and "。" overflowing, the break moves back to B, so B goes to the next line with "。".
        // If only the token right after start would be left, the line breaks at the overflowing
        // token instead.
        float x = LineStart(firstLine);
        for (size_t i = start; i < tokens.size(); ++i) {
            if (tokens[i].lineBreak)
                return i;
            if (i > start && x + tokens[i].inkWidth > m_right) {
                size_t breakAt = i;
                while (breakAt > start + 1 && tokens[breakAt].glued)
                    --breakAt;
                return tokens[breakAt].glued && breakAt == start + 1 ? i : breakAt;
            }
            x += tokens[i].width;
        }
        return tokens.size();
    }

    void EmitLine(const std::vector<Token> &tokens, size_t start, size_t end, bool firstLine, int &y)
    {
        FontCache &fonts = Application::Current()->Fonts();
        float scale = m_flow.m_scale;
        Line line;
        line.top = y;
        float x = LineStart(firstLine), ascent = 0, descent = 0;
        // An empty line still takes the height of its paragraph's first font.
        Rtf::CharFormat lineFormat = m_paragraph.runs.empty() ? Rtf::CharFormat() : m_paragraph.runs[0].format;
        for (size_t i = start; i < end; ++i) {
            const Token &token = tokens[i];
            const Rtf::CharFormat &format = m_paragraph.runs[token.run].format;
            FontSpec fontSpec = SpecOf(format, m_face);
            // Consecutive tokens of one run join into a single fragment, because they share font
            // and colour and their x positions follow each other.
            bool extend = !line.fragments.empty() && i > start && tokens[i - 1].run == token.run;
            if (extend) {
                line.fragments.back().text += token.text;
            } else {
                Gdiplus::Font &font = fonts.Get(fontSpec, scale);
                line.fragments.push_back(Fragment{token.text, fontSpec, format.color, x, fonts.Ascent(font)});
            }
            x += token.width;
            lineFormat = format;
            Gdiplus::Font &font = fonts.Get(fontSpec, scale);
            float a = fonts.Ascent(font);
            ascent = std::max(ascent, a);
            descent = std::max(descent, fonts.LineHeight(font) - a);
        }
        if (line.fragments.empty()) {
            Gdiplus::Font &font = fonts.Get(SpecOf(lineFormat, m_face), scale);
            ascent = fonts.Ascent(font);
            descent = fonts.LineHeight(font) - ascent;
        }
        // used ends at the last token's ink, so trailing spaces do not shift aligned lines, and
        // room reduces to m_right - used. With m_right 400 and used 250, a centred line moves 75
        // px and a right-aligned one 150 px; a negative room from an over-wide token gives no
        // shift.
        float used = start < end ? x - tokens[end - 1].width + tokens[end - 1].inkWidth : 0;
        float room = m_right - LineStart(firstLine) - (used - LineStart(firstLine));
        float shift = m_paragraph.format.align == Rtf::Align::Center  ? room / 2
                      : m_paragraph.format.align == Rtf::Align::Right ? room
                                                                      : 0;
        for (Fragment &fragment : line.fragments)
            fragment.x += std::max(0.0f, shift);
        // The line's baseline sits at its tallest ascent, and each fragment keeps its own ascent
        // so that Paint lowers smaller fonts onto the same baseline.
        line.baseline = ascent;
        line.height = static_cast<int>(ceilf(ascent + descent));
        y += line.height;
        m_flow.m_lines.push_back(std::move(line));
    }

    TextFlow &m_flow;
    const Rtf::Paragraph &m_paragraph;
    const std::wstring &m_face;
    int m_width;
    float m_left = 0, m_right = 0, m_first = 0;
    std::map<std::pair<Gdiplus::Font *, std::wstring>, float> m_measured;
};

std::vector<TextFlow::Token> TextFlow::Tokenize(const Rtf::Paragraph &paragraph)
{
    std::vector<Token> tokens;
    bool glueNext = false;  // the last character may not end a line
    for (size_t run = 0; run < paragraph.runs.size(); ++run) {
        // glueNext carries over from the previous run, so a character after opening punctuation is
        // glued even across a run change; inWord starts false in each run, so no word spans two
        // runs.
        bool inWord = false;  // the last token is a word of this run that may grow
        for (wchar_t c : paragraph.runs[run].text) {
            if (c == L'\n') {
                Token lineBreak;
                lineBreak.run = run;
                lineBreak.lineBreak = true;
                tokens.push_back(lineBreak);
                inWord = glueNext = false;
                continue;
            }
            bool blank = c == L' ' || c == L'\t';
            bool wide = IsWide(c);
            // Blanks trail the token before them; other Latin characters grow the current word.
            bool startsToken = blank ? tokens.empty() || tokens.back().lineBreak || tokens.back().run != run
                                     : wide || !inWord;
            if (startsToken) {
                Token token;
                token.run = run;
                // A character is glued when it is closing punctuation or follows opening
                // punctuation; blanks are never glued.
                token.glued = !blank && (glueNext || NoBreakBefore(c));
                tokens.push_back(token);
            }
            // A tab is stored as four spaces, so it is measured and drawn as four spaces.
            tokens.back().text += c == L'\t' ? L"    " : std::wstring(1, c);
            glueNext = !blank && NoBreakAfter(c);
            inWord = !blank && !wide;
        }
    }
    return tokens;
}

void TextFlow::Layout(const Rtf::Document &document, int width, float scale, const std::wstring &defaultFace)
{
    m_lines.clear();
    m_scale = scale;
    int y = 0;
    for (const Rtf::Paragraph &paragraph : document.paragraphs) {
        LineBuilder builder(*this, paragraph, defaultFace, width);
        builder.Build(y);
    }
    m_height = y;
}

std::wstring TextFlow::LineText(size_t index) const
{
    std::wstring text;
    if (index < m_lines.size()) {
        for (const Fragment &fragment : m_lines[index].fragments)
            text += fragment.text;
    }
    return text;
}

void TextFlow::Paint(Canvas &canvas, POINT origin, int visibleTop, int visibleBottom, Argb defaultColor) const
{
    FontCache &fonts = Application::Current()->Fonts();
    for (const Line &line : m_lines) {
        // Lines lie in order from top to bottom, so the loop skips the lines that end above the
        // band and stops at the first one that starts below it.
        if (line.top + line.height <= visibleTop)
            continue;
        if (line.top >= visibleBottom)
            break;
        for (const Fragment &fragment : line.fragments) {
            // Colours set explicitly in the RTF are drawn fully opaque.
            Argb color = fragment.color.automatic ? defaultColor
                                                  : 0xFF000000u | (fragment.color.r << 16) | (fragment.color.g << 8) |
                                                        fragment.color.b;
            Gdiplus::Font &font = fonts.Get(fragment.font, m_scale);
            canvas.DrawTextAt(fragment.text, font, color, origin.x + fragment.x,
                              origin.y + line.top + line.baseline - fragment.ascent);
        }
    }
}

}  // namespace DUI
