/*
 * Reads the package index and its checksum file, each read whole from disk and split into lines.
 * ParseFileList replaces items with one FileItem per line, holding the entry's name, size, file
 * time and, given a base URL, its download URLs. ParseChecksums then looks up each existing
 * entry's name in the checksum file and stores its lower-case digest, so it has to run after
 * ParseFileList. Every failure is logged and returns 0.
 */
#include "pblib/common/ccabfilelist.h"

#include <stdlib.h>

#include <map>
#include <memory>

#include "pblib/common/cencode.h"
#include "pblib/common/cfileutil.h"
#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"

namespace MAGA {

namespace {

// The Unix epoch in 100-ns file-time units counted from 1601. A seconds value s becomes s *
// 10,000,000 plus this, so 0 gives exactly this constant and 1 gives 116444736010000000.
const int64_t kUnixEpochAsFileTime = 116444736000000000LL;
const int64_t kFileTimeUnitsPerSecond = 10000000LL;
const size_t kSha256HexDigits = 64;

// Decimal digits only, with a leading "-" where allowed: what "%d" and "%lld" write.
bool IsDecimal(const std::string &text, bool mayBeNegative)
{
    size_t start = mayBeNegative && !text.empty() && text[0] == '-' ? 1 : 0;
    // Rejects empty digits, a lone "-" and anything over 19 digits, which bounds the text before
    // _strtoi64 reads it.
    if (text.size() == start || text.size() - start > 19)
        return false;
    return text.find_first_not_of("0123456789", start) == std::string::npos;
}

bool IsHex(const std::string &text)
{
    return text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// The whole file as text, or false (logged under the caller's name) when it is missing or
// unreadable.
bool ReadText(const char *caller, const std::wstring &path, std::unique_ptr<char[]> &data)
{
    if (!IsFileExist(path)) {
        LM_LOG(LOG_ERROR, "[CCabFileList::%s] file not exist : %s", caller, ForLog(path).c_str());
        return false;
    }
    data.reset(GetFileData(path, 0, nullptr));
    if (!data) {
        LM_LOG(LOG_ERROR, "[CCabFileList::%s] GetFileData failed : %s , %d", caller, ForLog(path).c_str(),
               static_cast<int>(GetLastError()));
        return false;
    }
    return true;
}

// A line of a package file, readable in the log whatever it holds.
std::string Shown(const std::string &line) { return ForLog(MultiByteToWide(line, kPackageCodePage)); }

}  // namespace

int CCabFileList::ParseFileList(const std::wstring &listPath, const char *baseUrl)
{
    // Cleared first and filled only at the end from parsed, so after any failure items is empty
    // rather than holding part of the list.
    items.clear();
    std::unique_ptr<char[]> data;
    if (!ReadText("ParseFileList", listPath, data))
        return 0;
    std::vector<std::string> lines;
    if (SpliteStrByStr(lines, true, data.get(), "\r\n") == 0) {
        LM_LOG(LOG_ERROR, "[CCabFileList::ParseFileList] SpliteStrByStr failed");
        return 0;
    }

    const std::string base = baseUrl ? baseUrl : "";
    std::vector<FileItem> parsed;
    for (const std::string &line : lines) {
        std::vector<std::string> fields;
        // The size must be a non-negative decimal no larger than INT32_MAX, checked here through
        // _strtoi64 so the atol below fits int32_t. The seconds may be negative, for times before
        // 1970.
        if (SpliteStrByChar(fields, false, line, ',') != 3 || fields[0].empty() || !IsDecimal(fields[1], false) ||
            !IsDecimal(fields[2], true) || _strtoi64(fields[1].c_str(), nullptr, 10) > INT32_MAX) {
            LM_LOG(LOG_ERROR, "[CCabFileList::ParseFileList] bad line : %s", Shown(line).c_str());
            return 0;
        }
        FileItem item;
        if (!DecodeExact(fields[0], kPackageCodePage, item.name)) {
            LM_LOG(LOG_ERROR, "[CCabFileList::ParseFileList] bad line : %s", Shown(line).c_str());
            return 0;
        }
        // The list comes from the network: a name that leaves the install folder makes the
        // whole package suspect, so nothing of it is installed.
        if (!IsSafeRelativePath(item.name)) {
            LM_LOG(LOG_ERROR, "[CCabFileList::ParseFileList] unsafe name : %s", ForLog(item.name).c_str());
            return 0;
        }
        item.size = static_cast<int32_t>(atol(fields[1].c_str()));
        int32_t seconds = static_cast<int32_t>(_strtoi64(fields[2].c_str(), nullptr, 10));
        item.mtime = seconds * kFileTimeUnitsPerSecond + kUnixEpochAsFileTime;
        if (!base.empty()) {
            // url uses the line's own code page 936 bytes. utf8Url is added only when the UTF-8
            // bytes differ, so for an ASCII name such as "bin/x.dll" it stays empty.
            item.url = base + "/" + UrlEncodePath(fields[0]);
            const std::string utf8 = WideToMultiByte(item.name, CP_UTF8);
            if (utf8 != fields[0])
                item.utf8Url = base + "/" + UrlEncodePath(utf8);
        }
        parsed.push_back(std::move(item));
    }
    items = std::move(parsed);
    return 1;
}

int CCabFileList::ParseChecksums(const std::wstring &checksumPath)
{
    std::unique_ptr<char[]> data;
    if (!ReadText("ParseChecksums", checksumPath, data))
        return 0;
    std::vector<std::string> lines;
    SpliteStrByChar(lines, true, data.get(), '\n');
    std::map<std::wstring, std::string> sums;
    for (std::string line : lines) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        // "HEX  name" (text mode) or "HEX *name" (binary mode).
        const std::string digits = line.substr(0, kSha256HexDigits);
        // At least 67 bytes are needed: 64 hex digits, a space, then a space or '*', and a name of
        // at least one byte starting at offset 66.
        if (line.size() < kSha256HexDigits + 3 || !IsHex(digits) || line[kSha256HexDigits] != ' ' ||
            (line[kSha256HexDigits + 1] != ' ' && line[kSha256HexDigits + 1] != '*')) {
            LM_LOG(LOG_ERROR, "[CCabFileList::ParseChecksums] bad line : %s", Shown(line).c_str());
            return 0;
        }
        std::wstring name;
        if (!DecodeExact(line.substr(kSha256HexDigits + 2), kPackageCodePage, name)) {
            LM_LOG(LOG_ERROR, "[CCabFileList::ParseChecksums] bad line : %s", Shown(line).c_str());
            return 0;
        }
        // A name listed twice keeps its last digest, and names not found in items are ignored.
        sums[name] = ToLowerStr(digits);
    }
    for (FileItem &item : items) {
        auto found = sums.find(item.name);
        if (found == sums.end()) {
            LM_LOG(LOG_ERROR, "[CCabFileList::ParseChecksums] no checksum for : %s", ForLog(item.name).c_str());
            return 0;
        }
        item.sha256 = found->second;
    }
    return 1;
}

}  // namespace MAGA
