/*
 * Implements the process-wide Application and the free helpers that reach it through Current.
 * Constructing one registers the built-in classes in its factory and makes it the current
 * application. Every resource read goes through the providers, newest first, and XML, images and
 * icons are all loaded through that lookup. Images are cached under a lowercased "type:name" key.
 * FindSkin, ResolveColor and ResolveString work without an application, giving null, false or the
 * literal value. GdiplusSession holds the GDI+ startup token.
 */
#include "pblib/dui/application.h"

#include "pblib/common/clog.h"
#include "pblib/dui/builtins.h"
#include "pblib/dui/skin.h"

namespace DUI {

namespace {

// The most recently constructed Application. Only that same object's destructor clears it, so
// destroying an older instance leaves a newer one current.
Application *g_current = nullptr;

}  // namespace

GdiplusSession::GdiplusSession()
{
    Gdiplus::GdiplusStartupInput input;
    // On failure the token is zeroed, so the destructor does not shut down a session that never
    // started.
    if (Gdiplus::GdiplusStartup(&m_token, &input, nullptr) != Gdiplus::Ok) {
        m_token = 0;
        LM_LOG(LOG_ERROR, "[GdiplusSession::GdiplusSession] GdiplusStartup failed");
    }
}

GdiplusSession::~GdiplusSession()
{
    if (m_token)
        Gdiplus::GdiplusShutdown(m_token);
}

Application::Application(HINSTANCE instance, const std::wstring &hostClassName)
    : m_instance(instance), m_hostClassName(hostClassName), m_fonts(new FontCache)
{
    RegisterBuiltInClasses(m_factory);
    g_current = this;
}

Application::~Application()
{
    if (g_current == this)
        g_current = nullptr;
}

Application *Application::Current() { return g_current; }

bool Application::AddResourceProvider(std::unique_ptr<ResourceProvider> provider, const std::wstring &uidefAddress)
{
    // The provider is stored before the definition is read so that LoadXml can find it. Because
    // lookup runs newest first, a name the new provider lacks is taken from an older provider.
    m_providers.push_back(std::move(provider));
    std::wstring type, name;
    pugi::xml_document uidef;
    if (!SplitResourceAddress(uidefAddress, type, name) || !LoadXml(uidef, name, type))
        return false;
    return m_uidef.Load(uidef.document_element(), *this);
}

bool Application::LoadResource(const std::wstring &type, const std::wstring &name, std::string &bytes) const
{
    // Reverse order lets a later provider override an earlier one, and the first provider that
    // reads the resource ends the search.
    for (auto it = m_providers.rbegin(); it != m_providers.rend(); ++it) {
        if ((*it)->Read(type, name, bytes))
            return true;
    }
    return false;
}

bool Application::LoadResource(const std::wstring &address, std::string &bytes) const
{
    std::wstring type, name;
    return SplitResourceAddress(address, type, name) && LoadResource(type, name, bytes);
}

bool Application::LoadXml(pugi::xml_document &document, const std::wstring &name, const std::wstring &type) const
{
    std::string bytes;
    if (!LoadResource(type, name, bytes)) {
        LM_LOG(LOG_ERROR, "[Application::LoadXml] no resource %s:%s", WideToAnsi(type).c_str(),
               WideToAnsi(name).c_str());
        return false;
    }
    // The bytes are always parsed as UTF-8, whatever encoding the XML declares.
    pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default,
                                                         pugi::encoding_utf8);
    if (!parsed) {
        LM_LOG(LOG_ERROR, "[Application::LoadXml] %s:%s is not well-formed: %s at byte %d",
               WideToAnsi(type).c_str(), WideToAnsi(name).c_str(), parsed.description(),
               static_cast<int>(parsed.offset));
        return false;
    }
    return true;
}

ImagePtr Application::Image(const std::wstring &address)
{
    std::wstring type, name;
    // An address that does not split is a bare name of type IMG; for example "logo" becomes the
    // key "img:logo".
    if (!SplitResourceAddress(address, type, name)) {
        type = L"IMG";
        name = address;
    }
    // Lowercasing the key makes "IMG:Logo" and "img:logo" share one cache entry; only ASCII
    // letters are folded.
    std::wstring key = ToLowerAscii(type + L":" + name);
    auto cached = m_images.find(key);
    if (cached != m_images.end())
        return cached->second;
    std::string bytes;
    ImagePtr image = LoadResource(type, name, bytes) ? DecodeImage(bytes) : nullptr;
    // Failures are not cached, so a missing image is searched for and logged again on every call.
    if (!image) {
        LM_LOG(LOG_ERROR, "[Application::Image] no image %s", WideToAnsi(address).c_str());
        return nullptr;
    }
    m_images.emplace(key, image);
    return image;
}

HICON Application::LoadIconOfSize(const std::wstring &name, int pixels) const
{
    for (auto it = m_providers.rbegin(); it != m_providers.rend(); ++it) {
        if (HICON icon = (*it)->LoadIconOfSize(name, pixels))
            return icon;
    }
    return nullptr;
}

void Application::InstallTranslator(std::unique_ptr<Translator> translator) { m_translator = std::move(translator); }

std::wstring Application::Translate(const std::wstring &context, const std::wstring &id) const
{
    std::wstring text;
    if (m_translator && m_translator->Translate(context, id, text))
        return text;
    return id;
}

int Application::Run()
{
    MSG message;
    BOOL got;
    // GetMessageW returns 0 for WM_QUIT and -1 on error. The loop breaks on -1 and returns 0; on
    // WM_QUIT it returns the quit message's wParam.
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1)
            break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return got == 0 ? static_cast<int>(message.wParam) : 0;
}

const Skin *FindSkin(const std::wstring &name)
{
    Application *app = Application::Current();
    return app ? app->FindSkin(name) : nullptr;
}

bool ResolveColor(const std::wstring &value, Argb &color)
{
    static const std::wstring kPrefix = L"@color/";
    // compare with a length also works on strings shorter than the prefix. For example
    // "@color/accent" looks up "accent" and fails when there is no application; any other value is
    // parsed as a literal colour.
    if (value.compare(0, kPrefix.size(), kPrefix) == 0) {
        Application *app = Application::Current();
        return app && app->UiDef().FindColor(value.substr(kPrefix.size()), color);
    }
    return ParseColor(value, color);
}

std::wstring ResolveString(const std::wstring &value)
{
    static const std::wstring kPrefix = L"@string/";
    std::wstring text;
    Application *app = Application::Current();
    // With no application, or an unknown name, the value comes back unchanged, "@string/" prefix
    // included.
    if (value.compare(0, kPrefix.size(), kPrefix) == 0 && app && app->UiDef().FindString(value.substr(kPrefix.size()), text))
        return text;
    return value;
}

}  // namespace DUI
