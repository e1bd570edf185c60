#include "src/base/lmsettings.h"

#include <windows.h>

#include "lmbuildsettings.h"
#include "pblib/common/cregutil.h"
#include "pblib/common/cstrutil.h"

namespace LMSettings {

const wchar_t kPolicyKey[] = L"SOFTWARE\\Policies\\Lumora\\Installer";

namespace {

// A text value of the policy key, or fallback when it is missing, empty or not text. Group
// Policy writes the native view, so a 32-bit installer reads that view too.
std::string FromPolicy(const wchar_t *name, const char *fallback)
{
    const std::wstring value = MAGA::GetRegStringW(kPolicyKey, name, true);
    return value.empty() ? fallback : MAGA::WideToMultiByte(value, CP_ACP);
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
