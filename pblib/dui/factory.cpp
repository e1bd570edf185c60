/*
 * Keeps two maps from ASCII-lowered class name to creator, one for controls and one for skins,
 * both served by the same register and create helpers. Registering an empty name or an empty
 * creator fails, and a name already taken keeps its first creator.
 */
#include "pblib/dui/factory.h"

#include "pblib/dui/attrvalue.h"
#include "pblib/dui/control.h"
#include "pblib/dui/skin.h"

namespace DUI {

namespace {

template <class Map, class Creator>
bool Register(Map &map, const std::wstring &className, Creator create)
{
    if (className.empty() || !create)
        return false;
    // emplace leaves an existing key alone, so .second is false for a duplicate; lowering makes
    // "Edit" and "edit" one key.
    return map.emplace(ToLowerAscii(className), std::move(create)).second;
}

template <class Map>
auto Create(const Map &map, const std::wstring &className) -> decltype(map.begin()->second())
{
    // The lookup is lowered the same way, and an unknown name yields null rather than throwing.
    auto found = map.find(ToLowerAscii(className));
    if (found == map.end())
        return nullptr;
    return found->second();
}

}  // namespace

bool ObjectFactory::RegisterControl(const std::wstring &className, ControlCreator create)
{
    return Register(m_controls, className, std::move(create));
}

bool ObjectFactory::RegisterSkin(const std::wstring &className, SkinCreator create)
{
    return Register(m_skins, className, std::move(create));
}

std::unique_ptr<Control> ObjectFactory::CreateControl(const std::wstring &className) const
{
    return Create(m_controls, className);
}

std::unique_ptr<Skin> ObjectFactory::CreateSkin(const std::wstring &className) const
{
    return Create(m_skins, className);
}

}  // namespace DUI
