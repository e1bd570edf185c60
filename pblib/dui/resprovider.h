// Read access to the resources of one module (the executable itself). Types and names are
// matched without regard to case, and "type:name" addresses both at once ("LAYOUT:XML_MAINWND").
#pragma once

#include <windows.h>

#include <string>

namespace DUI {

// Splits "type:name"; false when the colon or either half is missing.
bool SplitResourceAddress(const std::wstring &address, std::wstring &type, std::wstring &name);

class ResourceProvider {
public:
    explicit ResourceProvider(HMODULE module) : m_module(module) {}

    HMODULE Module() const { return m_module; }
    // Copies the bytes of a resource of a custom type (LAYOUT, IMG, RTF ...); false when missing.
    bool Read(const std::wstring &type, const std::wstring &name, std::string &bytes) const;
    // An icon of the group resource name at the given pixel size (the nearest image is scaled);
    // null when missing. The caller destroys it.
    HICON LoadIconOfSize(const std::wstring &name, int pixels) const;

private:
    HRSRC Find(const std::wstring &type, const std::wstring &name) const;

    HMODULE m_module;
};

}  // namespace DUI
