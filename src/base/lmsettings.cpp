#include "src/base/lmsettings.h"

#include <windows.h>

#include "lmbuildsettings.h"
#include "pblib/common/cstrutil.h"

namespace LMSettings {

const wchar_t kPolicyKey[] = L"SOFTWARE\\Policies\\Lumora\\Installer";

namespace {

// A text value of the policy key, or fallback when it is missing, empty or not text. Group
// Policy writes the native view, so a 32-bit installer reads that view too.
std::string FromPolicy(const wchar_t *name, const char *fallback)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPolicyKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return fallback;
    wchar_t value[2048] = {};
    DWORD type = 0, size = sizeof value - sizeof(wchar_t);
    LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ || !value[0])
        return fallback;
    return MAGA::WideToMultiByte(value, CP_ACP);
}

}  // namespace

std::string ApiBaseUrl()
{
    std::string url = FromPolicy(L"ApiUrl", LMI_DEFAULT_API_URL);
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

std::string SignCodeKey() { return FromPolicy(L"SignCodeKey", LMI_DEFAULT_SIGN_CODE_KEY); }

std::string CaFile() { return FromPolicy(L"CaFile", ""); }

}  // namespace LMSettings
