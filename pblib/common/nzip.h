// Unpacks zip and zip64 archives (optionally with a traditional zip password) into a folder.
#pragma once

#include <minizip/unzip.h>

namespace NZip {

// 1 when every entry was handled. destFolder empty: the folder holding the archive. Existing
// files are kept when overwrite is 0 (the entry counts as handled). Entries whose names would
// leave destFolder fail the extraction before anything of theirs is written.
int Decompress(int overwrite, const char *password, int skipFolderEntries, const char *zipPath,
               const char *destFolder);

}  // namespace NZip

// One entry, the archive positioned on it; its name is copied to nameOut (260 bytes) if given.
int __ExtractFile(unzFile archive, int skipFolderEntries, int overwrite, const char *password,
                  char *nameOut, const char *destFolder);
