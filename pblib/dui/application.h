// The toolkit's process-wide object: resources of the executable, the UI definition, the object
// factory, named control ids, the translator, fonts and images, and the message loop. Create one
// on the user-interface thread before any window and keep it until the last window is gone.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "pblib/dui/factory.h"
#include "pblib/dui/fonts.h"
#include "pblib/dui/idtable.h"
#include "pblib/dui/imaging.h"
#include "pblib/dui/resprovider.h"
#include "pblib/dui/translator.h"
#include "pblib/dui/uidef.h"

namespace DUI {

class Skin;

// Keeps GDI+ running for as long as it lives.
class GdiplusSession {
public:
    GdiplusSession();
    ~GdiplusSession();

private:
    ULONG_PTR m_token = 0;
};

class Application {
public:
    // hostClassName is the window class of every host window (registered on first use).
    Application(HINSTANCE instance, const std::wstring &hostClassName);
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    static Application *Current();  // null before one exists

    HINSTANCE Instance() const { return m_instance; }
    const std::wstring &HostClassName() const { return m_hostClassName; }
    ObjectFactory &Factory() { return m_factory; }
    NamedIdTable &NamedIds() { return m_namedIds; }
    FontCache &Fonts() { return *m_fonts; }

    // Resources are looked up in the providers, the latest added first. The UI definition
    // (an address such as "uidef:xml_init") is loaded from the new provider; false when it
    // cannot be loaded (the provider is kept).
    bool AddResourceProvider(std::unique_ptr<ResourceProvider> provider, const std::wstring &uidefAddress);
    bool LoadResource(const std::wstring &type, const std::wstring &name, std::string &bytes) const;
    bool LoadResource(const std::wstring &address, std::string &bytes) const;  // "type:name"
    // Parses an XML resource; false (logged) when missing or not well-formed.
    bool LoadXml(pugi::xml_document &document, const std::wstring &name, const std::wstring &type) const;
    // An image by "type:name" or by a bare name of type IMG; cached; null (logged) when missing.
    ImagePtr Image(const std::wstring &address);
    HICON LoadIconOfSize(const std::wstring &name, int pixels) const;

    const UiDefinition &UiDef() const { return m_uidef; }
    const Skin *FindSkin(const std::wstring &name) const { return m_uidef.FindSkin(name); }

    void InstallTranslator(std::unique_ptr<Translator> translator);
    // The text of a message id in a context, or the id itself when there is none.
    std::wstring Translate(const std::wstring &context, const std::wstring &id) const;

    // Runs the message loop until WM_QUIT and returns its exit code.
    int Run();

private:
    GdiplusSession m_gdiplus;  // first in, last out: every GDI+ object below needs it
    HINSTANCE m_instance;
    std::wstring m_hostClassName;
    ObjectFactory m_factory;
    NamedIdTable m_namedIds;
    std::unique_ptr<FontCache> m_fonts;
    std::vector<std::unique_ptr<ResourceProvider>> m_providers;
    std::map<std::wstring, ImagePtr> m_images;
    UiDefinition m_uidef;
    std::unique_ptr<Translator> m_translator;
};

// A skin of the UI definition by name; null when there is none (or no application).
const Skin *FindSkin(const std::wstring &name);
// A colour value, where "@color/name" names a colour of the UI definition.
bool ResolveColor(const std::wstring &value, Argb &color);
// A text value, where "@string/name" names a string of the UI definition.
std::wstring ResolveString(const std::wstring &value);

}  // namespace DUI
