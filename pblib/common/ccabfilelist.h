// The package index "filelist.lst": one "name,size,seconds-since-1970" line per file, CR LF
// between lines, names relative to the package root with "/" between folders; and its optional
// companion "filelist.sha256": one "HEX  name" line per file, as sha256sum writes it. Both are
// in code page 936 whatever the machine's code page is; names are UTF-16 from there on.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>
#include <vector>

struct FileItem {
    std::wstring name;  // e.g. "bin/x.dll"
    int32_t size = 0;
    int64_t mtime = 0;  // Windows file time
    std::string url;    // base URL + "/" + the name's code page 936 bytes, percent-encoded; empty without one
    std::string utf8Url;  // the same with the name's UTF-8 bytes, for names outside ASCII; else empty
    std::string sha256; // 64 lower-case hex digits; empty when the package has no checksums
};

namespace MAGA {

// The code page packages are written in.
const UINT kPackageCodePage = 936;

class CCabFileList {
public:
    virtual ~CCabFileList() = default;

    // 1 when every line is an entry. 0, with a log line naming the reason, when the file is
    // missing or holds no entry, when any line is not "name,size,seconds" (size and seconds
    // in decimal), when a name is not valid code page 936, or when any name could escape the
    // install folder or is one Windows changes: a list that is wrong anywhere is not installed.
    int ParseFileList(const std::wstring &listPath, const char *baseUrl);

    // Reads "filelist.sha256" and gives every entry of items its checksum. 0, logged, when a
    // line is malformed or an entry has none.
    int ParseChecksums(const std::wstring &checksumPath);

    std::vector<FileItem> items;
};

}  // namespace MAGA
