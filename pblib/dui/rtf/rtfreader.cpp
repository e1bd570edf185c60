#include "pblib/dui/rtf/rtfreader.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <map>
#include <string_view>

namespace DUI {
namespace Rtf {

namespace {

// Deeper groups are skipped whole: the state stack must not grow with a hostile file.
const size_t kMaxGroupDepth = 256;
const int kWesternCodePage = 1252;  // also what a document without \ansicpg uses
const int kNoCharset = -1;

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

enum class TokenKind { End, GroupStart, GroupEnd, Word, Symbol, Byte };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string_view word;  // Word: the name without the backslash
    bool hasParameter = false;
    int parameter = 0;
    char character = 0;  // Symbol: the character after the backslash; Byte: the text byte
};

Token MakeToken(TokenKind kind, char character = 0)
{
    Token token;
    token.kind = kind;
    token.character = character;
    return token;
}

// Splits the bytes into tokens. Every token read moves forward, so reading always ends.
class Lexer {
public:
    Lexer(const std::string &bytes, size_t start) : m_bytes(bytes), m_pos(start) {}
    Token Next();

private:
    bool AtEnd() const { return m_pos >= m_bytes.size(); }
    int HexValueAt(size_t pos) const { return pos < m_bytes.size() ? HexValue(m_bytes[pos]) : -1; }
    Token ReadEscape();
    Token ReadWord();
    void ReadParameter(Token &token);
    Token ReadHexByte();

    const std::string &m_bytes;
    size_t m_pos;
};

Token Lexer::Next()
{
    while (!AtEnd()) {
        char c = m_bytes[m_pos++];
        switch (c) {
        case '{': return MakeToken(TokenKind::GroupStart);
        case '}': return MakeToken(TokenKind::GroupEnd);
        case '\\': return ReadEscape();
        case '\r':
        case '\n': continue;  // line breaks in the file only wrap the source
        default: return MakeToken(TokenKind::Byte, c);
        }
    }
    return Token();
}

Token Lexer::ReadEscape()
{
    if (AtEnd())
        return Token();
    char c = m_bytes[m_pos];
    if (IsAsciiLetter(c))
        return ReadWord();
    ++m_pos;
    return c == '\'' ? ReadHexByte() : MakeToken(TokenKind::Symbol, c);
}

Token Lexer::ReadWord()
{
    size_t start = m_pos;
    while (!AtEnd() && IsAsciiLetter(m_bytes[m_pos]))
        ++m_pos;
    Token token = MakeToken(TokenKind::Word);
    token.word = std::string_view(m_bytes).substr(start, m_pos - start);
    ReadParameter(token);
    if (!AtEnd() && m_bytes[m_pos] == ' ')
        ++m_pos;  // the delimiting space belongs to the word
    // \binN is followed by N raw bytes that may hold anything, braces included.
    if (token.word == "bin" && token.parameter > 0)
        m_pos += std::min<size_t>(token.parameter, m_bytes.size() - m_pos);
    return token;
}

void Lexer::ReadParameter(Token &token)
{
    bool negative = !AtEnd() && m_bytes[m_pos] == '-' && m_pos + 1 < m_bytes.size() &&
                    IsDigit(m_bytes[m_pos + 1]);
    if (negative)
        ++m_pos;
    long long value = 0;
    for (; !AtEnd() && IsDigit(m_bytes[m_pos]); ++m_pos) {
        token.hasParameter = true;
        if (value <= INT_MAX)  // keep consuming digits, stop growing
            value = value * 10 + (m_bytes[m_pos] - '0');
    }
    value = std::min<long long>(value, INT_MAX);
    token.parameter = static_cast<int>(negative ? -value : value);
}

Token Lexer::ReadHexByte()
{
    int high = HexValueAt(m_pos), low = HexValueAt(m_pos + 1);
    if (high < 0 || low < 0)
        return MakeToken(TokenKind::Symbol, '\'');  // malformed: an ignored symbol
    m_pos += 2;
    return MakeToken(TokenKind::Byte, static_cast<char>(high * 16 + low));
}

std::wstring ToWide(const std::string &bytes, int codePage)
{
    int size = static_cast<int>(bytes.size());
    int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0) {
        // A code page this system lacks: keep the bytes readable as Latin-1.
        std::wstring text;
        for (unsigned char byte : bytes)
            text += static_cast<wchar_t>(byte);
        return text;
    }
    std::wstring text(length, L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, &text[0], length);
    return text;
}

int CodePageOfCharset(int charset, int documentCodePage)
{
    switch (charset) {
    case 0:    // ANSI
    case 2:    // symbol fonts: their glyphs sit at the Western positions
        return kWesternCodePage;
    case 128: return 932;   // Shift-JIS
    case 134: return 936;   // GB2312 / GBK
    case 136: return 950;   // Big5
    default: return documentCodePage;
    }
}

// Groups we show nothing of. Every "{\*\word" group is skipped as well.
const std::string_view kSkippedDestinations[] = {
    "colorschememapping", "datastore", "filetbl", "fldinst", "footer", "footerf", "footerl",
    "footerr", "footnote", "generator", "header", "headerf", "headerl", "headerr", "info",
    "latentstyles", "listoverridetable", "listtable", "object", "pgdsctbl", "pict", "revtbl",
    "rsidtbl", "stylesheet", "themedata", "xmlnstbl",
};

bool IsSkippedDestination(std::string_view word)
{
    return std::find(std::begin(kSkippedDestinations), std::end(kSkippedDestinations), word) !=
           std::end(kSkippedDestinations);
}

enum class Destination { Body, FontTable, ColorTable };

// Character formatting as the file states it; fonts and colours are looked up when text is added.
struct CharState {
    int font = -1;  // -1: the default font (\deff)
    int color = 0;  // index into the colour table; 0 is usually "automatic"
    int halfPoints = 24;
    bool bold = false, italic = false, underline = false;
};

struct GroupState {
    Destination destination = Destination::Body;
    CharState chars;
    ParagraphFormat paragraph;
    int fallbackLength = 1;  // \ucN: characters of fallback text after each \uN
};

struct Font {
    std::wstring face;
    int charset = kNoCharset;
};

struct ToggleWord {
    const char *name;
    bool CharState::*field;
};
const ToggleWord kToggleWords[] = {
    {"b", &CharState::bold}, {"i", &CharState::italic}, {"ul", &CharState::underline}};

struct LengthWord {
    const char *name;
    int ParagraphFormat::*field;
};
const LengthWord kLengthWords[] = {
    {"li", &ParagraphFormat::leftIndent},      {"ri", &ParagraphFormat::rightIndent},
    {"fi", &ParagraphFormat::firstLineIndent}, {"sb", &ParagraphFormat::spaceBefore},
    {"sa", &ParagraphFormat::spaceAfter}};

struct AlignWord {
    const char *name;
    Align align;
};
const AlignWord kAlignWords[] = {
    {"ql", Align::Left}, {"qc", Align::Center}, {"qr", Align::Right}, {"qj", Align::Justify}};

struct TextWord {
    const char *name;
    wchar_t character;
};
// Words that stand for one character of text.
const TextWord kTextWords[] = {
    {"tab", L'\t'},         {"line", L'\n'},        {"bullet", L'\u2022'},
    {"endash", L'\u2013'},  {"emdash", L'\u2014'},  {"lquote", L'\u2018'},
    {"rquote", L'\u2019'},  {"ldblquote", L'\u201C'}, {"rdblquote", L'\u201D'}};

template <typename Entry, size_t N>
const Entry *FindByName(const Entry (&table)[N], std::string_view name)
{
    for (const Entry &entry : table)
        if (name == entry.name)
            return &entry;
    return nullptr;
}

bool ToggleValue(const Token &token) { return !token.hasParameter || token.parameter != 0; }

class Reader {
public:
    // Starts after the opening brace, which Parse checked: that group is the stack's first entry.
    explicit Reader(const std::string &bytes) : m_lexer(bytes, 1), m_stack(1) {}
    Document Read();

private:
    GroupState &Top() { return m_stack.back(); }
    const GroupState &Top() const { return m_stack.back(); }
    void Dispatch(const Token &token);
    void OpenGroup();
    void CloseGroup();
    void SkipRestOfGroup();
    void SkipDestination();
    void OnByte(char byte);
    void OnSymbol(char symbol);
    void OnWord(const Token &token);
    void OnBodyWord(const Token &token);
    bool OnCharFormatWord(const Token &token);
    bool OnParagraphWord(const Token &token);
    void OnFontTableWord(const Token &token);
    void OnColorTableWord(const Token &token);
    void EndTableEntry();
    void FlushBytes();
    void EmitText(const std::wstring &text);
    void AppendToParagraph(const std::wstring &text);
    void EndParagraph();
    const Font *FindFont(int number) const;
    int CurrentCodePage() const;
    CharFormat Resolve(const CharState &chars) const;

    Lexer m_lexer;
    std::vector<GroupState> m_stack;
    bool m_finished = false;
    int m_fallbackLeft = 0;  // fallback characters still to drop after a \uN
    std::string m_pendingBytes;  // text bytes not yet converted: a double-byte character may be split
    int m_documentCodePage = kWesternCodePage;
    int m_defaultFont = 0;
    std::map<int, Font> m_fonts;
    int m_fontNumber = 0;  // the font table entry being read
    Font m_font;
    std::vector<Color> m_colors;
    Color m_color;  // the colour table entry being read
    Paragraph m_paragraph;
    Document m_document;
};

Document Reader::Read()
{
    for (Token token = m_lexer.Next(); token.kind != TokenKind::End; token = m_lexer.Next()) {
        Dispatch(token);
        if (m_finished)
            break;
    }
    FlushBytes();
    if (!m_paragraph.runs.empty())
        EndParagraph();
    return std::move(m_document);
}

void Reader::Dispatch(const Token &token)
{
    bool isGroupToken = token.kind == TokenKind::GroupStart || token.kind == TokenKind::GroupEnd;
    if (isGroupToken)
        m_fallbackLeft = 0;  // a fallback never reaches past its group
    else if (m_fallbackLeft > 0) {
        --m_fallbackLeft;
        return;
    }
    if (token.kind == TokenKind::Byte) {
        OnByte(token.character);
        return;
    }
    FlushBytes();
    switch (token.kind) {
    case TokenKind::GroupStart: OpenGroup(); break;
    case TokenKind::GroupEnd: CloseGroup(); break;
    case TokenKind::Symbol: OnSymbol(token.character); break;
    case TokenKind::Word: OnWord(token); break;
    default: break;
    }
}

void Reader::OpenGroup()
{
    if (m_stack.size() >= kMaxGroupDepth)
        SkipRestOfGroup();
    else
        m_stack.push_back(Top());
}

void Reader::CloseGroup()
{
    if (m_stack.size() == 1)
        m_finished = true;  // the document's own group: whatever follows is not part of it
    else
        m_stack.pop_back();
}

// Reads up to and including the brace that closes the current group, counting nested ones.
void Reader::SkipRestOfGroup()
{
    for (int depth = 1; depth > 0;) {
        Token token = m_lexer.Next();
        if (token.kind == TokenKind::End)
            return;
        if (token.kind == TokenKind::GroupStart)
            ++depth;
        else if (token.kind == TokenKind::GroupEnd)
            --depth;
    }
}

void Reader::SkipDestination()
{
    SkipRestOfGroup();
    CloseGroup();
}

void Reader::OnByte(char byte)
{
    if (byte == ';' && Top().destination != Destination::Body) {
        FlushBytes();
        EndTableEntry();
        return;
    }
    m_pendingBytes += byte;
}

void Reader::OnSymbol(char symbol)
{
    switch (symbol) {
    case '\\':
    case '{':
    case '}': OnByte(symbol); break;
    case '~': EmitText(L"\u00A0"); break;  // non-breaking space
    case '_': EmitText(L"\u2011"); break;  // non-breaking hyphen
    case '*': SkipDestination(); break;    // we know no optional destination worth showing
    case '\r':
    case '\n':  // a backslash before a line break is an old way to write \par
        if (Top().destination == Destination::Body)
            EndParagraph();
        break;
    default: break;  // \- (optional hyphen) and symbols we do not show
    }
}

void Reader::OnWord(const Token &token)
{
    if (token.word == "u") {
        // A signed 16-bit UTF-16 unit, followed by a fallback for readers without Unicode.
        wchar_t unit = static_cast<wchar_t>(static_cast<unsigned>(token.parameter) & 0xFFFF);
        if (unit != 0)  // a NUL would cut the text short in the drawing calls
            EmitText(std::wstring(1, unit));
        m_fallbackLeft = Top().fallbackLength;
    } else if (token.word == "uc") {
        Top().fallbackLength = std::max(0, token.parameter);
    } else if (token.word == "fonttbl") {
        Top().destination = Destination::FontTable;
    } else if (token.word == "colortbl") {
        Top().destination = Destination::ColorTable;
    } else if (IsSkippedDestination(token.word)) {
        SkipDestination();
    } else if (Top().destination == Destination::FontTable) {
        OnFontTableWord(token);
    } else if (Top().destination == Destination::ColorTable) {
        OnColorTableWord(token);
    } else {
        OnBodyWord(token);
    }
}

void Reader::OnBodyWord(const Token &token)
{
    if (OnCharFormatWord(token) || OnParagraphWord(token))
        return;
    if (const TextWord *entry = FindByName(kTextWords, token.word))
        AppendToParagraph(std::wstring(1, entry->character));
    else if (token.word == "deff")
        m_defaultFont = token.parameter;
    else if (token.word == "ansicpg")
        m_documentCodePage = token.parameter;
}

// Character formatting words; false when the word is not one.
bool Reader::OnCharFormatWord(const Token &token)
{
    CharState &chars = Top().chars;
    if (const ToggleWord *entry = FindByName(kToggleWords, token.word))
        chars.*entry->field = ToggleValue(token);
    else if (token.word == "ulnone")
        chars.underline = false;
    else if (token.word == "plain")
        chars = CharState();
    else if (token.word == "fs")
        chars.halfPoints = token.parameter > 0 ? token.parameter : CharState().halfPoints;
    else if (token.word == "f")
        chars.font = token.parameter;
    else if (token.word == "cf")
        chars.color = token.parameter;
    else
        return false;
    return true;
}

// Paragraph words; false when the word is not one.
bool Reader::OnParagraphWord(const Token &token)
{
    ParagraphFormat &paragraph = Top().paragraph;
    if (const LengthWord *entry = FindByName(kLengthWords, token.word))
        paragraph.*entry->field = token.parameter;
    else if (const AlignWord *entry = FindByName(kAlignWords, token.word))
        paragraph.align = entry->align;
    else if (token.word == "pard")
        paragraph = ParagraphFormat();
    else if (token.word == "par")
        EndParagraph();
    else
        return false;
    return true;
}

void Reader::OnFontTableWord(const Token &token)
{
    if (token.word == "f") {
        m_fontNumber = token.parameter;
        m_font = Font();
    } else if (token.word == "fcharset") {
        m_font.charset = token.parameter;
    }
}

void Reader::OnColorTableWord(const Token &token)
{
    unsigned char value = static_cast<unsigned char>(std::clamp(token.parameter, 0, 255));
    if (token.word == "red")
        m_color.r = value;
    else if (token.word == "green")
        m_color.g = value;
    else if (token.word == "blue")
        m_color.b = value;
    else
        return;
    m_color.automatic = false;
}

// A ';' in a table ends its entry; an entry of the colour table without components is "automatic".
void Reader::EndTableEntry()
{
    if (Top().destination == Destination::FontTable) {
        m_fonts[m_fontNumber] = m_font;
        m_font = Font();
    } else {
        m_colors.push_back(m_color);
        m_color = Color();
    }
}

void Reader::FlushBytes()
{
    if (m_pendingBytes.empty())
        return;
    std::wstring text = ToWide(m_pendingBytes, CurrentCodePage());
    m_pendingBytes.clear();
    EmitText(text);
}

void Reader::EmitText(const std::wstring &text)
{
    switch (Top().destination) {
    case Destination::Body: AppendToParagraph(text); break;
    case Destination::FontTable: m_font.face += text; break;
    case Destination::ColorTable: break;
    }
}

void Reader::AppendToParagraph(const std::wstring &text)
{
    if (text.empty())
        return;
    CharFormat format = Resolve(Top().chars);
    std::vector<Run> &runs = m_paragraph.runs;
    if (!runs.empty() && runs.back().format == format)
        runs.back().text += text;
    else
        runs.push_back(Run{text, format});
}

// The paragraph takes the formatting in force at its end, as word processors do.
void Reader::EndParagraph()
{
    m_paragraph.format = Top().paragraph;
    m_document.paragraphs.push_back(std::move(m_paragraph));
    m_paragraph = Paragraph();
}

const Font *Reader::FindFont(int number) const
{
    auto found = m_fonts.find(number < 0 ? m_defaultFont : number);
    return found == m_fonts.end() ? nullptr : &found->second;
}

// The font's character set decides how text bytes read; without one, the document's code page.
int Reader::CurrentCodePage() const
{
    int charset = kNoCharset;
    const GroupState &state = Top();
    if (state.destination == Destination::FontTable)
        charset = m_font.charset;
    else if (const Font *font = FindFont(state.chars.font))
        charset = font->charset;
    return CodePageOfCharset(charset, m_documentCodePage);
}

CharFormat Reader::Resolve(const CharState &chars) const
{
    CharFormat format;
    if (const Font *font = FindFont(chars.font))
        format.face = font->face;
    format.halfPoints = chars.halfPoints;
    format.bold = chars.bold;
    format.italic = chars.italic;
    format.underline = chars.underline;
    if (chars.color >= 0 && static_cast<size_t>(chars.color) < m_colors.size())
        format.color = m_colors[chars.color];
    return format;
}

bool Fail(std::string *error, const char *reason)
{
    if (error)
        *error = reason;
    return false;
}

}  // namespace

bool operator==(const Color &a, const Color &b)
{
    return a.automatic == b.automatic && a.r == b.r && a.g == b.g && a.b == b.b;
}

bool operator==(const CharFormat &a, const CharFormat &b)
{
    return a.face == b.face && a.halfPoints == b.halfPoints && a.bold == b.bold &&
           a.italic == b.italic && a.underline == b.underline && a.color == b.color;
}

bool Parse(const std::string &bytes, Document &document, std::string *error)
{
    document = Document();
    if (bytes.compare(0, 5, "{\\rtf") != 0)
        return Fail(error, "not an RTF document: it does not start with {\\rtf");
    if (bytes.size() > static_cast<size_t>(INT_MAX))
        return Fail(error, "RTF document too large");  // text lengths are ints for the conversion
    document = Reader(bytes).Read();
    return true;
}

}  // namespace Rtf
}  // namespace DUI
