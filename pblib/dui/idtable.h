// The named control identifiers: controls get their numeric id from their name at load time.
#pragma once

#include <string>
#include <vector>

namespace DUI {

struct NamedId {
    const wchar_t *name;
    int id;
};

class NamedIdTable {
public:
    // Replaces the table with a sorted copy of the entries (they may come in any order).
    void Install(const NamedId *entries, size_t count);
    // The id of a name (exact match), or 0 when the table does not list it.
    int Find(const std::wstring &name) const;
    size_t Size() const { return m_entries.size(); }

private:
    struct Entry {
        std::wstring name;
        int id;
    };
    std::vector<Entry> m_entries;  // sorted by name
};

}  // namespace DUI
