// Object factory, named identifiers and translation.
#include <gtest/gtest.h>

#include <set>

#include "pblib/dui/basiccontrols.h"
#include "pblib/dui/button.h"
#include "pblib/dui/factory.h"
#include "pblib/dui/skin.h"
#include "src/lminstaller/mgvscrollbar.h"
#include "src/lminstaller/namedids.h"
#include "tests/pblib/dui/uitestenv.h"

namespace {

// Names are matched without regard to case, so the "BUTTON" registration collides with the Button
// already stored and is refused; the lambda that would make a Text is never kept.
TEST(Factory, RegistrationNeverReplacesAnExistingClass)
{
    DUI::ObjectFactory factory;
    EXPECT_TRUE(factory.RegisterControl<DUI::Button>());
    EXPECT_FALSE(factory.RegisterControl(L"BUTTON", [] { return std::unique_ptr<DUI::Control>(new DUI::Text); }));
    // The control is created under a third spelling, and IsClass then shows that the first
    // registration is the one that answers.
    std::unique_ptr<DUI::Control> made = factory.CreateControl(L"Button");
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->IsClass(L"button"));
    EXPECT_FALSE(made->IsClass(L"text"));
    // An unregistered name gives an empty pointer; it does not throw.
    EXPECT_FALSE(factory.CreateControl(L"nothing"));

    // Skins are registered apart from controls but follow the same rule: the first registration
    // succeeds and a repeat is refused.
    EXPECT_TRUE(factory.RegisterSkin<CMGVScrollbar>());
    EXPECT_FALSE(factory.RegisterSkin<CMGVScrollbar>());
}

// The shared test application registered the scrollbar skin and turn3dview at start-up, so both
// attempts here return false; CreateControl still makes a real control, so the lambda that returns
// an empty pointer was not stored.
TEST(Factory, StartUpRegistrationsAreThereAndRefuseASecondTime)
{
    EXPECT_FALSE(uitest::App().Factory().RegisterSkin<CMGVScrollbar>());
    EXPECT_FALSE(uitest::App().Factory().RegisterControl(L"turn3dview", [] { return std::unique_ptr<DUI::Control>(); }));
    EXPECT_TRUE(uitest::App().Factory().CreateControl(L"Turn3dView"));
}

// IsClass answers for every name in the skin's class chain, not only for its own class name.
TEST(Factory, SkinAnswersToItsBaseClassNames)
{
    CMGVScrollbar skin;
    for (const wchar_t *name : {L"mgvscrollbar", L"scrollbar", L"imglist", L"skin"})
        EXPECT_TRUE(skin.IsClass(name)) << name;
    // imgframe is not among the skin's bases, so it is refused.
    EXPECT_FALSE(skin.IsClass(L"imgframe"));
}

TEST(NamedIds, TableHas34SortedLookups)
{
    // Find must give each entry's own id when asked by that entry's exact name.
    ASSERT_EQ(34u, kNamedIdCount);
    DUI::NamedIdTable table;
    table.Install(kNamedIdTable, kNamedIdCount);
    for (size_t i = 0; i < kNamedIdCount; ++i)
        EXPECT_EQ(kNamedIdTable[i].id, table.Find(kNamedIdTable[i].name)) << kNamedIdTable[i].name;
    // _name_start maps to 65535, one below 65536, where the layout's ids begin.
    EXPECT_EQ(65535, table.Find(L"_name_start"));
    // A name that only begins with a known name is not a match, and Find returns 0 for any unknown
    // name.
    EXPECT_EQ(0, table.Find(L"btn_main_closer"));
    EXPECT_EQ(0, table.Find(L"BTN_MAIN_CLOSE"));  // names match exactly
}

// Ids count up from 65536 in the order the names first occur in the layout.
TEST(NamedIds, FollowTheLayoutsOrder)
{
    pugi::xml_document layout;
    ASSERT_TRUE(uitest::App().LoadXml(layout, L"xml_mainwnd", L"layout"));
    std::vector<std::string> order;
    std::set<std::string> seen;
    // Every element that carries a name attribute is visited in document order; the root element's
    // name is skipped and repeats are counted once, so order holds first occurrences only.
    for (pugi::xpath_node node : layout.select_nodes("//*[@name]")) {
        std::string name = node.node().attribute("name").value();
        if (node.node() != layout.document_element() && seen.insert(name).second)
            order.push_back(name);
    }
    // Below the root the layout has 33 distinct names, one fewer than the table's 34 entries.
    ASSERT_EQ(kNamedIdCount - 1, order.size());
    // The i-th name to first occur must have id 65536 + i; the third distinct name, for example,
    // gets 65538.
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(static_cast<int>(65536 + i), uitest::App().NamedIds().Find(DUI::Utf8ToWide(order[i].c_str())))
            << order[i];
}

TEST(NamedIds, ControlsCarryTheirIds)
{
    std::unique_ptr<DUI::Control> root = uitest::LoadMainLayout();
    ASSERT_TRUE(root);
    // btn_main_close is the third distinct name (65536 + 2) and turn3d is the 33rd (65536 + 32),
    // the last one, so loaded controls carry the table's ids.
    EXPECT_EQ(65538, root->FindChildByName(L"btn_main_close")->Id());
    EXPECT_EQ(65568, root->FindChildByName(L"turn3d")->Id());
}

// One lookup: the context and id passed to Translate, and the text it must return.
struct TranslationCase {
    const wchar_t *context, *id, *text;
};

TEST(Translator, TranslatesInItsContextAndShowsTheIdOtherwise)
{
    // Lookups succeed only in the right context. An id from another context, an unknown id or an
    // unknown context gives the id back unchanged, and so does text that is no id at all, such as
    // 23.5G.
    const TranslationCase cases[] = {
        {L"dlg_main", L"main_title_lan", L"卢摩拉-学生端"},
        {L"dlg_main", L"main_back_lan", L"<上一步"},
        {L"dlg_main", L"downfileing_lan", L"正在下载%s : %d%%"},
        {L"dlg_main", L"main_please_wait_installing_lan", L"正在安装中，请稍等……"},
        {L"messagebox", L"ok", L"确定"},
        {L"messagebox", L"retry", L"重试"},
        {L"messagebox", L"main_title_lan", L"main_title_lan"},  // another context's id
        {L"dlg_main", L"no_such_id", L"no_such_id"},
        {L"no_such_context", L"ok", L"ok"},
        {L"dlg_main", L"23.5G", L"23.5G"},
    };
    for (const TranslationCase &c : cases)
        EXPECT_EQ(std::wstring(c.text), uitest::App().Translate(c.context, c.id)) << c.context << " " << c.id;
}

TEST(Translator, KnowsEveryTextOfTheWindow)
{
    // Each of these dialog ids needs a translation in dlg_main; if Translate hands an id back as
    // it is, that translation is missing.
    const wchar_t *ids[] = {
        L"main_title_lan", L"close", L"main_i_agree_lan", L"main_protocol_lan", L"main_quick_install_lan",
        L"main_custom_install_lan", L"main_protocol_title_lan", L"main_continue_lan", L"main_choose_install_lan",
        L"main_nedd_space_lan", L"main_can_use_space_lan", L"main_install_lan", L"main_back_lan",
        L"main_please_choose_install_path_lan", L"main_choose_lan", L"main_please_wait_installing_lan",
        L"main_msg_tip_lan", L"main_sure_lan", L"main_exit_sure_lan", L"main_cancel_lan", L"main_install_failed_lan",
        L"main_already_lan", L"main_init_failed_lan", L"main_start_failed_lan", L"main_url_error_lan",
        L"main_parse_filelist_failed_lan", L"main_down_file_failed_lan", L"main_copy_file_failed_lan",
        L"main_install_success_lan", L"main_start_use_lan", L"main_getver_failed_lan", L"win7_failed_lan",
        L"win64_failed_lan", L"stopping_lan", L"upgrade_begin_lan", L"downfileing_lan",
    };
    for (const wchar_t *id : ids)
        EXPECT_NE(std::wstring(id), uitest::App().Translate(L"dlg_main", id)) << id;
}

TEST(Translator, KnowsItsLanguage)
{
    pugi::xml_document document;
    // The language resource is loaded as an XML document, and its language element is what Load
    // takes.
    ASSERT_TRUE(uitest::App().LoadXml(document, L"LANG_CN", L"TRANSLATOR"));
    DUI::Translator translator;
    ASSERT_TRUE(translator.Load(document.child("language")));
    // Name and Guid are read from the language element loaded above.
    EXPECT_EQ(L"简体中文", translator.Name());
    EXPECT_EQ(L"{0DAEDE3C-6B94-4a81-9A55-C304FDD69D98}", translator.Guid());
}

TEST(Translator, RefusesADocumentThatIsNoLanguage)
{
    pugi::xml_document document;
    document.load_string("<lang name='x'/>");
    DUI::Translator translator;
    // The root here is lang, and Load refuses it because it expects a language element.
    EXPECT_FALSE(translator.Load(document.document_element()));
}

}  // namespace
