// One language's texts: message identifiers translated per context. The document looks like
//   <language name="简体中文" guid="{...}">
//     <context name="dlg_main"><item src="main_title_lan">卢摩拉-学生端</item> ...</context>
//   </language>
#pragma once

#include <map>
#include <string>

#include <pugixml.hpp>

namespace DUI {

class Translator {
public:
    // False when the element is not a <language> element; duplicate items keep the first text.
    bool Load(const pugi::xml_node &language);

    // False when the context has no text for the identifier.
    bool Translate(const std::wstring &context, const std::wstring &id, std::wstring &text) const;
    const std::wstring &Name() const { return m_name; }
    const std::wstring &Guid() const { return m_guid; }

private:
    std::wstring m_name, m_guid;
    std::map<std::wstring, std::map<std::wstring, std::wstring>> m_contexts;
};

}  // namespace DUI
