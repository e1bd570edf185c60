#include "pblib/common/ccabinet.h"

#include <windows.h>
#include <fcntl.h>
#include <fdi.h>
#include <io.h>
#include <share.h>
#include <string.h>
#include <sys/stat.h>

#include "pblib/common/ccabfilelist.h"
#include "pblib/common/cfileutil.h"
#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"

namespace {

// Attributes a cabinet may carry over to the extracted file.
const USHORT kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// FDI takes the cabinet's path as narrow text of at most 256 bytes and opens it through
// CabOpen, for nothing but the cabinet (spanned cabinets are not supported). So FDI gets a
// short stand-in name, and CabOpen opens the cabinet this thread is extracting by its UTF-16
// path, whatever its length and characters.
thread_local std::wstring t_cabinet;
// The cancel check of the extraction this thread runs; FDI's write callback has no context.
thread_local const std::function<bool()> *t_cancelled;
// The check said cancel: FDI may still try to read after a failed read, but gets nothing.
thread_local bool t_cancelSeen;
char kStandInName[] = "cabinet";

int OpenCabinet(int flags, int mode)
{
    return _wsopen(MAGA::Win32Path(t_cabinet).c_str(), flags, _SH_DENYNO, mode);
}

FNALLOC(CabAlloc) { return malloc(cb); }
FNFREE(CabFree) { free(pv); }
FNOPEN(CabOpen) { return OpenCabinet(oflag, pmode); }
// Reads are of the cabinet alone, one or more per block; a failed read ends the extraction (not
// every FDI stops on a failed write).
FNREAD(CabRead)
{
    if (!t_cancelSeen && t_cancelled && *t_cancelled)
        t_cancelSeen = (*t_cancelled)();
    if (t_cancelSeen)
        return static_cast<UINT>(-1);
    return _read(static_cast<int>(hf), pv, cb);
}
FNWRITE(CabWrite) { return _write(static_cast<int>(hf), pv, cb); }
FNCLOSE(CabClose) { return _close(static_cast<int>(hf)); }
FNSEEK(CabSeek) { return _lseek(static_cast<int>(hf), dist, seektype); }

struct Extraction {
    std::wstring destFolder;  // ends with "\"
};

// The file of a copy-file notification: destFolder + the entry's name, or empty when the name
// cannot be read or is unsafe.
std::wstring TargetOf(const Extraction &extraction, const FDINOTIFICATION *note)
{
    std::wstring name;
    const UINT codePage = (note->attribs & _A_NAME_IS_UTF) ? CP_UTF8 : MAGA::kPackageCodePage;
    if (!MAGA::DecodeExact(note->psz1, codePage, name)) {
        LM_LOG(LOG_ERROR, "[CCabinet::ExtractFiles] entry name cannot be read : %s",
               MAGA::ForLog(MAGA::MultiByteToWide(note->psz1, codePage)).c_str());
        return std::wstring();
    }
    if (!MAGA::IsSafeRelativePath(name)) {
        LM_LOG(LOG_ERROR, "[CCabinet::ExtractFiles] refused entry name : %s", MAGA::ForLog(name).c_str());
        return std::wstring();
    }
    return extraction.destFolder + name;
}

void ApplyFileInfo(const std::wstring &target, const FDINOTIFICATION *note)
{
    const std::wstring path = MAGA::Win32Path(target);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        FILETIME local, utc;
        if (DosDateTimeToFileTime(note->date, note->time, &local) && LocalFileTimeToFileTime(&local, &utc))
            SetFileTime(file, &utc, nullptr, &utc);
        CloseHandle(file);
    }
    SetFileAttributesW(path.c_str(), note->attribs & kKeptAttributes);
}

FNFDINOTIFY(CabNotify)
{
    Extraction *extraction = static_cast<Extraction *>(pfdin->pv);
    switch (fdint) {
    case fdintCOPY_FILE: {
        const std::wstring target = TargetOf(*extraction, pfdin);
        if (target.empty())
            return -1;
        return _wsopen(MAGA::Win32Path(target).c_str(), _O_BINARY | _O_CREAT | _O_TRUNC | _O_WRONLY | _O_SEQUENTIAL,
                       _SH_DENYNO, _S_IREAD | _S_IWRITE);
    }
    case fdintCLOSE_FILE_INFO: {
        CabClose(pfdin->hf);
        const std::wstring target = TargetOf(*extraction, pfdin);
        if (!target.empty())
            ApplyFileInfo(target, pfdin);
        return TRUE;
    }
    default:
        return 0;  // spanned cabinets are not supported
    }
}

}  // namespace

int CCabinet::ExtractFiles(const std::wstring &cabPath, const std::wstring &destFolder)
{
    if (cabPath.empty())
        return 0;
    ERF error = {};
    HFDI context = FDICreate(CabAlloc, CabFree, CabOpen, CabRead, CabWrite, CabClose, CabSeek, cpu80386, &error);
    if (!context)
        return 0;

    t_cabinet = cabPath;
    FDICABINETINFO info = {};
    INT_PTR probe = OpenCabinet(_O_BINARY | _O_RDONLY | _O_SEQUENTIAL, 0);
    bool isCabinet = probe != -1 && FDIIsCabinet(context, probe, &info);
    if (probe != -1)
        CabClose(probe);
    if (!isCabinet) {
        FDIDestroy(context);
        return 0;
    }

    Extraction extraction;
    extraction.destFolder = destFolder.empty() ? MAGA::GetParentFolder(cabPath) : destFolder;
    if (!extraction.destFolder.empty() && extraction.destFolder.back() != L'\\' && extraction.destFolder.back() != L'/')
        extraction.destFolder += L'\\';

    char noFolder[] = "";
    t_cancelled = &m_cancelled;
    BOOL copied = FDICopy(context, kStandInName, noFolder, 0, CabNotify, nullptr, &extraction);
    t_cancelled = nullptr;
    t_cancelSeen = false;
    BOOL destroyed = FDIDestroy(context);
    return copied && destroyed ? 1 : 0;
}
