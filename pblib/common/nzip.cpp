#include "pblib/common/nzip.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <minizip/ioapi.h>

#include <string>

#include "pblib/common/ccabfilelist.h"
#include "pblib/common/cfileutil.h"
#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"

namespace {

const size_t kCopyBufferSize = 10240;
const uLong kNameIsUtf8 = 1 << 11;  // general purpose flag bit 11

// Copies the open entry into file; false on a read error (a damaged entry) or a short write.
bool CopyEntry(unzFile archive, FILE *file)
{
    char buffer[kCopyBufferSize];
    for (;;) {
        int read = unzReadCurrentFile(archive, buffer, sizeof buffer);
        if (read < 0)
            return false;
        if (read == 0)
            return true;
        if (fwrite(buffer, 1, read, file) != static_cast<size_t>(read))
            return false;
    }
}

FILE *OpenWide(const std::wstring &path, const wchar_t *mode)
{
    return _wfopen(MAGA::Win32Path(path).c_str(), mode);
}

// minizip's stdio functions, except that the archive is opened by the UTF-16 path it is
// handed (as a const void *), not by narrow text.
voidpf ZCALLBACK OpenArchive(voidpf, const void *path, int)
{
    return OpenWide(static_cast<const wchar_t *>(path), L"rb");
}

// minizip 1.1 cannot open an archive whose end record sits at offset 0, which is exactly an
// archive without entries: recognise that one here.
bool IsEmptyArchive(const std::wstring &zipPath)
{
    FILE *file = OpenWide(zipPath, L"rb");
    if (!file)
        return false;
    unsigned char end[22];
    bool complete = fread(end, 1, sizeof end, file) == sizeof end;
    fclose(file);
    const unsigned char kEndSignature[] = {'P', 'K', 5, 6};
    return complete && memcmp(end, kEndSignature, 4) == 0 && end[10] == 0 && end[11] == 0;
}

void LogNoEntries() { LM_LOG(LOG_ERROR, "[NZip::Decompress] gi.number_entry "); }

}  // namespace

int __ExtractFile(unzFile archive, int skipFolderEntries, int overwrite, const char *password,
                  std::wstring *nameOut, const std::wstring &destFolder)
{
    unz_file_info64 info;
    int status = unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    std::string rawName(info.size_filename, '\0');
    if (status == UNZ_OK && !rawName.empty())
        status = unzGetCurrentFileInfo64(archive, &info, &rawName[0], static_cast<uLong>(rawName.size()), nullptr, 0,
                                         nullptr, 0);
    if (status != UNZ_OK) {
        LM_LOG(LOG_ERROR, "[__ExtractFile] unzGetCurrentFileInfo64 : %d", status);
        return 0;
    }
    const UINT codePage = (info.flag & kNameIsUtf8) ? CP_UTF8 : MAGA::kPackageCodePage;
    std::wstring name;
    if (!MAGA::DecodeExact(rawName, codePage, name)) {
        LM_LOG(LOG_ERROR, "[__ExtractFile] entry name cannot be read : %s",
               MAGA::ForLog(MAGA::MultiByteToWide(rawName, codePage)).c_str());
        return 0;
    }
    bool isFolder = !name.empty() && (name.back() == L'/' || name.back() == L'\\');
    if (isFolder)
        name.pop_back();
    if (nameOut)
        *nameOut = name;

    // Zip slip: an archive from the network must not write outside the folder it unpacks into.
    if (!MAGA::IsSafeRelativePath(name)) {
        LM_LOG(LOG_ERROR, "[__ExtractFile] refused entry name : %s", MAGA::ForLog(name).c_str());
        return 0;
    }
    std::wstring fullPath = destFolder + L"\\" + name;
    // Nothing is written through a junction or symbolic link found in the destination.
    const std::wstring link = MAGA::FindReparsePoint(destFolder, fullPath);
    if (!link.empty()) {
        LM_LOG(LOG_ERROR, "[__ExtractFile] reparse point in the way, refused : %s", MAGA::ForLog(link).c_str());
        return 0;
    }

    if (isFolder) {
        if (skipFolderEntries)
            return 1;
        if (!MAGA::CreateDirTree(fullPath)) {
            LM_LOG(LOG_ERROR, "[__ExtractFile] CreateDirTree failed : %d", static_cast<int>(GetLastError()));
            return 0;
        }
        return 1;
    }

    status = unzOpenCurrentFilePassword(archive, password);
    if (status != UNZ_OK) {
        LM_LOG(LOG_ERROR, "[__ExtractFile] unzOpenCurrentFilePassword failed : %d", status);
        return 0;
    }
    MAGA::ToForwardSlash(fullPath);
    if (!overwrite && MAGA::IsFileExist(fullPath)) {
        unzCloseCurrentFile(archive);
        return 1;
    }
    FILE *file = OpenWide(fullPath, L"wb");
    if (!file) {
        LM_LOG(LOG_ERROR, "[__ExtractFile] fopen64 failed : %d- %s", static_cast<int>(GetLastError()),
               MAGA::ForLog(fullPath).c_str());
        unzCloseCurrentFile(archive);
        return 0;
    }
    bool copied = CopyEntry(archive, file);
    bool written = fclose(file) == 0;
    // Stored entries, and encrypted ones read with a wrong password, only show as a CRC
    // mismatch when the entry is closed: such a file is damaged and must not stay.
    bool intact = unzCloseCurrentFile(archive) == UNZ_OK;
    if (copied && written && !intact)
        LM_LOG(LOG_ERROR, "[__ExtractFile] crc error : %s", MAGA::ForLog(fullPath).c_str());
    if (!copied || !written || !intact) {
        MAGA::DelFile(fullPath, false);
        return 0;
    }
    return 1;
}

namespace NZip {

int Decompress(int overwrite, const char *password, int skipFolderEntries, const std::wstring &zipPath,
               const std::wstring &destFolder)
{
    if (!MAGA::IsFileExist(zipPath)) {
        LM_LOG(LOG_ERROR, "[NZip::Decompress] file not exist : %s", MAGA::ForLog(zipPath).c_str());
        return 0;
    }
    const std::wstring folder = destFolder.empty() ? MAGA::GetParentFolder(zipPath) : destFolder;

    zlib_filefunc64_def io;
    fill_fopen64_filefunc(&io);
    io.zopen64_file = OpenArchive;
    unzFile archive = unzOpen2_64(zipPath.c_str(), &io);
    if (!archive && IsEmptyArchive(zipPath)) {
        LogNoEntries();
        return 1;
    }
    if (!archive) {
        LM_LOG(LOG_ERROR, "[NZip::Decompress] unzOpen2_64 failed");
        return 0;
    }
    unz_global_info64 global = {};
    unzGetGlobalInfo64(archive, &global);
    if (global.number_entry == 0) {
        LogNoEntries();
        unzClose(archive);
        return 1;
    }
    for (ZPOS64_T entry = 0; entry < global.number_entry; ++entry) {
        if (!__ExtractFile(archive, skipFolderEntries, overwrite, password, nullptr, folder)) {
            unzClose(archive);
            LM_LOG(LOG_ERROR, "[NZip::Decompress] __ExtractFile");
            return 0;
        }
        if (entry + 1 < global.number_entry && unzGoToNextFile(archive) != UNZ_OK) {
            unzClose(archive);
            return 0;
        }
    }
    unzClose(archive);
    return 1;
}

}  // namespace NZip
