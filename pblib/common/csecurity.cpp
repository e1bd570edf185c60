#include "pblib/common/csecurity.h"

#include <sddl.h>

namespace MAGA {

// GA for authenticated users includes WRITE_DAC: any logged-on user could change the list while
// the object exists. That is the price of letting the client's own calls succeed; the objects
// decide nothing about trust (see the README's notes on shared objects).
const wchar_t kSharedObjectSddl[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;AU)";
const wchar_t kProtectedFolderSddl[] = L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

CSecurityAttributes::CSecurityAttributes(const wchar_t *sddl, bool inheritHandle) : m_attributes()
{
    m_attributes.nLength = sizeof m_attributes;
    m_attributes.bInheritHandle = inheritHandle;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        m_attributes.lpSecurityDescriptor = descriptor;
}

CSecurityAttributes::~CSecurityAttributes()
{
    if (m_attributes.lpSecurityDescriptor)
        LocalFree(m_attributes.lpSecurityDescriptor);
}

}  // namespace MAGA
