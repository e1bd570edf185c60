/*
 * Holds a key-to-text map that Load fills; until then every lookup is empty. GetIcUrl falls back,
 * with a warning, to the policy API URL.
 */
#include "src/base/lmsysconfig.h"

#include "pblib/common/clog.h"
#include "src/base/lmsettings.h"

LMSysConfig &LMSysConfig::GetInstance()
{
    static LMSysConfig instance;
    return instance;
}

void LMSysConfig::Load(const std::map<std::string, std::string> &values)
{
    // The whole map is replaced; keys from an earlier Load are dropped.
    m_values = values;
    m_loaded = 1;
}

std::string LMSysConfig::_Value(const char *key) const
{
    if (!m_loaded)
        return std::string();
    auto found = m_values.find(key);
    return found == m_values.end() ? std::string() : found->second;
}

std::string LMSysConfig::GetIcUrl() const
{
    std::string url = _Value("ic_url");
    if (!url.empty())
        return url;
    LM_LOG(LOG_WARN, "[LMSysConfig::GetIcUrl] get ic url failed");
    return LMSettings::ApiBaseUrl();
}

std::string LMSysConfig::GetHostUrls() const { return _Value("host_urls"); }
