/*
 * The mapping is built once per process; each call retries Open while it is invalid, and until
 * then gets the zeroed private record.
 */
#include "src/base/lmshareglobal.h"

#include "pblib/common/clog.h"
#include "pblib/common/csharemem.h"

const wchar_t kShareMemName[] = L"Global\\LumoraSM";

_LM_SHARE_MEM_ *__GetShareMem()
{
    static MAGA::CShareMem<_LM_SHARE_MEM_> shared(kShareMemName);
    static _LM_SHARE_MEM_ localOnly = {};
    if (shared.IsValid() || shared.Open())
        return shared.GetData();
    LM_LOG(LOG_ERROR, "[__GetShareMem] mem load failed : %d", static_cast<int>(GetLastError()));
    return &localOnly;
}
