#include "pblib/common/ctransfer.h"

#include <windows.h>
#include <string.h>

#include "pblib/common/clog.h"
#include "pblib/common/csysproxy.h"

namespace MAGA {

namespace {

std::string &TrustedCaFile()
{
    static std::string path;
    return path;
}

// One libcurl share object for the process, its data guarded by one lock per kind so that the
// user-interface thread and the engine's worker may both use it.
class SharedCache {
public:
    SharedCache() : m_share(curl_share_init())
    {
        for (CRITICAL_SECTION &lock : m_locks)
            InitializeCriticalSection(&lock);
        if (!m_share)
            return;
        curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &SharedCache::Lock);
        curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &SharedCache::Unlock);
        curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    // Left to the end of the process: transfers may still be closing when statics go.
    CURLSH *Handle() const { return m_share; }

private:
    static void Lock(CURL *, curl_lock_data data, curl_lock_access, void *self)
    {
        EnterCriticalSection(&static_cast<SharedCache *>(self)->m_locks[data % kLockCount]);
    }
    static void Unlock(CURL *, curl_lock_data data, void *self)
    {
        LeaveCriticalSection(&static_cast<SharedCache *>(self)->m_locks[data % kLockCount]);
    }

    static const int kLockCount = CURL_LOCK_DATA_LAST;
    CURLSH *m_share;
    CRITICAL_SECTION m_locks[kLockCount];
};

CURLSH *SharedHandle()
{
    static SharedCache *cache = new SharedCache;  // never destroyed, see above
    return cache->Handle();
}

}  // namespace

void SetTrustedCaFile(const std::string &path) { TrustedCaFile() = path; }

bool IsHttpsUrl(const std::string &url)
{
    static const char kScheme[] = "https://";
    const size_t n = sizeof kScheme - 1;
    return url.size() > n && _strnicmp(url.c_str(), kScheme, n) == 0 && url[n] != '/';
}

void ApplyTransferDefaults(CURL *handle, const std::string &url)
{
    // Everything the installer fetches ends up running as administrator: nothing travels in
    // the clear, not even after a redirect, and a redirect loop ends quickly.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // A cross-built libcurl has no CA bundle of its own: Windows' root store is the trust base.
    curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    const std::string &extra = TrustedCaFile();
    curl_easy_setopt(handle, CURLOPT_CAINFO, extra.empty() ? nullptr : extra.c_str());
    curl_easy_setopt(handle, CURLOPT_SHARE, SharedHandle());
    // Large reads: fewer trips through the socket layer for big cabinets.
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 512L * 1024);
    // An empty proxy also keeps libcurl from taking one from the environment of whoever
    // started the elevated installer.
    curl_easy_setopt(handle, CURLOPT_PROXY, SystemProxyFor(url).c_str());
    curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
}

void LogProxyRefusal(CURL *handle, const char *who)
{
    long connectCode = 0;
    char *url = nullptr;
    curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (connectCode == 0 || (connectCode >= 200 && connectCode < 300))
        return;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url);
    LM_LOG(LOG_ERROR, "[%s] the proxy refused the connection : %ld (%s)", who, connectCode, url ? url : "");
}

}  // namespace MAGA
