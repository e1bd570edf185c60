#include "pblib/common/ctls.h"

namespace MAGA {

namespace {

std::string &TrustedCaFile()
{
    static std::string path;
    return path;
}

}  // namespace

void SetTrustedCaFile(const std::string &path) { TrustedCaFile() = path; }

void ApplyTlsVerification(CURL *handle)
{
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // A cross-built libcurl has no CA bundle of its own: Windows' root store is the trust base.
    curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    const std::string &extra = TrustedCaFile();
    curl_easy_setopt(handle, CURLOPT_CAINFO, extra.empty() ? nullptr : extra.c_str());
}

}  // namespace MAGA
