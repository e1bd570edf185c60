/*
 * Copies strings into and out of the shared record's fixed char fields, each access under the
 * mutex CAutoLockMutex takes. Lengths are checked before locking, so an over-long value leaves the
 * record unchanged.
 */
#include "src/base/lmsharemem.h"

#include <string.h>

#include "pblib/common/clock.h"
#include "pblib/common/clog.h"
#include "src/base/lmshareglobal.h"

namespace {

template <size_t N>
bool Fits(const std::string &value)
{
    // For signKeyId, 32 bytes, at most 30 characters pass.
    return value.size() <= N - 2;  // each field keeps two bytes spare for the terminator
}

template <size_t N>
void Store(char (&field)[N], const std::string &value)
{
    // Zeroing the whole field first terminates the text and clears the tail of an older, longer
    // value.
    memset(field, 0, N);
    memcpy(field, value.c_str(), value.size());
}

template <size_t N>
std::string Load(const char (&field)[N])
{
    // strnlen is bounded by N, so a field that another program left without a terminator still
    // yields at most N characters.
    return std::string(field, strnlen(field, N));
}

// Runs access on the record while holding the record's mutex; operation names the caller in
// the log line of a lock failure.
template <class Access>
bool UnderRecordLock(const char *operation, Access access)
{
    // This may be the process-local fallback record; the lock is taken either way.
    _LM_SHARE_MEM_ *record = __GetShareMem();
    MAGA::CAutoLockMutex guard;
    if (!guard.locked) {
        LM_LOG(LOG_ERROR, "[LMShareMem::%s] lock failed : %d", operation, static_cast<int>(GetLastError()));
        return false;
    }
    access(*record);
    return true;
}

}  // namespace

bool LMShareMem::SetApiSignInfo(const std::string &secret, const std::string &keyId)
{
    // Rebuilding from c_str() cuts at the first embedded NUL, so the length checked is the one
    // Store copies and Load reads back.
    const std::string secretText(secret.c_str()), keyIdText(keyId.c_str());
    if (!Fits<sizeof(_LM_SHARE_MEM_::signSecret)>(secretText) ||
        !Fits<sizeof(_LM_SHARE_MEM_::signKeyId)>(keyIdText)) {
        LM_LOG(LOG_ERROR, "[LMShareMem::SetApiSignInfo] value too long : %u, %u",
               static_cast<unsigned>(secretText.size()), static_cast<unsigned>(keyIdText.size()));
        return false;
    }
    return UnderRecordLock("SetApiSignInfo", [&](_LM_SHARE_MEM_ &record) {
        Store(record.signSecret, secretText);
        Store(record.signKeyId, keyIdText);
    });
}

bool LMShareMem::GetApiSignInfo(std::string &secret, std::string &keyId)
{
    return UnderRecordLock("GetApiSignInfo", [&](_LM_SHARE_MEM_ &record) {
        secret = Load(record.signSecret);
        keyId = Load(record.signKeyId);
    });
}

bool LMShareMem::SetTokenExpireTime(uint32_t tick)
{
    return UnderRecordLock("SetTokenExpireTime", [&](_LM_SHARE_MEM_ &record) { record.tokenExpireTick = tick; });
}
