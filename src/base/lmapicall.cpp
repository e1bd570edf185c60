/*
 * Calls the product's HTTP API with signed GET requests and reads the latest-version answer from
 * it. One instance holds a host list, fetched at construction with the configured base URL added
 * when missing, and an index that moves on after a host fails. Each call signs its path,
 * parameters and timestamped headers with a secret and key id kept in shared memory. It fetches a
 * new pair from the sign-code endpoint when none is stored or when the server rejects the stored
 * one. _CallGetApi2 unwraps the code/data envelope, and GetAppLastest reads the version fields and
 * rewrites the package URL.
 */
#include "src/base/lmapicall.h"

#include <stdarg.h>
#include <limits.h>
#include <stdio.h>
#include <time.h>
#include <windows.h>

#include <json/reader.h>

#include <algorithm>
#include <utility>

#include "lmbuildsettings.h"
#include "pblib/common/cencode.h"
#include "pblib/common/chttp.h"
#include "pblib/common/cjson.h"
#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"
#include "pblib/common/csysutil.h"
#include "pblib/common/ctransfer.h"
#include "src/base/lmsettings.h"
#include "src/base/lmsharemem.h"
#include "src/base/lmsysconfig.h"

namespace {

const char kApiVersion[] = "1.0.0";
const char kProductToken[] = "lmr";
const int kRequestTimeoutSeconds = 10;
// Attempts per host for one call, and attempts at fetching the sign code.
const int kTries = 3;
const char kSignCodePath[] = "/api/code/base";
const char kSignCodeHeader[] = "J-X-Code";
const char kBadRequestHeader[] = "Bad-Request-Code";
// The Bad-Request-Code value that marks the stored sign code as stale; any other value leaves a
// 400 as an ordinary HTTP failure.
const char kInvalidSignCode[] = "400999";

bool ParseJson(const std::string &text, Json::Value &root)
{
    // Parsed without keeping comments. A document that parses to null counts as a failure, so
    // callers that wrap the result see an empty value.
    return Json::Reader().parse(text, root, false) && !root.isNull();
}

// "name: value" header lines of a response, in order, without the status lines' blank ends.
std::vector<std::string> HeaderLines(const std::string &headers)
{
    std::vector<std::string> lines;
    SpliteStrByStr(lines, true, headers, "\r\n");
    return lines;
}

// Scalars of the version answer. The server sends numbers and texts; anything else (an
// object, an array, a number out of range) makes the answer unusable rather than crashing.
bool TextOf(const Json::Value &value, std::string &text)
{
    if (!value.isString() && !value.isNumeric() && !value.isBool())
        return false;
    text = value.asString();
    return true;
}

// An integer member, or one sent as text: read as a decimal integer (0 when the text does not
// start with one), clamped to int. anyNumber: a number that is no integer (1.0, 2.5) is read
// from its text too, as servers send flags in every form.
bool IntegerOf(const Json::Value &value, int &number, bool anyNumber = false)
{
    // How values are read: 42 gives 42 directly, "42abc" gives 42, "abc" gives 0 and "9999999999"
    // is clamped to INT_MAX. A number that is no int, such as 2.5 or 3000000000, is refused unless
    // anyNumber is set; then its text is parsed, so 2.5 gives 2.
    if (value.isInt()) {
        number = value.asInt();
        return true;
    }
    std::string text;
    if ((value.isNumeric() && !anyNumber) || !TextOf(value, text))
        return false;
    const long long read = strtoll(text.c_str(), nullptr, 10);
    number = static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, read)));
    return true;
}

}  // namespace

bool ReadVersionFields(const Json::Value &data, LMAppVersionInfo &info)
{
    // A non-object becomes an empty value, so every HasKey fails. All five members are checked
    // before any is read, so info stays untouched when one is missing. A member of the wrong type
    // can still leave the fields before it filled.
    MAGA::CJsonObject fields(data.isObject() ? data : Json::Value());
    for (const char *member : {"versionCode", "versionName", "description", "url", "forceUpdate"})
        if (!fields.HasKey(member))
            return false;
    const Json::Value &values = fields.Value();
    // Only forceUpdate accepts numbers that are not ints, such as 1.0.
    return IntegerOf(values["versionCode"], info.versionCode) && TextOf(values["versionName"], info.versionName) &&
           TextOf(values["description"], info.description) && TextOf(values["url"], info.url) &&
           IntegerOf(values["forceUpdate"], info.forceUpdate, true);
}

namespace {

bool IsProcessOnWow64()
{
#ifdef _WIN64
    // The shipping program is 32-bit: on the 64-bit Windows this build runs on, it runs under
    // WOW64, so say so the same way.
    return true;
#else
    // IsWow64Process is looked up at run time. When kernel32 lacks it or the call fails, the
    // process counts as not under WOW64 and the agent says " x86".
    typedef BOOL(WINAPI * IsWow64ProcessFn)(HANDLE, PBOOL);
    IsWow64ProcessFn isWow64 = reinterpret_cast<IsWow64ProcessFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    return isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64;
#endif
}

std::string BuildUserAgent()
{
    OSVERSIONINFOEXW version;
    // These stay -1 when the true version cannot be read, which gives "-1.-1.-1" in the agent.
    int major = -1, minor = -1, build = -1;
    if (MAGA::GetTrueWindowsVersion(&version)) {
        major = static_cast<int>(version.dwMajorVersion);
        minor = static_cast<int>(version.dwMinorVersion);
        build = static_cast<int>(version.dwBuildNumber);
    }
    return MAGA::GetOsName() + (IsProcessOnWow64() ? " x64" : " x86") + "@" +
           MAGA::FormatStr("%d.%d.%d", major, minor, build) + "/" + kProductToken + "@" + LMI_APP_VERSION +
           "/Windows NT@" + MAGA::FormatStr("%d.%d", major, minor);
}

}  // namespace

LMApiCall &LMApiCall::GetInstance()
{
    // Built on first use. The constructor fetches the host list over the network, so the first
    // call can block for up to the request timeout.
    static LMApiCall instance;
    return instance;
}

LMApiCall::LMApiCall() : m_hostIndex(0)
{
    m_baseUrl = LMSysConfig::GetInstance().GetIcUrl();
    // The base URL is compared case-insensitively. It is appended as the last host when the list
    // cannot be fetched, is empty or lacks it, so m_hosts is never empty after construction.
    bool listed = _GetHostList(m_hosts) && !m_hosts.empty() &&
                  std::any_of(m_hosts.begin(), m_hosts.end(),
                              [&](const std::string &host) { return _stricmp(host.c_str(), m_baseUrl.c_str()) == 0; });
    if (!listed)
        m_hosts.push_back(m_baseUrl);
}

bool LMApiCall::_GetHostList(std::vector<std::string> &hosts)
{
    const std::string url = LMSysConfig::GetInstance().GetHostUrls();
    // Cleared before any early return, so a failure leaves the list empty.
    hosts.clear();
    LM_LOG(LOG_INFO, "[LMApiCall::_GetHostList] url : %s", url.c_str());
    if (url.empty())
        return false;
    MAGA::CHttp http;
    http.SetTimeout(kRequestTimeoutSeconds);
    if (!http.Get(url)) {
        LM_LOG(LOG_ERROR, "[LMApiCall::_GetHostList] http get failed(%d) : %s", http.GetLastCode(), url.c_str());
        return false;
    }
    if (http.GetBodyLength() == 0) {
        LM_LOG(LOG_ERROR, "[LMApiCall::_GetHostList] http get body is empty : %s", url.c_str());
        return false;
    }
    const std::string body(http.GetBody(), http.GetBodyLength());
    Json::Value root;
    // A body that is not JSON becomes an empty value, so the IsArray check fails and the body is
    // logged.
    MAGA::CJsonObject object(ParseJson(body, root) ? root : Json::Value());
    if (!object.IsArray("data")) {
        LM_LOG(LOG_ERROR, "[LMApiCall::_GetHostList] parse json failedd(%s) : %s", url.c_str(),
               MAGA::AnsiToUtf8(body).c_str());
        return false;
    }
    MAGA::CJsonArray data = object.GetArray("data");
    for (int i = 0; i < data.Size(); ++i) {
        const Json::Value &entry = data.Value()[i];
        // Non-string and empty entries are dropped, so the list can be empty even when true is
        // returned.
        std::string host = entry.isString() ? entry.asString() : std::string();
        if (!host.empty())
            hosts.push_back(host);
    }
    return true;
}

std::string LMApiCall::_BuildUrl(bool useHost, const char *format, ...)
{
    char text[1024] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);  // cut to 1023 characters
    va_end(args);
    // Without a host only the formatted text is returned; GetAppLastest uses this to pass a bare
    // path that _CallGetApi later prefixes.
    if (!useHost)
        return text;
    MAGA::CAutoLock guard(&m_hostLock);
    std::string prefix;
    if (!m_hosts.empty()) {
        // The index only ever grows in _CallGetApi, so it wraps here. With 2 hosts and index 2,
        // host 0 is used and the index becomes 0. The lock keeps list and index consistent across
        // threads.
        if (m_hostIndex >= static_cast<int>(m_hosts.size()))
            m_hostIndex = 0;
        prefix = m_hosts[m_hostIndex];
    }
    return prefix + text;
}

std::string LMApiCall::_GetUserAgent()
{
    static const std::string userAgent = BuildUserAgent();  // built once, safely for threads
    return userAgent;
}

void LMApiCall::_AddIdentityHeaders(MAGA::CHttp &http)
{
    http.AddHeader("User-Agent", _GetUserAgent());
    http.AddHeader("j-x-appv", LMI_APP_VERSION);
    http.AddHeader("j-x-apiv", kApiVersion);
}

// Fetches "keyId:secret" from the current host with up to kTries GETs. Each must return 200 with a
// body containing "ok" in any case, and the J-X-Code header carries the code. The code is Base64
// of AES-ECB ciphertext under the settings' key, and the plaintext must split into exactly two
// parts at ':'. The pair is stored in shared memory and returned; the outputs change only on
// success. _DoCall calls this while holding m_signLock.
bool LMApiCall::_RefreshSignCode(std::string &signSecret, std::string &signKeyId)
{
    const std::string url = _BuildUrl(true, "%s", kSignCodePath);
    std::string signCode;
    for (int attempt = 0; attempt < kTries && signCode.empty(); ++attempt) {
        // A return inside the lambda ends only the current attempt; a non-empty signCode ends the
        // loop.
        [&] {
            MAGA::CHttp http;
            http.SetTimeout(kRequestTimeoutSeconds);
            _AddIdentityHeaders(http);
            if (!http.Get(url)) {
                LM_LOG(LOG_ERROR, "[LMApiCall::_RefreshSignCode] get failed : %d", http.GetLastCode());
                return;
            }
            if (http.GetResponseCode() != 200) {
                LM_LOG(LOG_ERROR, "[LMApiCall::_RefreshSignCode] response code : %d", static_cast<int>(http.GetResponseCode()));
                return;
            }
            if (http.GetBodyLength() == 0) {
                LM_LOG(LOG_ERROR, "[LMApiCall::_RefreshSignCode] server return data is empty");
                return;
            }
            const std::string body = MAGA::ToLowerStr(std::string(http.GetBody(), http.GetBodyLength()));
            if (body.find("ok") == std::string::npos) {
                LM_LOG(LOG_ERROR, "[LMApiCall::_RefreshSignCode] response data is not ok : %s", body.c_str());
                return;
            }
            const std::string headers = http.GetResponseHeaders();
            std::vector<std::string> lines = HeaderLines(headers);
            if (lines.empty()) {
                LM_LOG(LOG_ERROR, "[LMApiCall::_RefreshSignCode] head parse failed : %s", headers.c_str());
                return;
            }
            for (const std::string &line : lines) {
                std::vector<std::string> pieces;
                // The line must split into exactly two pieces at ':', so a header value that
                // itself contains ':' is not taken.
                if (SpliteStrByChar(pieces, false, line, ':') == 2 && _stricmp(pieces[0].c_str(), kSignCodeHeader) == 0) {
                    signCode = MAGA::TrimStr(pieces[1], " ");
                    return;
                }
            }
        }();
        // The wait follows every failed attempt, the last one included.
        if (signCode.empty())
            Sleep(m_signCodeRetryWait);
    }
    if (signCode.empty())
        return false;

    const std::string plain = MAGA::AesEcbDecrypt(LMSettings::SignCodeKey(), MAGA::Base64Decode(signCode));
    if (plain.empty()) {
        LM_LOG(LOG_ERROR, "[LMApiCall::_RefreshSignCode] decode sign code failed");
        return false;
    }
    std::vector<std::string> parts;
    if (SpliteStrByChar(parts, true, plain, ':') != 2) {
        LM_LOG(LOG_ERROR, "[LMApiCall::_RefreshSignCode] parse sign code failed");
        return false;
    }
    signKeyId = parts[0];
    signSecret = parts[1];
    LMShareMem::SetApiSignInfo(signSecret, signKeyId);
    return true;
}

// Pairs are sorted by name, then value. They are joined as "name:value" lines for headers or
// "name=value" with '&' for parameters, so {b:2, a:1} gives "a:1\nb:2" or "a=1&b=2".
std::string LMApiCall::_JoinSignHeaders(const std::map<std::string, std::string> &headers, bool headerForm)
{
    std::vector<std::pair<std::string, std::string>> pairs(headers.begin(), headers.end());
    std::sort(pairs.begin(), pairs.end());
    std::string joined;
    for (const auto &pair : pairs) {
        if (!joined.empty())
            joined += headerForm ? "\n" : "&";
        joined += pair.first + (headerForm ? ":" : "=") + pair.second;
    }
    return joined;
}

std::string LMApiCall::_StringToSign(const std::string &path, const std::string &signSecret,
                                     const std::string &signParams, const std::string &signedHeaders,
                                     const std::string &signBody)
{
    // Six newline-joined fields with the method fixed to GET. The secret itself is part of the
    // digested text, and _DoCall always passes an empty body.
    return "GET\n" + path + "\n" + signParams + "\n" + signedHeaders + "\n" + signSecret + "\n" + signBody;
}

std::string LMApiCall::_GetSignature(const std::string &path, const std::string &signSecret,
                                     const std::string &signKeyId, const std::string &signParams,
                                     const std::string &signedHeaders, const std::string &signBody)
{
    const std::string digest = MAGA::Md5Digest(_StringToSign(path, signSecret, signParams, signedHeaders, signBody));
    // HexDecode(HexEncode(x)) gives x back, so the signature is the key id followed directly by
    // the Base64 of the digest.
    return signKeyId + MAGA::Base64Encode(MAGA::HexDecode(MAGA::HexEncode(digest)));
}

// Returns an LMAPI_ code and fills reply with any body received, even on a non-200 status. A
// missing sign pair is refreshed once, with that method's own retries, under m_signLock. A 401
// zeroes the token's expiry time, and a 400 that names a stale sign code clears the stored pair so
// the next call fetches a new one.
int LMApiCall::_DoCall(std::string &reply, const std::string &url, const std::string &path, const std::string &signParams)
{
    reply.clear();
    LM_LOG(LOG_INFO, "[LMApiCall::_DoCall] url : %s", url.c_str());
    MAGA::CHttp http;
    http.SetTimeout(kRequestTimeoutSeconds);
    http.AddHeader("Content-Type", "application/x-www-form-urlencoded");
    _AddIdentityHeaders(http);

    std::string signSecret, signKeyId;
    {
        MAGA::CAutoLock guard(&m_signLock);
        LMShareMem::GetApiSignInfo(signSecret, signKeyId);
        if ((signSecret.empty() || signKeyId.empty()) && !_RefreshSignCode(signSecret, signKeyId))
            return LMAPI_NO_SIGN_CODE;
    }

    const std::string requestId = MAGA::CreateGuidString(true);
    // Milliseconds made from whole seconds, so the last three digits are always 000.
    const std::string timestamp = MAGA::FormatStr("%lld", static_cast<long long>(time(nullptr)) * 1000);
    // These must match headers actually sent: the first two come from _AddIdentityHeaders and the
    // other two are added below.
    const std::map<std::string, std::string> signedHeaders = {
        {"j-x-appv", LMI_APP_VERSION}, {"j-x-apiv", kApiVersion}, {"j-x-timestamp", timestamp}, {"j-x-request-id", requestId}};
    http.AddHeader("j-x-timestamp", timestamp);
    http.AddHeader("j-x-request-id", requestId);
    http.AddHeader("j-signature", _GetSignature(path, signSecret, signKeyId, signParams,
                                                _JoinSignHeaders(signedHeaders, true), ""));

    if (!http.Get(url)) {
        LM_LOG(LOG_ERROR, "[LMApiCall::_DoCall] get failed : %d", http.GetLastCode());
        return LMAPI_TRANSPORT_FAILED;
    }
    if (http.GetBodyLength())
        reply.append(http.GetBody(), http.GetBodyLength());
    const long status = http.GetResponseCode();
    if (status == 200)
        return LMAPI_OK;
    LM_LOG(LOG_INFO, "[LMApiCall::_DoCall] response code : %d", static_cast<int>(status));
    if (status == 401) {
        LMShareMem::SetTokenExpireTime(0);
        return LMAPI_UNAUTHORIZED;
    }
    if (status == 400 && _CheckSignCodeErrByHead(http.GetResponseHeaders())) {
        MAGA::CAutoLock guard(&m_signLock);
        // Cleared under the same lock as the read, so another call either sees the old pair or
        // refreshes it.
        LMShareMem::SetApiSignInfo("", "");
        return LMAPI_SIGN_CODE_INVALID;
    }
    return LMAPI_HTTP_FAILED;
}

// A 400 means a stale sign code when the first Bad-Request-Code header, trimmed, equals
// kInvalidSignCode, or when the headers give no lines at all. A 400 without that header is an
// ordinary failure.
bool LMApiCall::_CheckSignCodeErrByHead(const std::string &headers)
{
    std::vector<std::string> lines = HeaderLines(headers);
    if (lines.empty())
        return true;
    for (const std::string &line : lines) {
        std::vector<std::string> pieces;
        if (SpliteStrByChar(pieces, true, line, ':') == 2 && _stricmp(pieces[0].c_str(), kBadRequestHeader) == 0) {
            LM_LOG(LOG_ERROR, "[LMApiCall::_CheckSignCodeErrByHead] request head bad request : %s", pieces[1].c_str());
            return MAGA::TrimStr(pieces[1], " ") == kInvalidSignCode;
        }
    }
    return false;
}

int LMApiCall::_CallGetApi(std::string &reply, const std::string &path, const std::string &signParams)
{
    int result = LMAPI_OK;
    // Makes one pass per host, with the count re-read under the lock. A failed pass advances
    // m_hostIndex, so the next pass and later calls use the next host. With 2 hosts, a transport
    // failure on host 0 moves to host 1; if host 1 succeeds, the index stays 1 for later calls.
    // The result is the last attempt's.
    for (size_t pass = 0;; ++pass) {
        {
            MAGA::CAutoLock guard(&m_hostLock);
            if (pass >= m_hosts.size())
                break;
        }
        const std::string url = _BuildUrl(true, "%s", path.c_str());
        for (int attempt = 0; attempt < kTries; ++attempt) {
            reply.clear();
            result = _DoCall(reply, url, path, signParams);
            // Only token and sign-code rejections are retried on the same host; any other failure
            // moves on at once.
            if (result != LMAPI_UNAUTHORIZED && result != LMAPI_SIGN_CODE_INVALID)
                break;
            Sleep(m_retryWait);  // the failed call has cleared the stale token or sign code
        }
        if (result == LMAPI_OK)
            return LMAPI_OK;
        MAGA::CAutoLock guard(&m_hostLock);
        ++m_hostIndex;
    }
    return result;
}

int LMApiCall::_CallGetApi2(Json::Value *data, const std::string &path, const std::string &signParams)
{
    std::string reply;
    int result = _CallGetApi(reply, path, signParams);
    if (result != LMAPI_OK)
        return result;
    Json::Value root;
    MAGA::CJsonObject envelope(ParseJson(reply, root) ? root : Json::Value());
    // Converted only for the log lines below.
    const std::string quoted = MAGA::Utf8ToAnsi(reply);
    if (!envelope.HasKey("code")) {
        LM_LOG(LOG_ERROR, "[LMApiCall::_CallGetApi2] response parse to json failed : %s", quoted.c_str());
        return LMAPI_BAD_ENVELOPE;
    }
    const Json::Value &code = envelope.Value()["code"];
    // Only an integral 0 means success; a code sent as "0" or 0.0 counts as a server failure.
    if (!code.isIntegral() || code.asLargestInt() != 0) {
        LM_LOG(LOG_ERROR, "[LMApiCall::_CallGetApi2] server return failed : %s", quoted.c_str());
        return LMAPI_SERVER_FAILED;
    }
    // With no data pointer only the code is checked, and a missing data member is accepted.
    if (!data)
        return LMAPI_OK;
    if (!envelope.HasKey("data")) {
        LM_LOG(LOG_ERROR, "[LMApiCall::_CallGetApi2] can not find data : %s", quoted.c_str());
        return LMAPI_BAD_ENVELOPE;
    }
    *data = envelope.Value()["data"];
    return LMAPI_OK;
}

namespace {

// The platform word of the version query: "xp" on Windows XP, else "pc".
const char *PlatformWord()
{
    // Versions from 5.1 up to but not including 6.0 all count as "xp", 5.2 included.
    const bool xp = MAGA::IsWindowsVersionOrGreater(5, 1, 0) && !MAGA::IsWindowsVersionOrGreater(6, 0, 0);
    return xp ? "xp" : "pc";
}

}  // namespace

// The query's first line comes before whatever setting up the client logs.
bool LMApiCall::GetAppLastest(LMAppVersionInfo &info)
{
    LM_LOG(LOG_INFO, "[LMApiCall::GetAppLastest] sys : %s", PlatformWord());
    // Runs on the single instance, so the first version query also triggers the host-list fetch.
    return GetInstance()._GetAppLastest(info);
}

bool LMApiCall::_GetAppLastest(LMAppVersionInfo &info)
{
    // The same word picks the query path and replaces the package URL's last segment below.
    const char *platform = PlatformWord();

    Json::Value data;
    if (_CallGetApi2(&data, _BuildUrl(false, "/api/cc/app/latest/client/%s", platform), "") != LMAPI_OK)
        return false;
    if (!ReadVersionFields(data, info)) {
        LM_LOG(LOG_ERROR, "[LMApiCall::GetAppLastest] response data parse failed : %s",
               MAGA::Utf8ToAnsi(data.toStyledString()).c_str());
        return false;
    }

    // The package becomes a program running as administrator: it never travels in the clear.
    if (!MAGA::IsHttpsUrl(info.url)) {
        LM_LOG(LOG_ERROR, "[LMApiCall::GetAppLastest] package url is not https, refused : %s", info.url.c_str());
        return false;
    }
    size_t slash = info.url.rfind('/');
    if (info.url.empty() || slash == std::string::npos) {
        LM_LOG(LOG_ERROR, "[LMApiCall::GetAppLastest] update url parse failed : %s", info.url.c_str());
        return false;
    }
    // The part after the last '/' is replaced by the platform word, so ".../pkg/setup.exe" with
    // "pc" becomes ".../pkg/pc".
    info.url = info.url.substr(0, slash) + "/" + platform;
    LM_LOG(LOG_INFO, "[LMApiCall::GetAppLastest] url : %s", info.url.c_str());
    return true;
}
