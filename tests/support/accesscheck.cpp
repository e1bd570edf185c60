/*
 * Judges kernel-object access the way an unelevated user would get it, by making a restricted
 * token from the process token with Administrators set to deny only. OrdinaryUserGranted reads an
 * object's security descriptor and runs AccessCheck against it under that token. AsOrdinaryUser
 * puts the same token on the calling thread for as long as the object lives.
 */
#include "tests/support/accesscheck.h"

#include <aclapi.h>

namespace lmtest {

// Maps generic read, write, execute and all to mutex rights, so that AccessCheck counts an entry
// granting GENERIC_READ as MUTANT_QUERY_STATE.
const GENERIC_MAPPING kMutexMapping = {STANDARD_RIGHTS_READ | MUTANT_QUERY_STATE, STANDARD_RIGHTS_WRITE,
                                       STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE, MUTEX_ALL_ACCESS};
// Maps the generic rights to section rights in the same way; for example GENERIC_WRITE includes
// SECTION_MAP_WRITE.
const GENERIC_MAPPING kSectionMapping = {STANDARD_RIGHTS_READ | SECTION_QUERY | SECTION_MAP_READ,
                                         STANDARD_RIGHTS_WRITE | SECTION_MAP_WRITE,
                                         STANDARD_RIGHTS_EXECUTE | SECTION_MAP_EXECUTE, SECTION_ALL_ACCESS};

namespace {

// This user's token with the Administrators group for deny only: what a program of a standard
// user, or of an administrator without elevation, runs with.
HANDLE OrdinaryUserToken()
{
    HANDLE process = nullptr, restricted = nullptr, impersonation = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process))
        return nullptr;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    // The built-in Administrators alias, S-1-5-32-544.
    AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                             &administrators);
    // Passed as a SID to disable, it becomes deny-only: it can still match deny entries but never
    // grants anything.
    SID_AND_ATTRIBUTES disabled = {administrators, 0};
    if (CreateRestrictedToken(process, 0, 1, &disabled, 0, nullptr, 0, nullptr, &restricted))
        DuplicateToken(restricted, SecurityImpersonation, &impersonation);
    FreeSid(administrators);
    if (restricted)
        CloseHandle(restricted);
    CloseHandle(process);
    // nullptr when any step failed; otherwise the caller must close the handle.
    return impersonation;
}

}  // namespace

bool OrdinaryUserGranted(HANDLE object, ACCESS_MASK desired, const GENERIC_MAPPING &mapping)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT,
                        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    HANDLE token = OrdinaryUserToken();
    PRIVILEGE_SET privileges;
    DWORD privilegesSize = sizeof privileges, granted = 0;
    BOOL status = FALSE;
    // AccessCheck returning TRUE only means the check ran; status says whether access was allowed,
    // and every desired bit must also be in granted.
    bool ok = token && AccessCheck(descriptor, token, desired, const_cast<GENERIC_MAPPING *>(&mapping), &privileges,
                                   &privilegesSize, &granted, &status) &&
              status && (granted & desired) == desired;
    if (token)
        CloseHandle(token);
    LocalFree(descriptor);
    return ok;
}

AsOrdinaryUser::AsOrdinaryUser() : m_active(false)
{
    if (HANDLE token = OrdinaryUserToken()) {
        // A null thread argument means the calling thread; m_active records whether the destructor
        // has an impersonation to revert.
        m_active = SetThreadToken(nullptr, token) != FALSE;
        CloseHandle(token);
    }
}

AsOrdinaryUser::~AsOrdinaryUser()
{
    if (m_active)
        RevertToSelf();
}

}  // namespace lmtest
