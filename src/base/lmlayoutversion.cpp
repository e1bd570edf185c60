/*
 * Writes the version answer as styled JSON and reads it back into an LMAppVersionInfo, refusing a
 * file over 64 KiB, one that is not a JSON object, or one whose fields fail ReadVersionFields or
 * name no version. IsSameVersion compares only code, name and url, so a change of description or
 * forceUpdate alone still counts as the same version.
 */
#include "src/base/lmlayoutversion.h"

#include <windows.h>

#include <json/reader.h>
#include <json/writer.h>

#include <memory>

#include "pblib/common/cfileutil.h"
#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"

const wchar_t kLayoutVersionFile[] = L"version.json";

namespace {

// Far more than any version answer; a bigger file is not one of ours.
const DWORD kMaximumSize = 64 * 1024;

}  // namespace

bool WriteLayoutVersion(const std::wstring &path, const LMAppVersionInfo &info)
{
    Json::Value root(Json::objectValue);
    root["versionCode"] = info.versionCode;
    root["versionName"] = info.versionName;
    root["description"] = info.description;
    root["url"] = info.url;
    root["forceUpdate"] = info.forceUpdate;
    const std::string text = Json::StyledWriter().write(root);

    // Share mode 0 keeps other handles out while writing, and CREATE_ALWAYS truncates an older
    // file.
    HANDLE file = CreateFileW(MAGA::Win32Path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size() && FlushFileBuffers(file);
    // The error is saved before CloseHandle and restored after it, so a caller sees why the write
    // or flush failed, not what the close left.
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return ok;
}

bool ReadLayoutVersion(const std::wstring &path, LMAppVersionInfo &info)
{
    const std::string shown = MAGA::ForLog(path);
    DWORD size = 0;
    // One byte over the limit is asked for, so that the size check below can tell a file over the
    // limit from one exactly at it.
    std::unique_ptr<char[]> bytes(MAGA::GetFileData(path, kMaximumSize + 1, &size));
    if (!bytes) {
        LM_LOG(LOG_ERROR, "[ReadLayoutVersion] version.json cannot be read : %s , %d", shown.c_str(),
               static_cast<int>(GetLastError()));
        return false;
    }
    Json::Value root;
    std::string text(bytes.get(), size);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)  // a BOM, as Notepad saves UTF-8
        text.erase(0, 3);
    // Any file over the limit is refused here, even if its first bytes would parse.
    if (size > kMaximumSize || !Json::Reader().parse(text, root, false) || !root.isObject() ||
        !ReadVersionFields(root, info) || info.versionName.empty()) {
        LM_LOG(LOG_ERROR, "[ReadLayoutVersion] version.json is malformed : %s", shown.c_str());
        return false;
    }
    return true;
}

bool IsSameVersion(const LMAppVersionInfo &a, const LMAppVersionInfo &b)
{
    // Description and forceUpdate are left out on purpose.
    return a.versionCode == b.versionCode && a.versionName == b.versionName && a.url == b.url;
}
