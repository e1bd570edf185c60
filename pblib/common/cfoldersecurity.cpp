#include "pblib/common/cfoldersecurity.h"

#include <aclapi.h>
#include <sddl.h>

#include "pblib/common/cfileutil.h"
#include "pblib/common/csecurity.h"

namespace MAGA {

namespace {

// What a folder and a file below a protected folder inherit from it.
const wchar_t kInheritedFolderSddl[] = L"O:BAD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;0x1200a9;;;BU)";
const wchar_t kInheritedFileSddl[] = L"O:BAD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)";
// TrustedInstaller owns Windows' own folders and gets full control of what Program Files holds.
const wchar_t kTrustedInstallerSid[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

const ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                 FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

std::wstring SidText(PSID sid)
{
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return L"?";
    std::wstring out = text;
    LocalFree(text);
    return out;
}

bool IsAdministratorsOrSystem(PSID sid)
{
    return IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid);
}

bool MayWrite(PSID sid) { return IsAdministratorsOrSystem(sid) || SidText(sid) == kTrustedInstallerSid; }

// Why the folder is open to others; empty when it is not.
std::wstring OpennessOf(const std::wstring &path)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                                        &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return L"unreadable access list";
    std::wstring reason;
    if (!owner || !IsAdministratorsOrSystem(owner))
        reason = L"owner " + (owner ? SidText(owner) : L"none");
    else if (!dacl)
        reason = L"no access list";
    for (DWORD i = 0; reason.empty() && i < dacl->AceCount; ++i) {
        ACE_HEADER *header = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void **>(&header)) || header->AceType != ACCESS_ALLOWED_ACE_TYPE ||
            (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        ACCESS_ALLOWED_ACE *ace = reinterpret_cast<ACCESS_ALLOWED_ACE *>(header);
        PSID sid = &ace->SidStart;
        if ((ace->Mask & kWriteRights) && !MayWrite(sid))
            reason = L"write for " + SidText(sid);
    }
    LocalFree(descriptor);
    return reason;
}

// Administrators may take any file and restore any access list; elevated, the token holds
// these privileges but has them off.
void EnableTakeoverPrivileges()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return;
    for (const wchar_t *name : {L"SeTakeOwnershipPrivilege", L"SeRestorePrivilege", L"SeBackupPrivilege"}) {
        TOKEN_PRIVILEGES privileges = {};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid))
            AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    }
    CloseHandle(token);
}

// Sets owner and access list on path itself, a link included, without following it and
// without touching anything below (the walk does that, folder by folder, top down).
bool ApplyDescriptor(const std::wstring &path, const wchar_t *sddl)
{
    CSecurityAttributes security(sddl);
    if (!security.Descriptor())
        return false;
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // Ownership first (taking it needs no right on the access list), then the list, which the
    // owner may always change.
    HANDLE file = CreateFileW(path.c_str(), WRITE_OWNER, share, nullptr, OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = SetKernelObjectSecurity(file, OWNER_SECURITY_INFORMATION, security.Descriptor()) != FALSE;
    CloseHandle(file);
    if (!ok)
        return false;
    file = CreateFileW(path.c_str(), WRITE_DAC, share, nullptr, OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ok = SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, security.Descriptor()) != FALSE;
    CloseHandle(file);
    return ok;
}

// Everything below folder, which is already protected: links go, the rest inherits.
bool ResetBelow(const std::wstring &folder, FolderTakeover &report)
{
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool ok = true;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring child = folder + L"\\" + name;
        const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            ok = isFolder ? DelFolder(child, false, false) : DelFile(child, false);
            report.linksRemoved += ok ? 1 : 0;
        } else {
            ok = ApplyDescriptor(child, isFolder ? kInheritedFolderSddl : kInheritedFileSddl) &&
                 (!isFolder || ResetBelow(child, report));
            report.itemsReset += ok ? 1 : 0;
        }
    } while (ok && FindNextFileW(find, &entry));
    DWORD error = GetLastError();
    FindClose(find);
    SetLastError(error);
    return ok;
}

bool MakeProtectedTree(const std::wstring &path, CSecurityAttributes &security)
{
    if (IsDirExist(path))
        return true;
    std::wstring parent = GetParentFolder(path);
    if (parent != path && !MakeProtectedTree(parent, security))
        return false;
    return CreateDirectoryW(path.c_str(), security.Attributes()) || IsDirExist(path);
}

}  // namespace

bool CreateProtectedDirTree(const std::wstring &path)
{
    CSecurityAttributes security(kProtectedFolderSddl);
    if (path.empty() || !security.Attributes()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return MakeProtectedTree(path, security);
}

bool CreateProtectedDir(const std::wstring &path)
{
    CSecurityAttributes security(kProtectedFolderSddl);
    if (!security.Attributes()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return CreateDirectoryW(path.c_str(), security.Attributes()) != FALSE;
}

bool SecureExistingFolder(const std::wstring &path, FolderTakeover &report)
{
    report = FolderTakeover();
    if (IsReparsePoint(path)) {
        SetLastError(ERROR_REPARSE_TAG_INVALID);
        return false;
    }
    report.reason = OpennessOf(path);
    if (report.reason.empty())
        return true;
    report.changed = true;
    EnableTakeoverPrivileges();
    // The folder first: from then on nobody else can add, remove or swap what lies in it.
    return ApplyDescriptor(path, kProtectedFolderSddl) && ResetBelow(path, report);
}

}  // namespace MAGA
