// What an ordinary user's program would be granted on a kernel object, judged from the object's
// access list as read back. Wine grants such opens whatever the list says, so tests read the
// list and ask AccessCheck, under this user's token with Administrators turned off.
#pragma once

#include <windows.h>

namespace lmtest {

// The rights CreateMutexW and CreateFileMappingW ask for when the object already exists.
const ACCESS_MASK kCreateMutexRights = MUTEX_ALL_ACCESS;
const ACCESS_MASK kCreateMappingRights = SECTION_ALL_ACCESS;
extern const GENERIC_MAPPING kMutexMapping;
extern const GENERIC_MAPPING kSectionMapping;

// object: any handle to it with READ_CONTROL.
bool OrdinaryUserGranted(HANDLE object, ACCESS_MASK desired, const GENERIC_MAPPING &mapping);

// Runs the calling thread as this user with Administrators turned off until the object goes.
class AsOrdinaryUser {
public:
    AsOrdinaryUser();
    ~AsOrdinaryUser();
    bool Active() const { return m_active; }

private:
    bool m_active;
};

}  // namespace lmtest
