// Certificate checks shared by every HTTPS transfer of the process.
#pragma once

#include <curl/curl.h>

#include <string>

namespace MAGA {

// A PEM bundle trusted in addition to the Windows root store; set once at start-up (the
// LUMORA_CA_FILE setting) before any transfer. Empty: the Windows root store alone.
void SetTrustedCaFile(const std::string &path);

// Peer and host name verified always, against the Windows root store and the extra bundle.
void ApplyTlsVerification(CURL *handle);

}  // namespace MAGA
