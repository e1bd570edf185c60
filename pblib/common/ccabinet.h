// Unpacks Microsoft cabinet files with the system's File Decompression Interface (Cabinet.dll).
#pragma once

class CCabinet {
public:
    virtual ~CCabinet() = default;

    // Extracts every file of the cabinet into destFolder (null: the cabinet's own folder; a
    // missing final "\" is added). 1 when every file was extracted. Entries whose names would
    // leave destFolder, and paths of 260 characters or more, fail the extraction.
    int ExtractFiles(const char *cabPath, const char *destFolder);
};
