// Program folders that only the system and administrators can change: created that way, or
// taken over when an existing one is open to others. Wide paths; nothing here logs.
#pragma once

#include <windows.h>

#include <string>

namespace MAGA {

// Creates path and every missing parent with the protected folder access list (csecurity.h);
// folders that exist are left as they are.
bool CreateProtectedDirTree(const std::wstring &path);
// Creates one new folder with the protected list; fails when anything of that name exists.
bool CreateProtectedDir(const std::wstring &path);

struct FolderTakeover {
    bool changed = false;  // the folder was open to others and has been taken over
    std::wstring reason;   // what was wrong: "owner S-1-5-21-…" or "write for S-1-1-0"
    int itemsReset = 0;    // files and folders below that got the inherited list back
    int linksRemoved = 0;  // junctions and symbolic links removed below (never their targets)
};

// An existing folder that is owned by anyone but the Administrators or SYSTEM, or that lets
// anyone else write, is taken over: Administrators become the owner of it and of everything
// below it, the folder gets the protected list and everything below inherits it, explicit
// entries dropped, and links below are removed. A safe folder is left alone. False when path
// is itself a link or cannot be taken over (the reason in GetLastError()).
bool SecureExistingFolder(const std::wstring &path, FolderTakeover &report);

}  // namespace MAGA
