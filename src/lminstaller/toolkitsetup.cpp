/*
 * Sets up the toolkit for the installer window in a fixed order. The custom classes and named ids
 * come first, then the resource provider that the XML loads need, then the translation, which is
 * installed only after it has loaded.
 */
#include "src/lminstaller/toolkitsetup.h"

#include <memory>

#include "pblib/dui/turn3dview.h"
#include "src/lminstaller/mgvscrollbar.h"
#include "src/lminstaller/namedids.h"

bool SetUpInstallerToolkit(DUI::Application &app, HMODULE resources)
{
    app.Factory().RegisterSkin<CMGVScrollbar>();
    app.Factory().RegisterControl<DUI::Turn3dView>();
    app.NamedIds().Install(kNamedIdTable, kNamedIdCount);
    if (!app.AddResourceProvider(std::make_unique<DUI::ResourceProvider>(resources), L"uidef:xml_init"))
        return false;
    pugi::xml_document language;
    auto translator = std::make_unique<DUI::Translator>();
    if (!app.LoadXml(language, L"lang_cn", L"translator") || !translator->Load(language.child("language")))
        return false;
    app.InstallTranslator(std::move(translator));
    return true;
}
