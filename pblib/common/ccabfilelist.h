// The package index "filelist.lst": one "name,size,seconds-since-1970" line per file, CR LF
// between lines, names relative to the package root with "/" between folders.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct FileItem {
    std::string name;  // e.g. "bin/x.dll"
    int32_t size = 0;
    int64_t mtime = 0;  // Windows file time
    std::string url;    // base URL + "/" + name, empty without a base URL
};

namespace MAGA {

class CCabFileList {
public:
    virtual ~CCabFileList() = default;

    // 1 when the list was read; malformed lines are skipped. 0 when the file is missing or
    // empty, or when any name could escape the install folder (the whole list is refused).
    int ParseFileList(const char *listPath, const char *baseUrl);

    std::vector<FileItem> items;
};

}  // namespace MAGA
