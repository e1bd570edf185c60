// A read-only, single-line text box: shows a path or a value on its skin; the installer never
// lets the user type into it, so editing is not offered (readOnly must be "1").
#pragma once

#include "pblib/dui/control.h"

namespace DUI {

class Edit : public Control {
    DUI_CLASS(L"edit", Control)
public:
    bool SetAttribute(const std::wstring &name, const std::wstring &value) override;
    bool AcceptsMouse() const override { return true; }  // hover look; no drag from inside it
};

}  // namespace DUI
