// One typed record in a named, pagefile-backed shared memory mapping.
#pragma once

#include <windows.h>
#include <wchar.h>

#include "pblib/common/csecurity.h"

namespace MAGA {

template <class Record>
class CShareMem {
public:
    // The mapping is twice the record, leaving room for fields added later.
    static const DWORD kMappingSize = 2 * sizeof(Record);

    explicit CShareMem(const wchar_t *name) : m_mapping(nullptr), m_view(nullptr), m_name()
    {
        wcsncpy_s(m_name, 1023, name ? name : L"", _TRUNCATE);
        Create(m_name);
    }

    // Closes the mapping handle only: the view stays valid until the process ends.
    virtual ~CShareMem()
    {
        if (m_mapping)
            CloseHandle(m_mapping);
    }

    bool Create(const wchar_t *name)
    {
        if (m_mapping) {
            CloseHandle(m_mapping);
            m_mapping = nullptr;
        }
        // Open first: creating an existing mapping would ask for rights (WRITE_DAC) that the
        // mapping grants to administrators only.
        m_mapping = OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name);
        if (!m_mapping) {
            CSharedObjectSecurity security;
            m_mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, security.Attributes(),
                                           PAGE_READWRITE, 0, kMappingSize, name);
        }
        if (!m_mapping)
            return false;
        m_view = static_cast<Record *>(MapViewOfFile(m_mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
        return m_view != nullptr;
    }

    bool Open() { return m_view ? true : Create(m_name); }
    bool IsValid() const { return m_view != nullptr; }
    Record *GetData() const { return m_view; }

private:
    CShareMem(const CShareMem &) = delete;
    CShareMem &operator=(const CShareMem &) = delete;

    HANDLE m_mapping;
    Record *m_view;
    wchar_t m_name[1024];
};

}  // namespace MAGA
