#include "pblib/common/ccabinet.h"

#include <windows.h>
#include <fcntl.h>
#include <fdi.h>
#include <io.h>
#include <share.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "pblib/common/cfileutil.h"
#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"

namespace {

// Attributes a cabinet may carry over to the extracted file.
const USHORT kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

FNALLOC(CabAlloc) { return malloc(cb); }
FNFREE(CabFree) { free(pv); }
FNOPEN(CabOpen) { return _sopen(pszFile, oflag, _SH_DENYNO, pmode); }
FNREAD(CabRead) { return _read(static_cast<int>(hf), pv, cb); }
FNWRITE(CabWrite) { return _write(static_cast<int>(hf), pv, cb); }
FNCLOSE(CabClose) { return _close(static_cast<int>(hf)); }
FNSEEK(CabSeek) { return _lseek(static_cast<int>(hf), dist, seektype); }

struct Extraction {
    std::string destFolder;  // ends with "\"
};

// The file of a copy-file notification: destFolder + the entry's name, or empty when the name
// is unsafe or the path too long.
std::string TargetOf(const Extraction &extraction, const FDINOTIFICATION *note)
{
    std::string name = note->psz1;
    if ((note->attribs & _A_NAME_IS_UTF) && !MAGA::Utf8ToAnsiExact(note->psz1, name)) {
        LM_LOG(LOG_ERROR, "[CCabinet::ExtractFiles] entry name not representable : %s", note->psz1);
        return std::string();
    }
    if (!MAGA::IsSafeRelativePath(name)) {
        LM_LOG(LOG_ERROR, "[CCabinet::ExtractFiles] refused entry name : %s", name.c_str());
        return std::string();
    }
    std::string target = extraction.destFolder + name;
    if (target.size() >= MAX_PATH) {
        LM_LOG(LOG_ERROR, "[CCabinet::ExtractFiles] path too long : %s", target.c_str());
        return std::string();
    }
    return target;
}

void ApplyFileInfo(const std::string &target, const FDINOTIFICATION *note)
{
    HANDLE file = CreateFileA(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        FILETIME local, utc;
        if (DosDateTimeToFileTime(note->date, note->time, &local) && LocalFileTimeToFileTime(&local, &utc))
            SetFileTime(file, &utc, nullptr, &utc);
        CloseHandle(file);
    }
    SetFileAttributesA(target.c_str(), note->attribs & kKeptAttributes);
}

FNFDINOTIFY(CabNotify)
{
    Extraction *extraction = static_cast<Extraction *>(pfdin->pv);
    switch (fdint) {
    case fdintCOPY_FILE: {
        std::string target = TargetOf(*extraction, pfdin);
        if (target.empty())
            return -1;
        return _sopen(target.c_str(), _O_BINARY | _O_CREAT | _O_TRUNC | _O_WRONLY | _O_SEQUENTIAL,
                      _SH_DENYNO, _S_IREAD | _S_IWRITE);
    }
    case fdintCLOSE_FILE_INFO: {
        CabClose(pfdin->hf);
        std::string target = TargetOf(*extraction, pfdin);
        if (!target.empty())
            ApplyFileInfo(target, pfdin);
        return TRUE;
    }
    default:
        return 0;  // spanned cabinets are not supported
    }
}

}  // namespace

int CCabinet::ExtractFiles(const char *cabPath, const char *destFolder)
{
    if (!cabPath || !*cabPath)
        return 0;
    ERF error = {};
    HFDI context = FDICreate(CabAlloc, CabFree, CabOpen, CabRead, CabWrite, CabClose, CabSeek, cpu80386, &error);
    if (!context)
        return 0;

    FDICABINETINFO info = {};
    INT_PTR probe = CabOpen(const_cast<char *>(cabPath), _O_BINARY | _O_RDONLY | _O_SEQUENTIAL, 0);
    bool isCabinet = probe != -1 && FDIIsCabinet(context, probe, &info);
    if (probe != -1)
        CabClose(probe);
    if (!isCabinet) {
        FDIDestroy(context);
        return 0;
    }

    std::string path = cabPath;
    size_t split = path.rfind('\\');
    std::string cabFolder = split == std::string::npos ? std::string() : path.substr(0, split + 1);
    std::string cabName = split == std::string::npos ? path : path.substr(split + 1);

    Extraction extraction;
    extraction.destFolder = destFolder ? destFolder : cabFolder;
    if (!extraction.destFolder.empty() && extraction.destFolder.back() != '\\')
        extraction.destFolder += '\\';
    if (extraction.destFolder.size() >= MAX_PATH) {
        LM_LOG(LOG_ERROR, "[CCabinet::ExtractFiles] folder too long : %s", extraction.destFolder.c_str());
        FDIDestroy(context);
        return 0;
    }

    BOOL copied = FDICopy(context, &cabName[0], &cabFolder[0], 0, CabNotify, nullptr, &extraction);
    BOOL destroyed = FDIDestroy(context);
    return copied && destroyed ? 1 : 0;
}
