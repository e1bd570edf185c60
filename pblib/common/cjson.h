// Typed access to jsoncpp values with one failure rule: reading a member that is missing, or an
// index out of range, throws std::invalid_argument instead of yielding a default.
#pragma once

#include <json/value.h>

#include <string>

namespace MAGA {

class CJsonArray;

class CJsonObject {
public:
    CJsonObject() = default;
    explicit CJsonObject(const Json::Value &value) : m_value(value) {}

    bool HasKey(const std::string &key) const;
    bool IsInt(const std::string &key) const;
    bool IsArray(const std::string &key) const;
    int GetInt(const std::string &key) const;
    std::string GetString(const std::string &key) const;
    CJsonObject GetObject(const std::string &key) const;
    CJsonArray GetArray(const std::string &key) const;
    std::string ToStyledString() const { return m_value.toStyledString(); }
    const Json::Value &Value() const { return m_value; }

private:
    const Json::Value &_Member(const std::string &key) const;
    Json::Value m_value;
};

class CJsonArray {
public:
    CJsonArray() = default;
    explicit CJsonArray(const Json::Value &value) : m_value(value) {}

    int Size() const { return static_cast<int>(m_value.size()); }
    std::string GetString(int index) const;
    const Json::Value &Value() const { return m_value; }

private:
    Json::Value m_value;
};

}  // namespace MAGA
