// The product's store of system settings: named texts with built-in defaults. The installer
// loads no configuration into it, so its getters answer with the defaults.
#pragma once

#include <map>
#include <string>

class LMSysConfig {
public:
    static LMSysConfig &GetInstance();

    // The client's programs load their configuration here; the installer loads none.
    void Load(const std::map<std::string, std::string> &values);

    std::string GetIcUrl() const;     // the server base URL
    std::string GetHostUrls() const;  // the URL of the server host list, or empty

private:
    LMSysConfig() : m_loaded(0) {}
    LMSysConfig(const LMSysConfig &) = delete;
    LMSysConfig &operator=(const LMSysConfig &) = delete;

    std::string _Value(const char *key) const;

    int m_loaded;
    std::map<std::string, std::string> m_values;
};
