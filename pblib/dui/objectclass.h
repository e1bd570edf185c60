// Run-time class names of controls and skins: layouts name classes, the factory creates objects
// by them, and typed look-ups test them. Every class answers to its own name and its bases'.
#pragma once

#include <string>

#include "pblib/dui/attrvalue.h"

// Inside a class derived from Base: its class name, matched without regard to case.
#define DUI_CLASS(literal, Base)                                                           \
public:                                                                                    \
    static constexpr const wchar_t *kClassName = literal;                                  \
    const wchar_t *ClassName() const override { return kClassName; }                       \
    bool IsClass(const std::wstring &name) const override                                 \
    {                                                                                      \
        return DUI::EqualsNoCase(name, kClassName) || Base::IsClass(name);                 \
    }
