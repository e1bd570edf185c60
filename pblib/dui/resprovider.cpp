/*
 * Looks up and reads resources of one module, upper-casing names and types before each lookup.
 * Find performs the lookup and Read copies the resource bytes out. LoadIconOfSize asks the system
 * for an icon at a pixel size. SplitResourceAddress divides a "type:name" address into the two
 * parts these methods take.
 */
#include "pblib/dui/resprovider.h"

#include <wctype.h>

namespace DUI {

namespace {

// Resource compilers store string names in upper case, and so the lookup is made.
std::wstring Upper(std::wstring text)
{
    for (wchar_t &c : text)
        c = static_cast<wchar_t>(towupper(c));
    return text;
}

}  // namespace

bool SplitResourceAddress(const std::wstring &address, std::wstring &type, std::wstring &name)
{
    size_t colon = address.find(L':');
    // The split is at the first colon, so "LAYOUT:XML_MAINWND" gives LAYOUT and XML_MAINWND, and
    // any later colon stays in the name.
    if (colon == std::wstring::npos || colon == 0 || colon + 1 == address.size())
        return false;
    type = address.substr(0, colon);
    name = address.substr(colon + 1);
    return true;
}

HRSRC ResourceProvider::Find(const std::wstring &type, const std::wstring &name) const
{
    if (type.empty() || name.empty())
        return nullptr;
    // FindResourceW takes the name before the type.
    return FindResourceW(m_module, Upper(name).c_str(), Upper(type).c_str());
}

bool ResourceProvider::Read(const std::wstring &type, const std::wstring &name, std::string &bytes) const
{
    HRSRC found = Find(type, name);
    if (!found)
        return false;
    HGLOBAL loaded = LoadResource(m_module, found);
    const void *data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        return false;
    // The bytes are copied, so the caller's string does not depend on the module's memory.
    bytes.assign(static_cast<const char *>(data), SizeofResource(m_module, found));
    return true;
}

HICON ResourceProvider::LoadIconOfSize(const std::wstring &name, int pixels) const
{
    // The name is upper-cased like the other lookups. LR_DEFAULTCOLOR loads the icon in its own
    // colours.
    return static_cast<HICON>(
        LoadImageW(m_module, Upper(name).c_str(), IMAGE_ICON, pixels, pixels, LR_DEFAULTCOLOR));
}

}  // namespace DUI
