#include "pblib/common/ctransfer.h"

#include <windows.h>
#include <wincrypt.h>
#include <string.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>
#include <string>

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

// Whether a root of the Windows store may vouch for TLS servers: it names no purposes (any),
// or server authentication among them.
bool TrustedForServers(PCCERT_CONTEXT certificate)
{
    DWORD size = 0;
    if (!CertGetEnhancedKeyUsage(certificate, 0, nullptr, &size))
        return GetLastError() == CRYPT_E_NOT_FOUND;
    std::string buffer(size, '\0');
    PCERT_ENHKEY_USAGE usage = reinterpret_cast<PCERT_ENHKEY_USAGE>(&buffer[0]);
    if (!CertGetEnhancedKeyUsage(certificate, 0, usage, &size))
        return false;
    if (usage->cUsageIdentifier == 0)
        return GetLastError() == CRYPT_E_NOT_FOUND;  // no purpose restriction at all
    for (DWORD i = 0; i < usage->cUsageIdentifier; ++i)
        if (strcmp(usage->rgpszUsageIdentifier[i], szOID_PKIX_KP_SERVER_AUTH) == 0)
            return true;
    return false;
}

X509_STORE *BuildTrustStore(const std::string &extraCaFile)
{
    X509_STORE *store = X509_STORE_new();
    if (!store)
        return nullptr;
    if (HCERTSTORE roots = CertOpenSystemStoreW(0, L"ROOT")) {
        for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(roots, nullptr); c; c = CertEnumCertificatesInStore(roots, c)) {
            const unsigned char *der = c->pbCertEncoded;
            X509 *certificate = d2i_X509(nullptr, &der, static_cast<long>(c->cbCertEncoded));
            if (certificate && TrustedForServers(c))
                X509_STORE_add_cert(store, certificate);
            X509_free(certificate);
        }
        CertCloseStore(roots, 0);
    }
    if (!extraCaFile.empty() && X509_STORE_load_file(store, extraCaFile.c_str()) != 1)
        LM_LOG(LOG_ERROR, "[ApplyTransferDefaults] CA file unreadable : %s", extraCaFile.c_str());
    return store;
}

// The trust of every TLS connection: the Windows root store's server roots and the extra
// bundle, built once (again only when the bundle changes) and shared by all connections.
// libcurl reading the Windows store itself would build a copy for every connection. The caller
// gets a reference of its own.
X509_STORE *SharedTrustStore()
{
    static std::mutex lock;
    static X509_STORE *store = nullptr;
    static std::string builtFor;
    std::lock_guard<std::mutex> hold(lock);
    if (!store || builtFor != TrustedCaFile()) {
        X509_STORE_free(store);  // connections that use it hold their own reference
        builtFor = TrustedCaFile();
        store = BuildTrustStore(builtFor);
    }
    if (store)
        X509_STORE_up_ref(store);
    return store;
}

CURLcode UseSharedTrust(CURL *, void *context, void *)
{
    X509_STORE *store = SharedTrustStore();
    if (!store)
        return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set_cert_store(static_cast<SSL_CTX *>(context), store);  // takes our reference
    return CURLE_OK;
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
    // A cross-built libcurl has no CA bundle of its own: Windows' root store is the trust base,
    // put in place of libcurl's store when a connection is set up. The extra bundle is named
    // to libcurl too, so a connection made under another trust is never reused.
    const std::string &extra = TrustedCaFile();
    curl_easy_setopt(handle, CURLOPT_CAINFO, extra.empty() ? nullptr : extra.c_str());
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &UseSharedTrust);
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
