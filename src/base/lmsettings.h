// Settings with built-in defaults (see the README); staging machines and tests override them
// through environment variables.
#pragma once

#include <string>

namespace LMSettings {

std::string ApiBaseUrl();   // LUMORA_API_URL, no trailing "/"
std::string SignCodeKey();  // LUMORA_SIGN_CODE_KEY, 16 characters
std::string CaFile();       // LUMORA_CA_FILE, a PEM bundle trusted beside the Windows root store

}  // namespace LMSettings
