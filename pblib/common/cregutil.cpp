/*
 * Writes, reads and deletes single registry values. Each public call opens or creates its key,
 * does one operation and closes the key before returning. CreateKey and WithKey pass the status
 * out through the thread's last-error code, so a caller that gets false can ask GetLastError why.
 */
#include "pblib/common/cregutil.h"

namespace MAGA {

namespace {

// KEY_WOW64_32KEY or KEY_WOW64_64KEY picks the registry view whatever the process's own bitness.
REGSAM ViewFlag(bool view64) { return view64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }

// Runs write on the opened key; the key's status travels through the last-error code.
template <class Write>
bool WithKey(HKEY key, bool flush, Write write)
{
    // The flush runs only after a successful write, and the key is closed on every path; the last
    // error is set after RegCloseKey, so the reported status is the write's or the flush's, not
    // the close's.
    LONG status = write(key);
    if (status == ERROR_SUCCESS && flush)
        status = RegFlushKey(key);
    RegCloseKey(key);
    SetLastError(status);
    return status == ERROR_SUCCESS;
}

bool CreateKey(HKEY root, const std::wstring &subKey, bool view64, HKEY *key)
{
    // Opens the key when it exists and creates it otherwise, asking for write access only.
    LONG status = RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_WRITE | ViewFlag(view64), nullptr, key, nullptr);
    SetLastError(status);
    return status == ERROR_SUCCESS;
}

bool SetStringW(HKEY root, const std::wstring &subKey, const std::wstring &valueName, const std::wstring &text,
                bool view64, bool flush)
{
    HKEY key;
    if (!CreateKey(root, subKey, view64, &key))
        return false;
    return WithKey(key, flush, [&](HKEY k) {
        // The byte count includes the terminating zero: L"ab" is stored as 3 characters, 6 bytes.
        return RegSetValueExW(k, valueName.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE *>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    });
}

}  // namespace

bool SetRegDword(const std::wstring &subKey, const std::wstring &valueName, DWORD number, bool view64, bool flush)
{
    HKEY key;
    if (!CreateKey(HKEY_LOCAL_MACHINE, subKey, view64, &key))
        return false;
    return WithKey(key, flush, [&](HKEY k) {
        return RegSetValueExW(k, valueName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number),
                              sizeof number);
    });
}

bool SetClassesRegString(const std::wstring &subKey, const std::wstring &valueName,
                         const std::wstring &text, bool view64, bool flush)
{
    return SetStringW(HKEY_CLASSES_ROOT, subKey, valueName, text, view64, flush);
}

bool SetRegStringW(const std::wstring &subKey, const std::wstring &valueName, const std::wstring &text,
                   bool view64, bool flush)
{
    return SetStringW(HKEY_LOCAL_MACHINE, subKey, valueName, text, view64, flush);
}

std::wstring GetRegStringW(const std::wstring &subKey, const std::wstring &valueName, bool view64)
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_QUERY_VALUE | ViewFlag(view64), &key) !=
        ERROR_SUCCESS)
        return std::wstring();
    wchar_t text[2048] = {};
    // One character less than the buffer is offered, so the zero-filled last character terminates
    // the text even when the stored value has no terminator. A longer value fails the query and
    // yields "".
    DWORD type = 0, size = sizeof text - sizeof(wchar_t);
    LONG status = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(text), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_SZ ? text : L"";
}

bool DeleteRegValueW(const std::wstring &subKey, const std::wstring &valueName, bool view64, bool flush)
{
    HKEY key;
    LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_SET_VALUE | ViewFlag(view64), &key);
    // A missing key already means the value is gone.
    if (status == ERROR_FILE_NOT_FOUND)
        return true;
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return false;
    }
    return WithKey(key, flush, [&](HKEY k) {
        LONG deleted = RegDeleteValueW(k, valueName.c_str());
        // A missing value counts as deleted, so deleting twice succeeds.
        return deleted == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : deleted;
    });
}

}  // namespace MAGA
