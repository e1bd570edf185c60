/*
 * Every Get goes through _Member, which checks HasKey first, so a missing key or a value that is
 * not an object throws instead of yielding jsoncpp's null. The Is tests return false in those same
 * cases.
 */
#include "pblib/common/cjson.h"

#include <stdexcept>

namespace MAGA {

bool CJsonObject::HasKey(const std::string &key) const
{
    return m_value.isObject() && m_value.isMember(key);
}

const Json::Value &CJsonObject::_Member(const std::string &key) const
{
    if (!HasKey(key))
        throw std::invalid_argument("key not exist");
    // m_value is const here, so operator[] only reads and never adds the member.
    return m_value[key];
}

bool CJsonObject::IsInt(const std::string &key) const { return HasKey(key) && m_value[key].isInt(); }
bool CJsonObject::IsArray(const std::string &key) const { return HasKey(key) && m_value[key].isArray(); }
int CJsonObject::GetInt(const std::string &key) const { return _Member(key).asInt(); }
std::string CJsonObject::GetString(const std::string &key) const { return _Member(key).asString(); }
CJsonObject CJsonObject::GetObject(const std::string &key) const { return CJsonObject(_Member(key)); }
CJsonArray CJsonObject::GetArray(const std::string &key) const { return CJsonArray(_Member(key)); }

std::string CJsonArray::GetString(int index) const
{
    // A negative index is rejected before the cast, which would turn it into a huge unsigned
    // index.
    if (index < 0 || !m_value.isValidIndex(static_cast<Json::ArrayIndex>(index)))
        throw std::invalid_argument("beyond the index");
    return m_value[static_cast<Json::ArrayIndex>(index)].asString();
}

}  // namespace MAGA
