// What every libcurl transfer of the process shares: the certificate checks and one cache of
// open connections, so that a size query and its download, or a list and its cabinets, go
// over one TLS connection instead of a handshake each.
#pragma once

#include <curl/curl.h>

#include <string>

namespace MAGA {

// A PEM bundle trusted in addition to the Windows root store; set once at start-up (the
// CaFile setting) before the first transfer, which reads both. Empty: the Windows root store alone.
void SetTrustedCaFile(const std::string &path);

// Peer and host name verified always, against the Windows root store and the extra bundle;
// https only, for the first request and for every redirect, and at most kMaxRedirects of them;
// connections, TLS sessions and name look-ups shared with the process's other transfers; the
// proxy Windows has for url (a tunnel through it), or a direct connection, never one that the
// environment names.
void ApplyTransferDefaults(CURL *handle, const std::string &url);

// After a failed transfer: logs under who when a proxy refused to open the tunnel.
void LogProxyRefusal(CURL *handle, const char *who);

const long kMaxRedirects = 5;

// Whether url names an https resource (scheme compared without regard to case, a host given).
bool IsHttpsUrl(const std::string &url);

}  // namespace MAGA
