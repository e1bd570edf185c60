/*
 * Reads a <language> element into a map from context name to a map from item src to text, and
 * answers lookups by context and identifier. A Load that fails changes nothing, while one that
 * succeeds replaces all earlier contexts.
 */
#include "pblib/dui/translator.h"

#include "pblib/dui/attrvalue.h"

namespace DUI {

bool Translator::Load(const pugi::xml_node &language)
{
    if (!language || std::string(language.name()) != "language")
        return false;
    m_name = Utf8ToWide(language.attribute("name").value());
    m_guid = Utf8ToWide(language.attribute("guid").value());
    m_contexts.clear();
    for (pugi::xml_node context : language.children("context")) {
        // Contexts with the same name merge into one map, and emplace keeps the first text of a
        // repeated src.
        auto &items = m_contexts[Utf8ToWide(context.attribute("name").value())];
        for (pugi::xml_node item : context.children("item"))
            items.emplace(Utf8ToWide(item.attribute("src").value()), Utf8ToWide(item.text().get()));
    }
    return true;
}

bool Translator::Translate(const std::wstring &context, const std::wstring &id, std::wstring &text) const
{
    auto items = m_contexts.find(context);
    if (items == m_contexts.end())
        return false;
    auto found = items->second.find(id);
    if (found == items->second.end())
        return false;
    text = found->second;
    return true;
}

}  // namespace DUI
