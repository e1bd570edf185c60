#include "src/lminstaller/latestversion.h"

#include "pblib/common/clog.h"
#include "src/base/lmapicall.h"

LatestVersion _GetVersionInfo()
{
    LMAppVersionInfo info;
    LatestVersion latest;
    if (LMApiCall::GetAppLastest(info)) {
        latest.versionCode = info.versionCode;
        latest.versionName = info.versionName;
        latest.packageUrl = info.url;
    }
    LM_LOG(LOG_INFO, "[_GetVersionInfo] code : %d, version : %s, url : %s", info.versionCode,
           info.versionName.c_str(), info.url.c_str());
    return latest;
}
