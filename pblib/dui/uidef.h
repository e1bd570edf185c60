// The UI definition: default font, named strings, colours and skins, styles (attribute sets a
// control takes with class="name") and default attributes per control class.
//   <uidef>
//     <font face="微软雅黑" size="15"/>
//     <string src="values:string"/> <color src="values:color"/> <skin src="values:skin"/>
//     <style><class name="normalbtn" colorText="#385e8b" .../></style>
//     <objattr><richedit sbSkin="skin.vscrollbar"/></objattr>
//   </uidef>
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "pblib/dui/attrvalue.h"

namespace DUI {

class Application;
class Skin;

typedef std::vector<std::pair<std::wstring, std::wstring>> AttributeList;

class UiDefinition {
public:
    UiDefinition();
    ~UiDefinition();

    // Adds what the document defines; false (logged) when it or a table it names is broken.
    bool Load(const pugi::xml_node &uidef, Application &app);

    bool FindString(const std::wstring &name, std::wstring &text) const;
    bool FindColor(const std::wstring &name, Argb &color) const;
    const Skin *FindSkin(const std::wstring &name) const;
    const AttributeList *FindStyle(const std::wstring &name) const;
    const AttributeList *FindClassDefaults(const std::wstring &className) const;  // lower-case key

private:
    bool LoadTable(const pugi::xml_node &reference, Application &app, pugi::xml_document &table);
    bool LoadSkins(const pugi::xml_node &skins, Application &app);

    std::map<std::wstring, std::wstring> m_strings;
    std::map<std::wstring, Argb> m_colors;
    std::map<std::wstring, std::unique_ptr<Skin>> m_skins;
    std::map<std::wstring, AttributeList> m_styles;
    std::map<std::wstring, AttributeList> m_classDefaults;
};

AttributeList AttributesOf(const pugi::xml_node &element);

}  // namespace DUI
