// Security attributes for the product's machine-wide named objects: every logged-on user may
// open and use them, only the system and administrators may change or take them over.
#pragma once

#include <windows.h>

namespace MAGA {

class CSharedObjectSecurity {
public:
    CSharedObjectSecurity();
    ~CSharedObjectSecurity();

    // Null when the descriptor could not be built; callers then fall back to default security.
    SECURITY_ATTRIBUTES *Attributes() { return m_attributes.lpSecurityDescriptor ? &m_attributes : nullptr; }

private:
    CSharedObjectSecurity(const CSharedObjectSecurity &) = delete;
    CSharedObjectSecurity &operator=(const CSharedObjectSecurity &) = delete;
    SECURITY_ATTRIBUTES m_attributes;
};

}  // namespace MAGA
