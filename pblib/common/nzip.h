// Unpacks zip and zip64 archives (optionally with a traditional zip password) into a folder.
#pragma once

#include <minizip/unzip.h>

#include <string>

namespace NZip {

// 1 when every entry was handled. destFolder empty: the folder holding the archive. Existing
// files are kept when overwrite is 0 (the entry counts as handled). Entry names are UTF-8 when
// the archive says so, else code page 936, the packages' own. Entries whose names would leave
// destFolder fail the extraction before anything of theirs is written. Paths are opened by
// their UTF-16 names, long ones in the "\\?\" form.
int Decompress(int overwrite, const char *password, int skipFolderEntries, const std::wstring &zipPath,
               const std::wstring &destFolder);

}  // namespace NZip

// One entry, the archive positioned on it; its name is stored in nameOut if given.
int __ExtractFile(unzFile archive, int skipFolderEntries, int overwrite, const char *password,
                  std::wstring *nameOut, const std::wstring &destFolder);
