// The executable's own resources as the toolkit sees them.
#include <gtest/gtest.h>

#include "pblib/dui/resprovider.h"
#include "pblib/dui/imaging.h"

#include <vector>
#include "tests/pblib/dui/uitestenv.h"

namespace {

// An address to look up, and whether it should resolve.
struct AddressCase {
    const wchar_t *address;
    bool found;
};

TEST(Resources, AddressesMatchTypeAndNameWithoutRegardToCase)
{
    // Addresses have the form type:name, and both halves match in any case. An address with no
    // colon, an empty type or an empty name is refused.
    const AddressCase cases[] = {
        {L"LAYOUT:XML_MAINWND", true}, {L"layout:xml_mainwnd", true}, {L"uidef:xml_init", true},
        {L"UIDEF:XML_INIT", true},     {L"values:skin", true},        {L"Values:String", true},
        {L"rtf:rtf_protocol", true},   {L"IMG:img_btn", true},        {L"translator:lang_cn", true},
        {L"layout:xml_missing", false}, {L"img:img_btn_missing", false}, {L"xml_mainwnd", false},
        {L":xml_mainwnd", false},      {L"layout:", false},
    };
    // A found resource always comes with bytes and a refused one leaves them empty, so the return
    // value and the content must agree.
    for (const AddressCase &c : cases) {
        std::string bytes;
        EXPECT_EQ(c.found, uitest::App().LoadResource(c.address, bytes)) << c.address;
        EXPECT_EQ(c.found, !bytes.empty()) << c.address;
    }
}

// The address is split at the colon into type and name; without a colon the call returns false.
TEST(Resources, SplitsTypeAndName)
{
    std::wstring type, name;
    ASSERT_TRUE(DUI::SplitResourceAddress(L"rtf:rtf_protocol", type, name));
    EXPECT_EQ(L"rtf", type);
    EXPECT_EQ(L"rtf_protocol", name);
    EXPECT_FALSE(DUI::SplitResourceAddress(L"rtf_protocol", type, name));
}

// An image name, and the width and height in pixels it must decode to.
struct ImageCase {
    const wchar_t *name;
    UINT width, height;
};

// The skin table's images: exact sizes, or the frames come out wrong.
TEST(Resources, SkinImagesHaveTheirSizes)
{
    // img_vscrollbar and img_hscrollbar have swapped sizes, 54 x 6 and 6 x 54, which match the
    // vertical and horizontal part rectangles checked in the scrollbar skin tests.
    const ImageCase images[] = {
        {L"img_bg_shadow", 54, 54},       {L"img_login_logo", 100, 100},    {L"img_btn_close", 64, 16},
        {L"img_btn", 44, 11},             {L"img_edit", 128, 32},           {L"img_prog_update_pre", 20, 11},
        {L"img_prog_update_nor", 20, 11}, {L"img_logo_92", 96, 96},         {L"img_bg_msgbox", 46, 46},
        {L"img_btn_close_20", 80, 20},    {L"img_btn_blue_28", 328, 28},    {L"img_btn_tran_28", 328, 28},
        {L"img_select_agree", 112, 14},   {L"img_vscrollbar", 54, 6},       {L"img_hscrollbar", 6, 54},
    };
    for (const ImageCase &c : images) {
        // Image takes a full address, so the IMG: type is put in front here; other tests use img:
        // in lower case.
        DUI::ImagePtr image = uitest::App().Image(std::wstring(L"IMG:") + c.name);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(c.width, static_cast<UINT>(image->Width())) << c.name;
        EXPECT_EQ(c.height, static_cast<UINT>(image->Height())) << c.name;
    }
}

TEST(Resources, MissingImageIsNullAndLogged)
{
    // A missing image yields a null ImagePtr, and a log line names the address that was asked for.
    EXPECT_FALSE(uitest::App().Image(L"img:img_not_there"));
    EXPECT_NE(std::string::npos, uitest::LogText().find("[Application::Image] no image img:img_not_there"));
}

TEST(Resources, IconComesAtTheAskedSizes)
{
    for (int size : {16, 32, 48, 256}) {
        // The icon is asked for at each size in turn, and the returned handle is checked at that
        // exact width.
        HICON icon = uitest::App().LoadIconOfSize(L"icon_logo", size);
        ASSERT_TRUE(icon) << size;
        DUI::ImagePtr bitmap = DUI::BitmapFromIcon(icon);
        // The icon handle is destroyed while the bitmap made from it is still read below.
        DestroyIcon(icon);
        ASSERT_TRUE(bitmap) << size;
        EXPECT_EQ(size, bitmap->Width());
        // The top-left pixel has alpha under 64 and the point at half width and three quarters
        // height is fully opaque; at size 32 that point is pixel 16,24.
        EXPECT_LT(bitmap->Pixel(0, 0) >> 24, 64u) << "rounded corner is transparent at " << size;
        EXPECT_EQ(255u, bitmap->Pixel(size / 2, size * 3 / 4) >> 24) << size;
    }
}

TEST(Resources, MalformedXmlFailsWithItsReason)
{
    pugi::xml_document document;
    // A PNG is no XML document.
    EXPECT_FALSE(uitest::App().LoadXml(document, L"img_btn", L"img"));
    EXPECT_NE(std::string::npos, uitest::LogText().find("[Application::LoadXml] img:img_btn is not well-formed"));
}

}  // namespace

namespace {

// Whether the face has a glyph for every character of the text.
bool Covers(const std::wstring &face, const std::wstring &text)
{
    // A memory DC compatible with the screen holds the font while the glyph indices are asked for.
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW font = {};
    // A negative lfHeight asks for a character height of 16 pixels rather than a cell height.
    font.lfHeight = -16;
    font.lfCharSet = DEFAULT_CHARSET;
    // The copy stops one short of LF_FACESIZE, and the zeroed LOGFONTW supplies the terminator.
    wcsncpy(font.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    HFONT handle = CreateFontIndirectW(&font);
    HGDIOBJ old = SelectObject(dc, handle);
    std::vector<WORD> glyphs(text.size());
    // With GGI_MARK_NONEXISTING_GLYPHS, every character the font has no glyph for comes back as
    // 0xFFFF.
    GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    // The previous object is selected back before the font is deleted, so the DC does not hold a
    // deleted font.
    SelectObject(dc, old);
    DeleteObject(handle);
    DeleteDC(dc);
    for (WORD glyph : glyphs) {
        if (glyph == 0xFFFF)
            return false;
    }
    return true;
}

TEST(Fonts, DefaultFaceComesFromTheUiDefinitionAndShowsChinese)
{
    const DUI::FontSpec &standard = uitest::App().Fonts().Default();
    EXPECT_EQ(L"微软雅黑", standard.face);
    EXPECT_EQ(15, standard.size);
    // ResolvedFace of an empty name gives the face used for the default, and that face must cover
    // the Chinese sample.
    EXPECT_TRUE(Covers(uitest::App().Fonts().ResolvedFace(L""), L"卢摩拉安装"));
}

TEST(Fonts, AMissingFaceFallsBackToOneThatShowsChineseAndIsLogged)
{
    // An unknown face resolves to some other face that covers the Chinese sample, and the log
    // names the missing face.
    std::wstring used = uitest::App().Fonts().ResolvedFace(L"No Such Face 42");
    EXPECT_NE(L"No Such Face 42", used);
    EXPECT_TRUE(Covers(used, L"卢摩拉安装")) << DUI::WideToUtf8(used);
    EXPECT_NE(std::string::npos, uitest::LogText().find("[FontCache::Family] face No Such Face 42 is missing, using"));
}

}  // namespace
