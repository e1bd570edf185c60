/*
 * Reads a <uidef> element into five name-keyed tables: strings, colours, skins, styles and
 * per-class default attributes, which controls later query through the Find methods. Load walks
 * the element's children in document order. The string, color and skin parts name an external XML
 * table by src="type:name", which LoadTable fetches through the Application; style and objattr
 * parts carry their attributes inline. A later entry with the same name replaces the earlier one.
 * Load stops at the first broken part and keeps what it added before it.
 */
#include "pblib/dui/uidef.h"

#include <algorithm>

#include "pblib/common/clog.h"
#include "pblib/dui/application.h"
#include "pblib/dui/skin.h"

namespace DUI {

// Each name and value is converted from UTF-8 to a wide string, and document order is kept for
// callers that apply the attributes one after another.
AttributeList AttributesOf(const pugi::xml_node &element)
{
    AttributeList list;
    for (pugi::xml_attribute a : element.attributes())
        list.emplace_back(Utf8ToWide(a.name()), Utf8ToWide(a.value()));
    return list;
}

UiDefinition::UiDefinition() = default;
UiDefinition::~UiDefinition() = default;

// The src attribute must split into a type and a name. The table is loaded into the caller's
// document, which must outlive every node read from it, so Load gives each part its own document.
bool UiDefinition::LoadTable(const pugi::xml_node &reference, Application &app, pugi::xml_document &table)
{
    std::wstring address = Utf8ToWide(reference.attribute("src").value()), type, name;
    if (!SplitResourceAddress(address, type, name)) {
        LM_LOG(LOG_ERROR, "[UiDefinition::LoadTable] <%s> has no src=\"type:name\"", reference.name());
        return false;
    }
    return app.LoadXml(table, name, type);
}

// Each element child is one skin: its tag chooses the class, its attributes configure it, and its
// name is the map key. Comments and text nodes are skipped. An unknown class, a rejected attribute
// or a missing name stops the load, and the skins stored before it stay.
bool UiDefinition::LoadSkins(const pugi::xml_node &skins, Application &app)
{
    for (pugi::xml_node element : skins.children()) {
        if (element.type() != pugi::node_element)
            continue;
        std::wstring className = Utf8ToWide(element.name());
        std::unique_ptr<Skin> skin = app.Factory().CreateSkin(className);
        if (!skin) {
            LM_LOG(LOG_ERROR, "[UiDefinition::LoadSkins] unknown skin class %s", element.name());
            return false;
        }
        for (const auto &attribute : AttributesOf(element)) {
            if (!skin->SetAttribute(attribute.first, attribute.second)) {
                LM_LOG(LOG_ERROR, "[UiDefinition::LoadSkins] skin %s: bad attribute %s=\"%s\"",
                       element.attribute("name").value(), WideToAnsi(attribute.first).c_str(),
                       WideToAnsi(attribute.second).c_str());
                return false;
            }
        }
        // The name is checked only after every attribute is applied, because it is set through
        // SetAttribute like any other attribute.
        if (skin->Name().empty()) {
            LM_LOG(LOG_ERROR, "[UiDefinition::LoadSkins] a %s skin has no name", element.name());
            return false;
        }
        // The key is copied out before the skin is moved into the map, so it never has to be read
        // from the moved-from pointer.
        std::wstring name = skin->Name();
        m_skins[name] = std::move(skin);
    }
    return true;
}

bool UiDefinition::Load(const pugi::xml_node &uidef, Application &app)
{
    // Any root other than <uidef>, including a node with no name, is refused before anything is
    // added.
    if (std::string(uidef.name()) != "uidef") {
        LM_LOG(LOG_ERROR, "[UiDefinition::Load] the document is no <uidef>");
        return false;
    }
    // A later part of the same kind overrides earlier entries with the same names.
    for (pugi::xml_node part : uidef.children()) {
        std::string kind = part.name();
        pugi::xml_document table;
        if (kind == "font") {
            // The size is read as a float and is 0 when the attribute is absent.
            app.Fonts().SetDefault(Utf8ToWide(part.attribute("face").value()), part.attribute("size").as_float());
        } else if (kind == "string" || kind == "color") {
            if (!LoadTable(part, app, table))
                return false;
            // Each child of the table's root element is one entry: its tag is the name and its
            // value attribute is the content. A string with no value attribute is stored from an
            // empty value, while a colour that ParseColor rejects stops the load.
            for (pugi::xml_node entry : table.document_element().children()) {
                std::wstring name = Utf8ToWide(entry.name()), value = Utf8ToWide(entry.attribute("value").value());
                Argb color;
                if (kind == "string") {
                    m_strings[name] = value;
                } else if (ParseColor(value, color)) {
                    m_colors[name] = color;
                } else {
                    LM_LOG(LOG_ERROR, "[UiDefinition::Load] colour %s: bad value", entry.name());
                    return false;
                }
            }
        } else if (kind == "skin") {
            // Skins are read only when their table loaded.
            if (!LoadTable(part, app, table) || !LoadSkins(table.document_element(), app))
                return false;
        } else if (kind == "style") {
            for (pugi::xml_node style : part.children("class")) {
                AttributeList attributes = AttributesOf(style);
                // The name attribute only keys the style, so it is removed and not applied with
                // the style's other attributes.
                attributes.erase(std::remove_if(attributes.begin(), attributes.end(),
                                                [](const auto &a) { return a.first == L"name"; }),
                                 attributes.end());
                m_styles[Utf8ToWide(style.attribute("name").value())] = attributes;
            }
        } else if (kind == "objattr") {
            // Each child's tag is a control class and is lower-cased in ASCII, so
            // FindClassDefaults matches the class name in any letter case.
            for (pugi::xml_node defaults : part.children())
                m_classDefaults[ToLowerAscii(Utf8ToWide(defaults.name()))] = AttributesOf(defaults);
        } else if (part.type() == pugi::node_element) {
            LM_LOG(LOG_WARN, "[UiDefinition::Load] unknown part <%s> ignored", part.name());
        }
    }
    return true;
}

bool UiDefinition::FindString(const std::wstring &name, std::wstring &text) const
{
    auto found = m_strings.find(name);
    if (found == m_strings.end())
        return false;
    // On a miss, text is left as it was.
    text = found->second;
    return true;
}

bool UiDefinition::FindColor(const std::wstring &name, Argb &color) const
{
    auto found = m_colors.find(name);
    if (found == m_colors.end())
        return false;
    color = found->second;
    return true;
}

const Skin *UiDefinition::FindSkin(const std::wstring &name) const
{
    auto found = m_skins.find(name);
    // The pointer stays valid until a later Load replaces a skin of the same name.
    return found == m_skins.end() ? nullptr : found->second.get();
}

const AttributeList *UiDefinition::FindStyle(const std::wstring &name) const
{
    auto found = m_styles.find(name);
    return found == m_styles.end() ? nullptr : &found->second;
}

const AttributeList *UiDefinition::FindClassDefaults(const std::wstring &className) const
{
    // The key is lower-cased the same way Load stored it, so "RichEdit" and "richedit" find the
    // same entry.
    auto found = m_classDefaults.find(ToLowerAscii(className));
    return found == m_classDefaults.end() ? nullptr : &found->second;
}

}  // namespace DUI
