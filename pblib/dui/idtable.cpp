/*
 * Keeps name-to-id pairs sorted by name so Find can binary-search them; before Install, or for an
 * unlisted name, Find returns 0.
 */
#include "pblib/dui/idtable.h"

#include <algorithm>

namespace DUI {

void NamedIdTable::Install(const NamedId *entries, size_t count)
{
    m_entries.clear();
    for (size_t i = 0; i < count; ++i)
        m_entries.push_back({entries[i].name, entries[i].id});
    std::sort(m_entries.begin(), m_entries.end(),
              [](const Entry &a, const Entry &b) { return a.name < b.name; });
}

int NamedIdTable::Find(const std::wstring &name) const
{
    // The first entry not below name counts as a match only if it is equal.
    auto found = std::lower_bound(m_entries.begin(), m_entries.end(), name,
                                  [](const Entry &e, const std::wstring &n) { return e.name < n; });
    return found != m_entries.end() && found->name == name ? found->id : 0;
}

}  // namespace DUI
