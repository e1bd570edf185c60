/*
 * A readOnly attribute succeeds only as a true boolean; other attributes go to Control.
 */
#include "pblib/dui/edit.h"

namespace DUI {

bool Edit::SetAttribute(const std::wstring &name, const std::wstring &value)
{
    if (name == L"readOnly") {
        bool readOnly;
        return ParseBool(value, readOnly) && readOnly;
    }
    return Control::SetAttribute(name, value);
}

}  // namespace DUI
