#include "src/base/lmsettings.h"

#include <windows.h>

#include "lmbuildsettings.h"

namespace LMSettings {

namespace {

std::string FromEnvironment(const char *name, const char *fallback)
{
    char value[2048];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    if (length == 0 || length >= sizeof value)
        return fallback;
    return std::string(value, length);
}

}  // namespace

std::string ApiBaseUrl()
{
    std::string url = FromEnvironment("LUMORA_API_URL", LMI_DEFAULT_API_URL);
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

std::string SignCodeKey() { return FromEnvironment("LUMORA_SIGN_CODE_KEY", LMI_DEFAULT_SIGN_CODE_KEY); }

std::string CaFile() { return FromEnvironment("LUMORA_CA_FILE", ""); }

}  // namespace LMSettings
