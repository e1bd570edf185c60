// Security descriptors for what the elevated installer creates: the machine-wide named objects
// it shares with the client's programs, and the folders it installs into.
#pragma once

#include <windows.h>

namespace MAGA {

// The product's named objects (the upgrade mutex, the shared record and its mutex). The
// client's programs run as any logged-on user and call CreateMutexW / CreateFileMappingW, which
// ask for all access to an existing object, so every authenticated user gets all access; the
// system and administrators too. Anonymous and network-only logons get nothing.
extern const wchar_t kSharedObjectSddl[];
// A program folder: SYSTEM and Administrators full control, Users read and execute, inherited
// by everything below, nothing inherited from above, owned by Administrators.
extern const wchar_t kProtectedFolderSddl[];

// SECURITY_ATTRIBUTES over a descriptor given in SDDL.
class CSecurityAttributes {
public:
    explicit CSecurityAttributes(const wchar_t *sddl, bool inheritHandle = false);
    ~CSecurityAttributes();

    // Null when the descriptor could not be built; callers then fail or fall back to default
    // security, as fits them.
    SECURITY_ATTRIBUTES *Attributes() { return m_attributes.lpSecurityDescriptor ? &m_attributes : nullptr; }
    PSECURITY_DESCRIPTOR Descriptor() const { return m_attributes.lpSecurityDescriptor; }

private:
    CSecurityAttributes(const CSecurityAttributes &) = delete;
    CSecurityAttributes &operator=(const CSecurityAttributes &) = delete;
    SECURITY_ATTRIBUTES m_attributes;
};

// The attributes of the product's named objects; their handles are inheritable.
class CSharedObjectSecurity : public CSecurityAttributes {
public:
    CSharedObjectSecurity() : CSecurityAttributes(kSharedObjectSddl, true) {}
};

}  // namespace MAGA
