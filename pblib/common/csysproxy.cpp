#include "pblib/common/csysproxy.h"

#include <windows.h>
#include <winhttp.h>
#include <shlwapi.h>

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"

namespace MAGA {

namespace {

// WPAD look-ups and PAC downloads on a network without them must not hold up the installer.
const DWORD kAutoProxyWait = 5000;

std::string Narrow(const std::wstring &text) { return WideToMultiByte(text, CP_UTF8); }

std::vector<std::wstring> SplitList(const std::wstring &list)
{
    std::vector<std::wstring> entries;
    std::wstring entry;
    // The appended ";" flushes the last entry; spaces, tabs and line breaks also separate entries,
    // and empty entries are dropped, so "a:80; ;b" gives "a:80" and "b".
    for (wchar_t c : list + L";") {
        if (c == L';' || c == L' ' || c == L'\t' || c == L'\r' || c == L'\n') {
            if (!entry.empty())
                entries.push_back(entry);
            entry.clear();
        } else {
            entry += c;
        }
    }
    return entries;
}

std::wstring WithoutScheme(const std::wstring &entry)
{
    const size_t separator = entry.find(L"://");
    return separator == std::wstring::npos ? entry : entry.substr(separator + 3);
}

// "host[:port]" of a proxy entry as libcurl takes it; a proxy without a port listens on 80.
std::string AsProxyUrl(const std::wstring &entry)
{
    std::wstring hostPort = WithoutScheme(entry);
    while (!hostPort.empty() && hostPort.back() == L'/')
        hostPort.pop_back();
    if (hostPort.empty())
        return std::string();
    const size_t colon = hostPort.rfind(L':');
    // A colon with a "]" after it lies inside a bracketed IPv6 address, so "[::1]" gets ":80"
    // added while "[::1]:8080" keeps its port.
    const bool hasPort = colon != std::wstring::npos && hostPort.find(L']', colon) == std::wstring::npos;
    return "http://" + Narrow(hostPort) + (hasPort ? "" : ":80");
}

struct UrlParts {
    std::string scheme, host, port;
};

UrlParts SplitUrl(const std::string &url)
{
    UrlParts parts;
    const size_t separator = url.find("://");
    // A URL without "://" yields an empty scheme, host and port, which SystemProxyFor still turns
    // into a key.
    if (separator == std::string::npos)
        return parts;
    parts.scheme = url.substr(0, separator);
    for (char &c : parts.scheme)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::string authority = url.substr(separator + 3, url.find_first_of("/?#", separator + 3) - separator - 3);
    authority = authority.substr(authority.rfind('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
    const size_t bracket = authority.find(']');
    const size_t colon = authority.find(':', bracket == std::string::npos ? 0 : bracket);
    parts.host = authority.substr(0, colon);
    parts.port = colon == std::string::npos ? (parts.scheme == "https" ? "443" : "80") : authority.substr(colon + 1);
    return parts;
}

// What Internet Options say, read once: the settings do not change under a running installer.
struct IeProxyConfig {
    bool autoDetect = false;
    std::wstring pacUrl, proxy, bypass;
};

IeProxyConfig ReadIeProxyConfig()
{
    IeProxyConfig config;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie = {};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&ie)) {
        LM_LOG(LOG_WARN, "[SystemProxy] Internet Options unreadable, connecting directly : %d",
               static_cast<int>(GetLastError()));
        return config;
    }
    config.autoDetect = ie.fAutoDetect != FALSE;
    for (auto field : {std::make_pair(ie.lpszAutoConfigUrl, &config.pacUrl), std::make_pair(ie.lpszProxy, &config.proxy),
                       std::make_pair(ie.lpszProxyBypass, &config.bypass)}) {
        if (field.first) {
            *field.second = field.first;
            GlobalFree(field.first);
        }
    }
    return config;
}

// The answer of WinHTTP's automatic proxy search for one URL, shared with the thread that
// asks: the thread may outlive a caller that stopped waiting.
struct AutoProxyAnswer {
    bool answered = false;
    bool direct = false;
    std::wstring proxy, bypass;
};

std::shared_ptr<AutoProxyAnswer> AskAutoProxy(const std::wstring &url, const IeProxyConfig &config)
{
    auto answer = std::make_shared<AutoProxyAnswer>();
    // The session itself uses no proxy, so the PAC download or WPAD look-up goes direct.
    HINTERNET session = WinHttpOpen(L"LMInstaller", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session)
        return answer;
    WinHttpSetTimeouts(session, kAutoProxyWait, kAutoProxyWait, kAutoProxyWait, kAutoProxyWait);
    WINHTTP_AUTOPROXY_OPTIONS options = {};
    options.fAutoLogonIfChallenged = TRUE;
    // A PAC URL wins when both it and automatic detection are set.
    if (!config.pacUrl.empty()) {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = config.pacUrl.c_str();
    } else {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    WINHTTP_PROXY_INFO info = {};
    if (WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) {
        answer->answered = true;
        // Anything other than a named proxy with a proxy string means connecting directly.
        answer->direct = info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || !info.lpszProxy;
        if (info.lpszProxy)
            answer->proxy = info.lpszProxy;
        if (info.lpszProxyBypass)
            answer->bypass = info.lpszProxyBypass;
    } else {
        LM_LOG(LOG_WARN, "[SystemProxy] %s gave no proxy : %d", config.pacUrl.empty() ? "automatic detection" : "PAC script",
               static_cast<int>(GetLastError()));
    }
    GlobalFree(info.lpszProxy);
    GlobalFree(info.lpszProxyBypass);
    WinHttpCloseHandle(session);
    return answer;
}

// The automatic search, waited for at most kAutoProxyWait.
std::shared_ptr<AutoProxyAnswer> AutoProxyWithin(const std::wstring &url, const IeProxyConfig &config)
{
    // The result slot and the event are shared with the detached thread, which copies url and
    // config. Everything it touches therefore outlives this call when the wait gives up.
    auto result = std::make_shared<std::shared_ptr<AutoProxyAnswer>>();
    auto done = std::shared_ptr<void>(CreateEventW(nullptr, TRUE, FALSE, nullptr), CloseHandle);
    if (!done.get())
        return std::make_shared<AutoProxyAnswer>();
    std::thread([url, config, result, done] {
        *result = AskAutoProxy(url, config);
        SetEvent(done.get());
    }).detach();
    // The wait allows one second more than the 5000 ms set on the session. A timeout here, like a
    // failed event above, yields an answer whose answered flag is false.
    if (WaitForSingleObject(done.get(), kAutoProxyWait + 1000) != WAIT_OBJECT_0) {
        LM_LOG(LOG_WARN, "[SystemProxy] %s did not answer in time", config.pacUrl.empty() ? "automatic detection" : "PAC script");
        return std::make_shared<AutoProxyAnswer>();
    }
    return *result;
}

std::string DecideProxy(const std::string &url, const UrlParts &parts)
{
    // The static is initialised on the first call, which SystemProxyFor makes under its lock, so
    // Internet Options are read once.
    static const IeProxyConfig config = ReadIeProxyConfig();
    static bool autoProxyFailed = false;  // once per process: a WPAD miss is not worth asking again
    if ((config.autoDetect || !config.pacUrl.empty()) && !autoProxyFailed) {
        std::shared_ptr<AutoProxyAnswer> answer = AutoProxyWithin(MultiByteToWide(url, CP_UTF8), config);
        // An answered search decides alone: the fixed Internet Options proxy is not consulted, and
        // only the first entry of the answer's list is used.
        if (answer->answered) {
            if (answer->direct || BypassesProxy(answer->bypass, parts.host))
                return std::string();
            const std::vector<std::wstring> proxies = SplitList(answer->proxy);
            return proxies.empty() ? std::string() : AsProxyUrl(proxies.front());
        }
        // Without an answer, the fixed settings decide this time and every later time.
        autoProxyFailed = true;
    }
    if (config.proxy.empty() || BypassesProxy(config.bypass, parts.host))
        return std::string();
    return ProxyForScheme(config.proxy, parts.scheme);
}

}  // namespace

std::string ProxyForScheme(const std::wstring &proxyList, const std::string &scheme)
{
    std::wstring forAll;
    const std::wstring wanted = MultiByteToWide(scheme, CP_UTF8) + L"=";
    for (const std::wstring &entry : SplitList(proxyList)) {
        const size_t equals = entry.find(L'=');
        if (equals == std::wstring::npos) {
            if (forAll.empty())
                forAll = entry;
        } else if (_wcsnicmp(entry.c_str(), wanted.c_str(), wanted.size()) == 0) {
            return AsProxyUrl(entry.substr(equals + 1));
        }
    }
    return forAll.empty() ? std::string() : AsProxyUrl(forAll);
}

bool BypassesProxy(const std::wstring &bypassList, const std::string &host)
{
    const std::wstring name = MultiByteToWide(host, CP_UTF8);
    for (const std::wstring &entry : SplitList(bypassList)) {
        if (_wcsicmp(entry.c_str(), L"<local>") == 0) {
            // "<local>" matches only names with neither a dot nor a colon, so dotted IP addresses
            // and IPv6 literals are left out.
            if (name.find(L'.') == std::wstring::npos && name.find(L':') == std::wstring::npos)
                return true;
        } else if (PathMatchSpecW(name.c_str(), WithoutScheme(entry).c_str())) {
            return true;
        }
    }
    return false;
}

std::string SystemProxyFor(const std::string &url)
{
    static std::mutex lock;
    static std::map<std::string, std::string> decided;
    const UrlParts parts = SplitUrl(url);
    // Different paths on the same server share one decision; "" for direct is cached as well.
    const std::string key = parts.scheme + "://" + parts.host + ":" + parts.port;
    // The lock stays held through DecideProxy, so concurrent callers wait for the first decision
    // instead of each starting a search, and DecideProxy's statics are used by one thread at a
    // time.
    std::lock_guard<std::mutex> hold(lock);
    auto known = decided.find(key);
    if (known != decided.end())
        return known->second;
    const std::string proxy = DecideProxy(url, parts);
    LM_LOG(LOG_INFO, "[SystemProxy] %s : %s", key.c_str(), proxy.empty() ? "direct" : proxy.c_str());
    decided[key] = proxy;
    return proxy;
}

}  // namespace MAGA
