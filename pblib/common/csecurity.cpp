#include "pblib/common/csecurity.h"

#include <sddl.h>

namespace MAGA {

namespace {

// System and administrators: full control. Authenticated users: read, write and wait, but no
// WRITE_DAC or WRITE_OWNER, so nobody outside the administrators can lock the others out.
const wchar_t kSharedObjectSddl[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GRGWGX;;;AU)";

}  // namespace

CSharedObjectSecurity::CSharedObjectSecurity() : m_attributes()
{
    m_attributes.nLength = sizeof m_attributes;
    m_attributes.bInheritHandle = TRUE;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(kSharedObjectSddl, SDDL_REVISION_1,
                                                             &descriptor, nullptr))
        m_attributes.lpSecurityDescriptor = descriptor;
}

CSharedObjectSecurity::~CSharedObjectSecurity()
{
    if (m_attributes.lpSecurityDescriptor)
        LocalFree(m_attributes.lpSecurityDescriptor);
}

}  // namespace MAGA
