#include "pblib/common/ccabfilelist.h"

#include <stdlib.h>

#include <memory>

#include "pblib/common/cfileutil.h"
#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"

namespace MAGA {

namespace {

const int64_t kUnixEpochAsFileTime = 116444736000000000LL;
const int64_t kFileTimeUnitsPerSecond = 10000000LL;

}  // namespace

int CCabFileList::ParseFileList(const char *listPath, const char *baseUrl)
{
    items.clear();
    if (!listPath || !IsFileExist(std::string(listPath))) {
        LM_LOG(LOG_ERROR, "[CCabFileList::ParseFileList] file not exist : %s", listPath ? listPath : "");
        return 0;
    }
    std::unique_ptr<char[]> data(GetFileData(listPath, 0, nullptr));
    if (!data) {
        LM_LOG(LOG_ERROR, "[CCabFileList::ParseFileList] GetFileData failed : %s , %d", listPath,
               static_cast<int>(GetLastError()));
        return 0;
    }
    std::vector<std::string> lines;
    if (SpliteStrByStr(lines, true, data.get(), "\r\n") == 0) {
        LM_LOG(LOG_ERROR, "[CCabFileList::ParseFileList] SpliteStrByStr failed");
        return 0;
    }

    const std::string base = baseUrl ? baseUrl : "";
    std::vector<FileItem> parsed;
    for (const std::string &line : lines) {
        std::vector<std::string> fields;
        if (SpliteStrByChar(fields, true, line, ',') != 3)
            continue;
        // The list comes from the network: a name that leaves the install folder makes the
        // whole package suspect, so nothing of it is installed.
        if (!IsSafeRelativePath(fields[0])) {
            LM_LOG(LOG_ERROR, "[CCabFileList::ParseFileList] unsafe name : %s", fields[0].c_str());
            return 0;
        }
        FileItem item;
        item.name = fields[0];
        item.size = static_cast<int32_t>(atol(fields[1].c_str()));
        int32_t seconds = static_cast<int32_t>(_strtoi64(fields[2].c_str(), nullptr, 10));
        item.mtime = seconds * kFileTimeUnitsPerSecond + kUnixEpochAsFileTime;
        if (!base.empty())
            item.url = base + "/" + item.name;
        parsed.push_back(std::move(item));
    }
    items = std::move(parsed);
    return 1;
}

}  // namespace MAGA
