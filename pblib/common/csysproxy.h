// The proxy Windows has for the current user, as Internet Options sets it: a proxy server with
// its bypass list, automatic detection (WPAD) or a PAC script, each asked of WinHTTP the way
// browsers on the same machine ask. Schools that allow the web only through their proxy need it.
#pragma once

#include <string>

namespace MAGA {

// The proxy to reach url through, as "http://host:port", or "" to connect directly. Decided once
// per scheme, host and port for the process and logged then; an automatic detection or a PAC
// script that does not answer within a few seconds counts as no answer.
std::string SystemProxyFor(const std::string &url);

// The proxy for scheme in an Internet Options proxy list ("host:port" for every scheme, or
// "http=host:port;https=host:port"), as "http://host:port"; "" when the list has none for it.
std::string ProxyForScheme(const std::wstring &proxyList, const std::string &scheme);

// Whether host goes direct by an Internet Options bypass list: entries split by ";", "*"
// wildcards, without regard to case; "<local>" stands for every name without a dot.
bool BypassesProxy(const std::wstring &bypassList, const std::string &host);

}  // namespace MAGA
