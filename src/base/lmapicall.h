// The client of the vendor's API server: signed HTTPS requests with host failover, the sign
// code kept in the product's shared session record, and the latest-version query.
#pragma once

#include <json/value.h>

#include <map>
#include <string>
#include <vector>

#include "pblib/common/clock.h"

namespace MAGA {
class CHttp;
}

struct LMAppVersionInfo {
    int versionCode = 0;
    std::string versionName;  // UTF-8, as received
    std::string description;  // UTF-8, as received
    std::string url;          // the package folder URL after a successful query
    int forceUpdate = 0;
};

// The five members of a version answer: "versionCode", "versionName", "description", "url" and
// "forceUpdate" (numbers may come as texts). False when one is missing or is neither a number
// nor a text; info is then partly filled.
bool ReadVersionFields(const Json::Value &data, LMAppVersionInfo &info);

// Results of the call pipeline.
enum LMApiResult {
    LMAPI_OK = 0,
    LMAPI_TRANSPORT_FAILED = -1,
    LMAPI_UNAUTHORIZED = -2,
    LMAPI_HTTP_FAILED = -4,
    LMAPI_BAD_ENVELOPE = -6,
    LMAPI_SERVER_FAILED = -7,
    LMAPI_SIGN_CODE_INVALID = -8,
    LMAPI_NO_SIGN_CODE = -9,
};

class LMApiCall {
public:
    static LMApiCall &GetInstance();
    // The latest client version for this kind of Windows; false on any failure (logged).
    static bool GetAppLastest(LMAppVersionInfo &info);

protected:
    LMApiCall();  // one per process, except in tests
    virtual ~LMApiCall() = default;

    bool _GetAppLastest(LMAppVersionInfo &info);
    int _CallGetApi2(Json::Value *data, const std::string &path, const std::string &signParams);
    int _CallGetApi(std::string &reply, const std::string &path, const std::string &signParams);
    int _DoCall(std::string &reply, const std::string &url, const std::string &path, const std::string &signParams);
    std::string _BuildUrl(bool useHost, const char *format, ...)
#ifdef __GNUC__
        __attribute__((format(gnu_printf, 3, 4)))
#endif
        ;
    bool _GetHostList(std::vector<std::string> &hosts);
    bool _RefreshSignCode(std::string &signSecret, std::string &signKeyId);
    bool _CheckSignCodeErrByHead(const std::string &headers);
    static std::string _GetSignature(const std::string &path, const std::string &signSecret,
                                     const std::string &signKeyId, const std::string &signParams,
                                     const std::string &signedHeaders, const std::string &signBody);
    static std::string _StringToSign(const std::string &path, const std::string &signSecret,
                                     const std::string &signParams, const std::string &signedHeaders,
                                     const std::string &signBody);
    static std::string _JoinSignHeaders(const std::map<std::string, std::string> &headers, bool headerForm);
    static std::string _GetUserAgent();

    // Waits between attempts, in milliseconds; the product's values, shortened only by tests.
    unsigned m_retryWait = 300;
    unsigned m_signCodeRetryWait = 1000;

    std::string m_baseUrl;
    MAGA::CLock m_signLock;
    MAGA::CLock m_hostLock;
    int m_hostIndex;
    std::vector<std::string> m_hosts;

private:
    LMApiCall(const LMApiCall &) = delete;
    LMApiCall &operator=(const LMApiCall &) = delete;

    // User-Agent, application and API version, as every request of the product sends them.
    static void _AddIdentityHeaders(MAGA::CHttp &http);
};
