#include "pblib/dui/rtf/rtfreader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using DUI::Rtf::Align;
using DUI::Rtf::CharFormat;
using DUI::Rtf::Color;
using DUI::Rtf::Document;
using DUI::Rtf::Paragraph;
using DUI::Rtf::Parse;
// gtest's Test::Run hides the name Run inside test bodies.
using Runs = std::vector<DUI::Rtf::Run>;

// Text bytes of Chinese sample sentences in their legacy code pages, as \'hh escapes.
const char kGbkLicence[] = "\\'d3\\'c3\\'bb\\'a7\\'d0\\'ed\\'bf\\'c9\\'d0\\'ad\\'d2\\'e9";  // 用户许可协议
const char kBig5Chinese[] = "\\'a4\\'a4\\'a4\\'e5";                                     // 中文
const char kShiftJisJapanese[] = "\\'93\\'fa\\'96\\'7b\\'8c\\'ea";  // 日本語, one trail byte is '{'

// Marks the test failed, showing Parse's error text, yet still returns the document so the checks
// that follow report their own differences.
Document ParseOk(const std::string &rtf)
{
    Document document;
    std::string error;
    EXPECT_TRUE(Parse(rtf, document, &error)) << error;
    return document;
}

std::wstring TextOf(const Paragraph &paragraph)
{
    std::wstring text;
    // Run boundaries vanish here, so texts compare the same however the runs are split.
    for (const DUI::Rtf::Run &run : paragraph.runs)
        text += run.text;
    return text;
}

// All paragraphs' texts, joined by '|'.
std::wstring AllText(const std::string &rtf)
{
    std::wstring text;
    const Document document = ParseOk(rtf);
    for (size_t i = 0; i < document.paragraphs.size(); ++i)
        text += (i ? L"|" : L"") + TextOf(document.paragraphs[i]);
    return text;
}

// What the layout relies on: no empty runs, no two neighbours that could have been one.
void ExpectWellFormed(const Document &document)
{
    // Uses CharFormat's == operator. Two neighbouring runs with equal formats mean the reader
    // failed to merge them, and an empty run means it kept one it should have dropped.
    for (const Paragraph &paragraph : document.paragraphs) {
        for (size_t i = 0; i < paragraph.runs.size(); ++i) {
            EXPECT_FALSE(paragraph.runs[i].text.empty());
            if (i > 0) {
                EXPECT_FALSE(paragraph.runs[i].format == paragraph.runs[i - 1].format);
            }
        }
    }
}

struct TextCase {
    const char *name;
    std::string rtf;
    std::wstring expected;  // paragraphs joined by '|'
};

void ExpectTexts(const std::vector<TextCase> &cases)
{
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, AllText(c.rtf));
        // Each document is parsed a second time for the run checks, so a parse failure is reported
        // twice.
        ExpectWellFormed(ParseOk(c.rtf));
    }
}

TEST(RtfReader, ReadsTextParagraphsAndSymbols)
{
    // Rules shown here: a final \par adds no empty paragraph, but two in a row leave one empty
    // paragraph between them. CR and LF in the source are dropped. Only the first space after a
    // control word is its delimiter. \fs20Hello shows that a letter ends a numeric parameter. \-
    // vanishes and \_ gives a non-breaking hyphen. Nothing after the outermost closing brace is
    // read.
    ExpectTexts({
        {"plain text", "{\\rtf1 Hello}", L"Hello"},
        {"paragraphs", "{\\rtf1 One\\par Two\\par Three}", L"One|Two|Three"},
        {"blank line kept, nothing after the last \\par", "{\\rtf1 One\\par\\par Two\\par}", L"One||Two"},
        {"source line breaks are not text", "{\\rtf1 Hel\r\nlo\n world}", L"Hello world"},
        {"only one delimiting space is eaten", "{\\rtf1 \\b  x}", L" x"},
        {"a digit ends the word, a letter the parameter", "{\\rtf1 \\fs20Hello}", L"Hello"},
        {"escaped braces and backslash", "{\\rtf1 a\\\\b\\{c\\}d}", L"a\\b{c}d"},
        {"hyphens and hard space", "{\\rtf1 a\\~b\\-c\\_d}", L"a\u00a0bc\u2011d"},
        {"tab and line break", "{\\rtf1 a\\tab b\\line c}", L"a\tb\nc"},
        {"typographic words", "{\\rtf1 \\ldblquote x\\rdblquote \\emdash\\bullet}", L"\u201cx\u201d\u2014\u2022"},
        {"backslash before a line break ends a paragraph", "{\\rtf1 a\\\nb}", L"a|b"},
        {"\\'hh reads as code page 1252 by default", "{\\rtf1 caf\\'e9}", L"caf\u00e9"},
        {"unknown words and symbols are ignored", "{\\rtf1 \\foo12 a\\bar-3 b\\|c}", L"abc"},
        {"text after the document's closing brace", "{\\rtf1 a}b", L"a"},
    });
}

TEST(RtfReader, ConvertsTextBytesInTheRightCodePage)
{
    // Order of choice for bytes: the current font's charset first, then the document's \ansicpg,
    // then 1252. Charset 0 forces 1252 even under \ansicpg936. \deff picks the font that applies
    // before any \f. The two bytes of one character may be split by a line break, or given half as
    // a raw byte and half as \'hh.
    std::string gbk = kGbkLicence;
    ExpectTexts({
        {"document code page 936", "{\\rtf1\\ansi\\ansicpg936 " + gbk + "}", L"用户许可协议"},
        {"font charset 134 over the default 1252",
         "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\\f0 " + gbk + "}", L"用户许可协议"},
        {"font charset 136 is Big5",
         std::string("{\\rtf1{\\fonttbl{\\f0\\fcharset136 MingLiU;}}\\f0 ") + kBig5Chinese + "}", L"中文"},
        {"font charset 128 is Shift-JIS",
         std::string("{\\rtf1{\\fonttbl{\\f0\\fcharset128 MS Mincho;}}\\f0 ") + kShiftJisJapanese + "}",
         L"日本語"},
        {"font charset 0 wins over the document's 936",
         "{\\rtf1\\ansicpg936{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0 \\'a9 2025}", L"\u00a9 2025"},
        {"symbol charset reads as 1252", "{\\rtf1{\\fonttbl{\\f0\\fcharset2 Symbol;}}\\f0 \\'b7}", L"\u00b7"},
        {"font without a charset uses the document's",
         "{\\rtf1\\ansicpg936{\\fonttbl{\\f0 SimSun;}}\\f0 \\'d6\\'d0}", L"中"},
        {"the default font's charset applies without \\f",
         "{\\rtf1\\deff1{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset134 SimSun;}}\\'d6\\'d0}", L"中"},
        {"double-byte character split by a source line break", "{\\rtf1\\ansicpg936 \\'d6\r\n\\'d0}", L"中"},
        {"literal bytes and \\'hh together", "{\\rtf1\\ansicpg936 \xd6\\'d0\xce\xc4}", L"中文"},
    });
}

TEST(RtfReader, ReadsUnicodeWithFallbackSkipping)
{
    ExpectTexts({
        {"\\uc1 by default", "{\\rtf1 \\u20013?\\u25991?}", L"中文"},
        {"\\uc0 has no fallback", "{\\rtf1\\uc0\\u20013 \\u25991 x}", L"中文x"},
        {"\\uc2 skips a double-byte \\'hh pair", "{\\rtf1\\ansicpg936\\uc2\\u20013\\'d6\\'d0!}", L"中!"},
        {"negative values are 16-bit", "{\\rtf1 \\u-3913?}", L"\uf0b7"},
        {"surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}", L"\xd83d\xde00"},
        {"fallback is a control symbol", "{\\rtf1 \\u160\\~x}", L"\u00a0x"},
        {"fallback is a control word", "{\\rtf1 \\u8212\\emdash x}", L"\u2014x"},
        {"\\uc ends with its group", "{\\rtf1 {\\uc2\\u20013??}\\u25991??}", L"中文?"},
        {"a fallback stops at a group end", "{\\rtf1 {\\uc5\\u20013 ab}c}", L"中c"},
        {"\\u0 adds nothing", "{\\rtf1 a\\u0?b}", L"ab"},
    });
}

TEST(RtfReader, SkipsDestinationsWithoutText)
{
    // Each destination sits between A and B, and everything inside it, nested groups included,
    // must go. \bin4 makes the four bytes after its delimiter raw data, so the brace after them is
    // the one that closes \pict.
    const char *const destinations[] = {
        "{\\*\\generator Riched20 10.0.19041;}",
        "{\\info{\\title Licence}{\\author Lumora}}",
        "{\\pict\\pngblip\\picw16\\pich16 89504e470d0a1a0a0000000d49484452}",
        "{\\pict\\wmetafile8\\bin4 }{x}}",  // binary data that looks like braces
        "{\\*\\unknowndest {nested {deeper}} text}",
        "{\\stylesheet{\\s0 Normal;}{\\s1 heading 1;}}",
        "{\\header Page header}",
        "{\\footer Page footer}",
        "{\\*\\listtable{\\list{\\listlevel{\\leveltext \\'02\\'00.;}}}}",
        "{\\*\\themedata 504b0304}",
        "{\\*\\latentstyles\\lsdstimax376{\\lsdlockedexcept Normal;}}",
        "{\\*\\rsidtbl \\rsid123}",
        "{\\object\\objemb{\\*\\objdata 0102}{\\result shown elsewhere}}",
        "{\\fldinst PAGE}",
    };
    for (const char *destination : destinations) {
        SCOPED_TRACE(destination);
        EXPECT_EQ(L"AB", AllText(std::string("{\\rtf1 A") + destination + "B}"));
    }
    // A field shows its result text but not its instruction.
    EXPECT_EQ(L"AlinkB",
              AllText("{\\rtf1 A{\\field{\\*\\fldinst HYPERLINK \"https://lumora.cn\"}{\\fldrslt link}}B}"));
}

TEST(RtfReader, RestoresCharacterFormatAtGroupEnd)
{
    // Each closing brace restores the format its group opened with: d is back to bold only, and e
    // is plain again.
    Document document = ParseOk("{\\rtf1 a{\\b b{\\i\\ul c}d}e}");
    ASSERT_EQ(1u, document.paragraphs.size());
    const Runs &runs = document.paragraphs[0].runs;
    ASSERT_EQ(5u, runs.size());
    const wchar_t *texts[] = {L"a", L"b", L"c", L"d", L"e"};
    const bool bold[] = {false, true, true, true, false};
    const bool italic[] = {false, false, true, false, false};
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i], runs[i].text);
        EXPECT_EQ(bold[i], runs[i].format.bold);
        EXPECT_EQ(italic[i], runs[i].format.italic);
        EXPECT_EQ(italic[i], runs[i].format.underline);
    }
}

TEST(RtfReader, MergesNeighboursWithEqualFormats)
{
    // \b0 on plain text, and \b followed by \b0, leave the format unchanged, and \plain on plain
    // text changes nothing. So a, b, c and d merge into one run.
    Document document = ParseOk("{\\rtf1 a{\\b0 b}{\\b\\b0 c}\\plain d}");
    ASSERT_EQ(1u, document.paragraphs.size());
    ASSERT_EQ(1u, document.paragraphs[0].runs.size());
    EXPECT_EQ(L"abcd", document.paragraphs[0].runs[0].text);
}

TEST(RtfReader, TurnsFormattingOffInEveryForm)
{
    Document document = ParseOk("{\\rtf1\\b\\i\\ul x\\b0 y\\i0 z\\ul0 w\\ul v\\ulnone u}");
    ASSERT_EQ(1u, document.paragraphs.size());
    const Runs &runs = document.paragraphs[0].runs;
    ASSERT_EQ(6u, runs.size());
    struct Expected { bool bold, italic, underline; } expected[] = {
        {true, true, true}, {false, true, true}, {false, false, true},
        {false, false, false}, {false, false, true}, {false, false, false}};
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(runs[i].text);
        EXPECT_EQ(expected[i].bold, runs[i].format.bold);
        EXPECT_EQ(expected[i].italic, runs[i].format.italic);
        EXPECT_EQ(expected[i].underline, runs[i].format.underline);
    }
}

TEST(RtfReader, ReadsFontSizes)
{
    // The default is 24 half-points. \fs with no number and \fs0 both fall back to it, so c and d
    // share the third run.
    Document document = ParseOk("{\\rtf1 a\\fs32 b\\fs c\\fs0 d}");
    ASSERT_EQ(1u, document.paragraphs.size());
    const Runs &runs = document.paragraphs[0].runs;
    ASSERT_EQ(3u, runs.size());
    EXPECT_EQ(24, runs[0].format.halfPoints);
    EXPECT_EQ(32, runs[1].format.halfPoints);
    EXPECT_EQ(L"cd", runs[2].text);  // no size or a zero size: back to 12 pt
    EXPECT_EQ(24, runs[2].format.halfPoints);
}

TEST(RtfReader, PlainAndPardResetTheirOwnStateOnly)
{
    // \plain resets character format only, so a's paragraph keeps its centring and indent. \pard
    // resets paragraph format only, so the \b set just before it still applies to c.
    Document document = ParseOk("{\\rtf1\\qc\\li100\\b\\fs40 a\\plain b\\par\\b\\pard c\\par}");
    ASSERT_EQ(2u, document.paragraphs.size());
    const Paragraph &first = document.paragraphs[0];
    EXPECT_EQ(Align::Center, first.format.align);
    EXPECT_EQ(100, first.format.leftIndent);
    ASSERT_EQ(2u, first.runs.size());
    EXPECT_FALSE(first.runs[1].format.bold);
    EXPECT_EQ(24, first.runs[1].format.halfPoints);
    const Paragraph &second = document.paragraphs[1];
    EXPECT_EQ(Align::Left, second.format.align);
    EXPECT_EQ(0, second.format.leftIndent);
    ASSERT_EQ(1u, second.runs.size());
    EXPECT_TRUE(second.runs[0].format.bold);
}

TEST(RtfReader, ReadsAlignmentAndIndents)
{
    // c and d change alignment without \pard and keep the rest of b's paragraph format. e's \qc
    // lives inside a group, so f returns to the \ql set for d.
    Document document = ParseOk(
        "{\\rtf1\\pard\\qc\\li720\\ri360\\fi-360\\sb120\\sa240 a\\par\\pard\\qr b\\par\\qj c\\par\\ql d\\par"
        "{\\qc e\\par}f}");
    ASSERT_EQ(6u, document.paragraphs.size());
    const auto &format = document.paragraphs[0].format;
    EXPECT_EQ(Align::Center, format.align);
    EXPECT_EQ(720, format.leftIndent);
    EXPECT_EQ(360, format.rightIndent);
    EXPECT_EQ(-360, format.firstLineIndent);
    EXPECT_EQ(120, format.spaceBefore);
    EXPECT_EQ(240, format.spaceAfter);
    const Align aligns[] = {Align::Center, Align::Right, Align::Justify, Align::Left, Align::Center, Align::Left};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(aligns[i], document.paragraphs[i].format.align);
    }
    EXPECT_EQ(0, document.paragraphs[1].format.leftIndent);  // \pard dropped the indents
    EXPECT_EQ(L"f", TextOf(document.paragraphs[5]));        // last paragraph kept without \par
}

TEST(RtfReader, LooksUpColours)
{
    // A leading ';' makes index 0 an empty entry, so \cf1 is the first listed colour and \cf2 the
    // second.
    Document document = ParseOk(
        "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}a\\cf1 b\\cf2 c\\cf0 d\\cf9 e}");
    ASSERT_EQ(1u, document.paragraphs.size());
    const Runs &runs = document.paragraphs[0].runs;
    ASSERT_EQ(4u, runs.size());
    EXPECT_EQ(L"a", runs[0].text);
    EXPECT_TRUE(runs[0].format.color.automatic);
    const Color &red = runs[1].format.color;
    EXPECT_FALSE(red.automatic);
    EXPECT_EQ(255, red.r);
    EXPECT_EQ(0, red.g);
    EXPECT_EQ(0, red.b);
    const Color &blue = runs[2].format.color;
    EXPECT_EQ(0, blue.r);
    EXPECT_EQ(128, blue.g);
    EXPECT_EQ(255, blue.b);
    EXPECT_EQ(L"de", runs[3].text);  // \cf0 and an index past the table are both automatic
    EXPECT_TRUE(runs[3].format.color.automatic);
}

TEST(RtfReader, ColourTableMayStartWithARealColour)
{
    // With no leading ';', the first real colour is index 0, so \cf0 here names it instead of
    // meaning automatic.
    Document document = ParseOk("{\\rtf1{\\colortbl\\red1\\green2\\blue3;}\\cf0 x}");
    ASSERT_EQ(1u, document.paragraphs.size());
    const Color &color = document.paragraphs[0].runs[0].format.color;
    EXPECT_FALSE(color.automatic);
    EXPECT_EQ(3, color.b);
}

TEST(RtfReader, LooksUpFonts)
{
    // \deff1 makes font 1 apply to a before any \f. \f7 is not in the table and gives an empty
    // face. The \falt group is left out of the face name. \plain returns to the default font, not
    // to the last \f.
    Document document = ParseOk(
        "{\\rtf1\\deff1{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
        "{\\f2\\fmodern Courier New{\\*\\falt Courier};}}a\\f0 b\\f7 c\\f2 d\\plain e}");
    ASSERT_EQ(1u, document.paragraphs.size());
    const Runs &runs = document.paragraphs[0].runs;
    ASSERT_EQ(5u, runs.size());
    const wchar_t *faces[] = {L"宋体", L"Arial", L"", L"Courier New", L"宋体"};
    const wchar_t *texts[] = {L"a", L"b", L"c", L"d", L"e"};
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i], runs[i].text);
        EXPECT_EQ(faces[i], runs[i].format.face);
    }
}

TEST(RtfReader, ReadsFontTableWithoutEntryGroups)
{
    // Entries may follow one another without their own braces, each ending at ';'.
    Document document = ParseOk("{\\rtf1{\\fonttbl\\f0\\fswiss Helvetica;\\f1\\fmodern Courier;}\\f1 x}");
    ASSERT_EQ(1u, document.paragraphs.size());
    EXPECT_EQ(L"Courier", document.paragraphs[0].runs[0].format.face);
    EXPECT_EQ(L"x", TextOf(document.paragraphs[0]));
}

TEST(RtfReader, RejectsWhatIsNotRtf)
{
    // Matching is exact: uppercase RTF1 and a leading space both fail. On failure the document,
    // which held two paragraphs, must come back empty, and the error text must be set.
    const std::string inputs[] = {"", "hello", "{\\rt", "{\\RTF1 x}", " {\\rtf1 x}", "<html>{\\rtf1}</html>"};
    for (const std::string &input : inputs) {
        SCOPED_TRACE(input);
        Document document;
        document.paragraphs.resize(2);
        std::string error;
        EXPECT_FALSE(Parse(input, document, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(document.paragraphs.empty());
    }
    Document document;
    // The error argument may be left out.
    EXPECT_FALSE(Parse("plain", document));  // no error text wanted
}

TEST(RtfReader, ReadsDamagedDocumentsAsFarAsTheyGo)
{
    ExpectTexts({
        {"cut in the middle of the text", "{\\rtf1 Hello\\par Wor", L"Hello|Wor"},
        {"cut inside a group", "{\\rtf1 a{\\b b", L"ab"},
        {"cut after a backslash", "{\\rtf1 a\\", L"a"},
        {"cut in \\'", "{\\rtf1 a\\'", L"a"},
        {"cut in \\'h", "{\\rtf1 a\\'4", L"a4"},
        {"\\' without hex digits", "{\\rtf1 a\\'zzb", L"azzb"},
        {"cut after \\u", "{\\rtf1 a\\u", L"a"},
        {"cut in a table", "{\\rtf1{\\fonttbl{\\f0 Ari", L""},
        {"cut in a skipped group", "{\\rtf1 a{\\*\\generator x", L"a"},
        {"\\bin longer than the file", "{\\rtf1 a\\bin999999 bc", L"a"},
        {"numbers too big for an int", "{\\rtf1 \\fs99999999999999999999 a\\li-99999999999999 b}", L"ab"},
        {"huge \\uc", "{\\rtf1 \\uc2147483647\\u20013 abc}", L"中"},
        {"extra closing braces", "{\\rtf1 a}}}}b", L"a"},
        {"unclosed groups", "{\\rtf1 {{{{a", L"a"},
        {"\\* outside a destination", "{\\rtf1 a\\*b}c", L"a"},
        {"empty document", "{\\rtf1}", L""},
    });
}

TEST(RtfReader, SurvivesDeepNesting)
{
    // The depth limit is met long before 100000 levels. Reading goes on once the braces are back
    // to a level it was tracking, so tail is still read.
    std::string tooDeep = "{\\rtf1 " + std::string(100000, '{') + "x" + std::string(100000, '}') + "tail}";
    EXPECT_EQ(L"tail", AllText(tooDeep));  // groups past the depth limit are dropped whole

    // 200 levels stay within the limit: every level's \b is honoured, and y, after all 200 closing
    // braces, is plain again.
    std::string deep = "{\\rtf1 ";
    for (int i = 0; i < 200; ++i)
        deep += "{\\b ";
    deep += "x" + std::string(200, '}') + "y}";
    Document document = ParseOk(deep);
    ASSERT_EQ(1u, document.paragraphs.size());
    ASSERT_EQ(2u, document.paragraphs[0].runs.size());
    EXPECT_TRUE(document.paragraphs[0].runs[0].format.bold);
    EXPECT_FALSE(document.paragraphs[0].runs[1].format.bold);
}

TEST(RtfReader, SurvivesGarbage)
{
    // Random documents built from the bytes that matter to the reader, plus any byte at all.
    const std::string alphabet = "{}\\\\\\'';*~-_ \r\n0123456789abcdefuclpqrbi";
    const char *const words[] = {"\\par ", "\\u-", "\\uc", "\\bin", "\\fonttbl", "\\colortbl", "\\'d6",
                                 "\\f", "\\fcharset134 ", "\\cf", "\\*", "\\pict ", "\\plain", "\\pard"};
    unsigned seed = 12345;
    // A fixed-seed linear congruential generator makes every round repeatable. The high bits are
    // used because the low bits of such a generator cycle quickly.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 300; ++round) {
        std::string rtf = "{\\rtf1\\ansicpg936 ";
        for (int i = 0; i < 1500; ++i) {
            // Six picks in ten are single alphabet bytes, three are whole control words, and one
            // is any byte at all.
            unsigned pick = next() % 10;
            if (pick < 6)
                rtf += alphabet[next() % alphabet.size()];
            else if (pick < 9)
                rtf += words[next() % (sizeof(words) / sizeof(words[0]))];
            else
                rtf += static_cast<char>(next() & 0xFF);
        }
        Document document;
        // Every generated text starts with {\rtf1, so Parse must accept it whatever follows, and
        // the result must still keep the run rules.
        ASSERT_TRUE(Parse(rtf, document)) << round;
        ExpectWellFormed(document);
    }
}

// A licence as WordPad saves it on a Chinese system, with some of Word's habits mixed in.
const char kWordPadLicence[] = R"rtf({\rtf1\ansi\ansicpg936\deff0\nouicompat\deflang1033\deflangfe2052{\fonttbl{\f0\fnil\fcharset134 \'cb\'ce\'cc\'e5;}{\f1\fswiss\fcharset0 Arial;}{\f2\fnil\fcharset134 \'ce\'a2\'c8\'ed\'d1\'c5\'ba\'da;}}
{\colortbl ;\red255\green0\blue0;\red0\green77\blue187;}
{\*\generator Riched20 10.0.19041}{\info{\title License}{\author lumora}}\viewkind4\uc1 
\pard\sa200\sl276\slmult1\qc\b\f2\fs32\lang2052 \'d3\'c3\'bb\'a7\'d0\'ed\'bf\'c9\'d0\'ad\'d2\'e9\par
\pard\sa200\sl276\slmult1\qj\b0\fs21 \'bb\'b6\'d3\'ad\'c4\'fa\'ca\'b9\'d3\'c3\'c2\'ac\'c4\'a6\'c0\'ad\'bd\'cc\'d3\'fd\'c8\'ed\'bc\'fe\'a3\'a1\par
\pard\li420\fi-420\sa120 1.\tab \'b1\'be\'c8\'ed\'bc\'fe\'b5\'c4\'b0\'e6\'c8\'a8\'b9\'e9\'c2\'ac\'c4\'a6\'c0\'ad\'cb\'f9\'d3\'d0\'a1\'a3\par
2.\tab \'c7\'eb\'c4\'fa\'d4\'da\'b0\'b2\'d7\'b0\'c7\'b0\'d7\'d0\'cf\'b8\'d4\'c4\'b6\'c1\'b1\'be\'d0\'ad\'d2\'e9\'a3\'ac\cf1\ul \'cc\'d8\'b1\'f0\'ca\'c7\'c3\'e2\'d4\'f0\'cc\'f5\'bf\'ee\cf0\ulnone \'a1\'a3\par
{\rtlch\fcs1 \af0 \ltrch\fcs0 \f0\hich\af0\dbch\af0\loch\f0 \u8220?\'d0\'ad\'d2\'e9\u8221?}\par
\pard\sa200\qr\i\f1\fs18\lang1033 Lumora Education \'a9 2025\i0\par
}
)rtf";

// The licence has six \par, and the last one is followed only by a line break and the closing
// brace, so exactly six paragraphs come back, with no empty one at the end.
TEST(RtfReader, ReadsWordPadLicence)
{
    Document document = ParseOk(kWordPadLicence);
    ExpectWellFormed(document);
    const std::wstring expected[] = {
        L"用户许可协议",
        L"欢迎您使用卢摩拉教育软件！",
        L"1.\t本软件的版权归卢摩拉所有。",
        L"2.\t请您在安装前仔细阅读本协议，特别是免责条款。",
        L"\u201c协议\u201d",
        L"Lumora Education \u00a9 2025",
    };
    ASSERT_EQ(6u, document.paragraphs.size());
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], TextOf(document.paragraphs[i])) << i;

    // The title uses \f2, the third font in the table, at \fs32 and bold, under \qc with \sa200.
    const Paragraph &title = document.paragraphs[0];
    EXPECT_EQ(Align::Center, title.format.align);
    EXPECT_EQ(200, title.format.spaceAfter);
    ASSERT_EQ(1u, title.runs.size());
    EXPECT_TRUE(title.runs[0].format.bold);
    EXPECT_EQ(32, title.runs[0].format.halfPoints);
    EXPECT_EQ(L"微软雅黑", title.runs[0].format.face);

    // \b0 ends the title's bold. The odd half-point size \fs21 is kept as given.
    EXPECT_EQ(Align::Justify, document.paragraphs[1].format.align);
    EXPECT_EQ(21, document.paragraphs[1].runs[0].format.halfPoints);
    EXPECT_FALSE(document.paragraphs[1].runs[0].format.bold);

    const Paragraph &item = document.paragraphs[3];
    EXPECT_EQ(420, item.format.leftIndent);
    EXPECT_EQ(-420, item.format.firstLineIndent);
    EXPECT_EQ(120, item.format.spaceAfter);
    EXPECT_EQ(0, item.format.spaceBefore);
    ASSERT_EQ(3u, item.runs.size());
    EXPECT_EQ(L"特别是免责条款", item.runs[1].text);
    EXPECT_TRUE(item.runs[1].format.underline);
    EXPECT_EQ(255, item.runs[1].format.color.r);
    EXPECT_TRUE(item.runs[2].format.color.automatic);
    EXPECT_FALSE(item.runs[2].format.underline);

    ASSERT_EQ(1u, document.paragraphs[4].runs.size());
    EXPECT_EQ(L"宋体", document.paragraphs[4].runs[0].format.face);
    EXPECT_EQ(420, document.paragraphs[4].format.leftIndent);  // no \pard since the list items

    // \pard drops the list indents. \i0 comes after the text, so the footer's single run is
    // italic, in font 1 at \fs18.
    const Paragraph &footer = document.paragraphs[5];
    EXPECT_EQ(Align::Right, footer.format.align);
    EXPECT_EQ(0, footer.format.leftIndent);
    ASSERT_EQ(1u, footer.runs.size());
    EXPECT_TRUE(footer.runs[0].format.italic);
    EXPECT_EQ(L"Arial", footer.runs[0].format.face);
    EXPECT_EQ(18, footer.runs[0].format.halfPoints);
}

}  // namespace
