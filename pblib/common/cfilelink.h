// One Windows shortcut (.lnk) made through the shell's COM shell-link object. A created link is
// saved again when the object goes away, and COM is balanced.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <shobjidl.h>

#include <string>

namespace MAGA {

class CFileLink {
public:
    CFileLink();  // initialises COM for this thread
    virtual ~CFileLink();

    bool Create(const std::wstring &linkPath);
    // The target as given; working folder: the target's folder with forward slashes.
    bool SetTarget(const std::wstring &target);
    bool Save();

private:
    CFileLink(const CFileLink &) = delete;
    CFileLink &operator=(const CFileLink &) = delete;

    void _Release();

    IShellLinkW *m_link;
    IPersistFile *m_persist;
    wchar_t m_path[MAX_PATH];
    HRESULT m_comResult;
    bool m_save;
};

}  // namespace MAGA
