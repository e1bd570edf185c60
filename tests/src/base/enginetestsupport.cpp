/*
 * Records the test engine's notifications and reads back what an installation left behind.
 * Notifications arrive on the engine's worker thread and are appended under one mutex, while the
 * test thread copies them out through Statuses and ProgressReports; a manual-reset event set on a
 * final status lets WaitForEnd return. The registry readers open the 32-bit view, and PolicyValue
 * writes one policy value when constructed and puts the earlier one back when destroyed.
 */
#include "tests/src/base/enginetestsupport.h"

#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "pblib/common/cregutil.h"
#include "pblib/common/cstrutil.h"
#include "src/base/lmsettings.h"

namespace lmtest {


// Manual-reset and initially unset: once a final status sets it, every later wait returns at once.
RecordingEngine::RecordingEngine() : m_ended(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

RecordingEngine::~RecordingEngine()
{
    // Shutdown comes before CloseHandle, so the event exists for the whole of it.
    Shutdown();
    CloseHandle(m_ended);
}

int RecordingEngine::OnUpgradeStatus(int state, int percent, const wchar_t *text)
{
    // The hook runs before the lock is taken, so it may call Statuses itself without deadlocking.
    if (onStatus)
        onStatus(state);
    std::lock_guard<std::mutex> guard(m_lock);
    // A null text is stored as empty, which keeps Status comparisons defined.
    m_statuses.push_back(Status{state, percent, text ? text : L""});
    if (IsFinalStatus(state))
        SetEvent(m_ended);
    return 1;
}

int RecordingEngine::OnDownProgress(const wchar_t *fileName, double total, double now)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_progress.push_back(Progress{fileName, total, now});
    return 1;
}

bool RecordingEngine::WaitForEnd(DWORD milliseconds)
{
    // Each wait gets the full time, so the total can reach twice the argument.
    return WaitForSingleObject(m_ended, milliseconds) == WAIT_OBJECT_0 && WaitForWorker(milliseconds);
}

std::vector<RecordingEngine::Status> RecordingEngine::Statuses()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Returned by value: the copy is made under the lock, and the caller reads it while the worker
    // keeps appending.
    return m_statuses;
}

std::vector<RecordingEngine::Progress> RecordingEngine::ProgressReports()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_progress;
}

std::wstring ReadRegString(HKEY root, const std::wstring &key, const std::wstring &name)
{
    HKEY k;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &k) != ERROR_SUCCESS)
        return L"<no key>";
    wchar_t data[1024] = {};
    // One wchar_t is held back so the zero-filled buffer stays terminated even when the stored
    // string lacks its terminator: 2046 bytes may be read into 2048.
    DWORD size = sizeof data - sizeof(wchar_t), type = 0;
    LONG status = RegQueryValueExW(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(data), &size);
    RegCloseKey(k);
    // Marker strings tell a missing key from a missing or non-string value in failure output.
    return status == ERROR_SUCCESS && type == REG_SZ ? data : L"<no value>";
}

bool ReadRegDword(HKEY root, const std::wstring &key, const std::wstring &name, DWORD *value)
{
    HKEY k;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &k) != ERROR_SUCCESS)
        return false;
    DWORD size = sizeof *value, type = 0;
    // Only one DWORD of room: a larger value fails the query and another type fails the check, and
    // either gives false.
    LONG status = RegQueryValueExW(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(value), &size);
    RegCloseKey(k);
    return status == ERROR_SUCCESS && type == REG_DWORD;
}

Shortcut ReadShortcut(const std::wstring &linkPath)
{
    // A missing file returns before COM is touched, with target and folder empty.
    Shortcut result{GetFileAttributesW(linkPath.c_str()) != INVALID_FILE_ATTRIBUTES, L"", L""};
    if (!result.exists)
        return result;
    // CoUninitialize is paired only with a successful CoInitialize, which includes S_FALSE when
    // COM was already set up on this thread.
    HRESULT com = CoInitialize(nullptr);
    IShellLinkW *link = nullptr;
    IPersistFile *file = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void **>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))) &&
        SUCCEEDED(file->Load(linkPath.c_str(), STGM_READ))) {
        wchar_t text[MAX_PATH] = {};
        // SLGP_RAWPATH returns the target as stored, without expanding environment variables.
        link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
        result.target = text;
        link->GetWorkingDirectory(text, MAX_PATH);
        result.workingFolder = text;
    }
    if (file)
        file->Release();
    if (link)
        link->Release();
    if (SUCCEEDED(com))
        CoUninitialize();
    return result;
}

std::wstring CommonFolder(int csidl)
{
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder;
}

PolicyValue::PolicyValue(const wchar_t *name, const std::string &value)
    : m_name(name), m_previous(MAGA::GetRegStringW(LMSettings::kPolicyKey, name, true))
{
    MAGA::SetRegStringW(LMSettings::kPolicyKey, m_name, MAGA::MultiByteToWide(value, CP_ACP), true);
}

// An empty value is no setting, as a missing one: either comes back as missing.
PolicyValue::~PolicyValue()
{
    if (m_previous.empty())
        MAGA::DeleteRegValueW(LMSettings::kPolicyKey, m_name, true);
    else
        MAGA::SetRegStringW(LMSettings::kPolicyKey, m_name, m_previous, true);
}

}  // namespace lmtest
