/*
 * Wraps the shell's COM shell-link object. Create makes a fresh IShellLinkW with its IPersistFile
 * and remembers the .lnk path, SetTarget fills in the target, and Save writes the link to that
 * path. Once Create succeeds, the destructor saves once more, releases both interfaces and then
 * balances the constructor's CoInitialize.
 */
#include "pblib/common/cfilelink.h"

#include <shlguid.h>

#include "pblib/common/cfileutil.h"

namespace MAGA {

CFileLink::CFileLink() : m_link(nullptr), m_persist(nullptr), m_path(), m_save(false)
{
    // Kept so that the destructor calls CoUninitialize only when this call succeeded; S_FALSE also
    // counts as success.
    m_comResult = CoInitialize(nullptr);
}

CFileLink::~CFileLink()
{
    if (m_save)
        Save();
    _Release();
    if (SUCCEEDED(m_comResult))
        CoUninitialize();
}

void CFileLink::_Release()
{
    if (m_persist) {
        m_persist->Release();
        m_persist = nullptr;
    }
    if (m_link) {
        m_link->Release();
        m_link = nullptr;
    }
    m_save = false;
}

bool CFileLink::Create(const std::wstring &linkPath)
{
    if (linkPath.empty() || linkPath.size() >= MAX_PATH)
        return false;
    _Release();
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void **>(&m_link))))
        return false;
    if (FAILED(m_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&m_persist))))
        return false;
    m_save = true;
    // The length check above keeps the text and its terminator within the MAX_PATH characters of
    // m_path.
    wcscpy(m_path, linkPath.c_str());
    return true;
}

bool CFileLink::SetTarget(const std::wstring &target)
{
    if (!m_link || target.empty())
        return false;
    m_link->SetPath(target.c_str());
    m_link->SetShowCmd(SW_SHOWNORMAL);
    m_link->SetWorkingDirectory(GetParentFolder(target).c_str());
    return true;
}

bool CFileLink::Save()
{
    return m_persist && SUCCEEDED(m_persist->Save(m_path, TRUE));
}

}  // namespace MAGA
