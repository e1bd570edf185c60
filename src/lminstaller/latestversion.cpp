/*
 * VersionToInstall chooses the source. With no layout folder it asks the server through
 * LMApiCall::GetAppLastest; otherwise it reads the layout's version file. Both paths log what they
 * got and return a default-constructed LMAppVersionInfo on failure, so callers test for an empty
 * url.
 */
#include "src/lminstaller/latestversion.h"

#include "pblib/common/cfileutil.h"
#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"
#include "src/base/lmlayoutversion.h"

LMAppVersionInfo _GetVersionInfo()
{
    LMAppVersionInfo info;
    const bool answered = LMApiCall::GetAppLastest(info);
    LM_LOG(LOG_INFO, "[_GetVersionInfo] code : %d, version : %s, url : %s", info.versionCode,
           info.versionName.c_str(), info.url.c_str());
    // The fields are logged even when the query failed, but only an answered query's values are
    // returned.
    return answered ? info : LMAppVersionInfo();
}

LMAppVersionInfo _GetLayoutVersionInfo(const std::wstring &layoutFolder)
{
    LMAppVersionInfo info;
    const std::string shown = MAGA::ForLog(layoutFolder);
    if (!MAGA::IsDirExist(layoutFolder)) {
        LM_LOG(LOG_ERROR, "[_GetVersionInfo] layout folder does not exist : %s , %d", shown.c_str(),
               static_cast<int>(GetLastError()));
        return info;
    }
    std::wstring folder = layoutFolder;
    // Removing the trailing separator leaves a single backslash before the version file name.
    MAGA::RemoveLastSlash(folder);
    const bool read = ReadLayoutVersion(folder + L"\\" + kLayoutVersionFile, info);
    LM_LOG(LOG_INFO, "[_GetVersionInfo] layout : %s , code : %d, version : %s, url : %s", shown.c_str(),
           info.versionCode, info.versionName.c_str(), info.url.c_str());
    if (!read)
        return LMAppVersionInfo();
    // The engine needs a package address; a layout does not use it for anything else.
    if (info.url.empty())
        info.url = MAGA::WideToMultiByte(layoutFolder, CP_UTF8);
    return info;
}

LMAppVersionInfo VersionToInstall(const std::wstring &layoutFolder)
{
    return layoutFolder.empty() ? _GetVersionInfo() : _GetLayoutVersionInfo(layoutFolder);
}
