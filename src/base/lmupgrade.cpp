#include "src/base/lmupgrade.h"

#include <string.h>

#include <memory>

#include "lmbuildsettings.h"
#include "pblib/common/ccabinet.h"
#include "pblib/common/cencode.h"
#include "pblib/common/cfileutil.h"
#include "pblib/common/cfoldersecurity.h"
#include "pblib/common/chttpdownfile.h"
#include "pblib/common/clog.h"
#include "pblib/common/cregutil.h"
#include "pblib/common/csecurity.h"
#include "pblib/common/cstrutil.h"
#include "pblib/common/csysutil.h"
#include "pblib/common/nzip.h"
#include "src/base/lmcom.h"

namespace {

const wchar_t kUpgradeMutexName[] = L"Global\\ORBCAST_UPGRADE";
const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumora";
const char kDefaultVersionName[] = "8.0.3.2505141";
const DWORD kEstimatedSizeKb = 307200;
const int kAttempts = 3;
const DWORD kPauseAfterFailedAttempt = 300;
const DWORD kPauseAfterMovedFile = 10;
const DWORD kPauseAfterListEntry = 5;
const int kItemTransferSeconds = 1800;
// Client programs that hold the files about to be replaced, in the order they are ended.
const std::vector<std::string> kClientPrograms = {"Lumora.exe", "Lumora.exe", "LMWebProcess.exe", "LMLanuch.exe",
                                                  "LMUninstall.exe"};
const DWORD kClientExitWait = 5000;
// Staging folders are named ".tmp-" and 32 random hex digits; ".tmp" is an older installer's.
const char kStagingPrefix[] = ".tmp-";
const size_t kStagingRandomBytes = 16;

bool EndsWithNoCase(const std::string &text, const char *suffix)
{
    size_t n = strlen(suffix);
    return text.size() >= n && _stricmp(text.c_str() + text.size() - n, suffix) == 0;
}

std::wstring ShortNameOf(const std::string &name)
{
    return MAGA::MultiByteToWide(MAGA::GetFileNameFromPath(name), CP_ACP);
}

std::string WithBackslashes(std::string path)
{
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

}  // namespace

LMUpgrade::LMUpgrade()
    : m_cancel(1), m_initOk(0), m_versionCode(0), m_mutex(nullptr), m_thread(nullptr),
      m_running(CreateEventW(nullptr, TRUE, TRUE, nullptr))
{
    _Init();
}

LMUpgrade::~LMUpgrade()
{
    Shutdown();
    if (m_thread)
        CloseHandle(m_thread);
    if (m_running)
        CloseHandle(m_running);
    // The machine-wide mutex marks an engine alive; it goes with the engine, which the
    // installer keeps to the end of the process.
    if (m_mutex)
        CloseHandle(m_mutex);
}

void LMUpgrade::_Init()
{
    MAGA::CSharedObjectSecurity security;
    m_mutex = CreateMutexW(security.Attributes(), FALSE, kUpgradeMutexName);
    DWORD error = GetLastError();
    if (!m_mutex) {
        LM_LOG(LOG_ERROR, "[LMUpgrade::_Init] create mutex failed : %d", static_cast<int>(error));
        return;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        LM_LOG(LOG_ERROR, "[LMUpgrade::_Init] mutex already exist : %d", static_cast<int>(error));
        return;
    }
    m_initOk = 1;
}

int LMUpgrade::OnUpgradeStatus(int, int, const wchar_t *) { return 1; }
int LMUpgrade::OnDownProgress(const char *, double, double) { return 1; }

int LMUpgrade::SetInfo(const char *url, const char *installPath)
{
    if (!m_initOk)
        return 0;
    if (!url || !*url || !installPath || !*installPath) {
        LM_LOG(LOG_ERROR, "[LMUpgrade::SetInfo] url or installpath is empty : %s, %s", url ? url : "",
               installPath ? installPath : "");
        return 0;
    }
    m_url = url;
    return _CheckInstallFolder(installPath);
}

void LMUpgrade::SetVersion(const char *versionName, int versionCode)
{
    m_versionName = versionName ? versionName : "";
    m_versionCode = versionCode;
}

int LMUpgrade::_CheckInstallFolder(const char *installPath)
{
    std::string path = installPath;
    MAGA::ToForwardSlash(path);
    m_installFolder = EndsWithNoCase(path, "Lumora") ? path : path + "/Lumora";
    if (!_ProtectInstallFolder())
        return 0;
    _RemoveStaleStaging();
    LM_LOG(LOG_WARN, "[LMUpgrade::_CheckInstallFolder] temp folder not exist, create");
    if (!_CreateStaging()) {
        LM_LOG(LOG_ERROR, "[LMUpgrade::_CheckInstallFolder] create temp folder failed : %s , %d",
               m_tempFolder.c_str(), static_cast<int>(GetLastError()));
        return 0;
    }
    m_fileListPath = m_tempFolder + "/filelist.lst";
    return 1;
}

// The install folder, made or taken over so that only administrators can change what the
// elevated installer and, later, the uninstall entry run from it.
bool LMUpgrade::_ProtectInstallFolder()
{
    const std::wstring folder = MAGA::MultiByteToWide(m_installFolder, CP_ACP);
    if (!MAGA::IsDirExist(folder)) {
        LM_LOG(LOG_WARN, "[LMUpgrade::_CheckInstallFolder] install folder not exist , create");
        if (!MAGA::CreateProtectedDirTree(folder)) {
            LM_LOG(LOG_ERROR, "[LMUpgrade::_CheckInstallFolder] create install folder failed : %s , %d",
                   m_installFolder.c_str(), static_cast<int>(GetLastError()));
            return false;
        }
        return true;
    }
    if (MAGA::IsReparsePoint(folder)) {
        LM_LOG(LOG_ERROR, "[LMUpgrade::_CheckInstallFolder] install folder is a reparse point, refused : %s",
               m_installFolder.c_str());
        return false;
    }
    MAGA::FolderTakeover takeover;
    if (!MAGA::SecureExistingFolder(folder, takeover)) {
        LM_LOG(LOG_ERROR, "[LMUpgrade::_CheckInstallFolder] install folder cannot be made safe (%s) : %s , %d",
               MAGA::WideToMultiByte(takeover.reason, CP_ACP).c_str(), m_installFolder.c_str(),
               static_cast<int>(GetLastError()));
        return false;
    }
    if (takeover.changed)
        LM_LOG(LOG_WARN,
               "[LMUpgrade::_CheckInstallFolder] install folder was open to others (%s), now only administrators "
               "may change it : %s , %d items reset, %d links removed",
               MAGA::WideToMultiByte(takeover.reason, CP_ACP).c_str(), m_installFolder.c_str(), takeover.itemsReset,
               takeover.linksRemoved);
    return true;
}

// What an interrupted run left: staging folders are only ever this engine's, and the machine-
// wide mutex says no other engine runs.
void LMUpgrade::_RemoveStaleStaging()
{
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((m_installFolder + "/.tmp*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = entry.cFileName;
        if (name == ".tmp" || name.compare(0, sizeof kStagingPrefix - 1, kStagingPrefix) == 0)
            MAGA::DelFolder(m_installFolder + "/" + name, false, true);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
}

// A fresh folder nobody could have prepared: a name nobody can guess, created here or not at
// all, writable by administrators only, on the install folder's volume so files move by rename.
bool LMUpgrade::_CreateStaging()
{
    const std::string random = MAGA::RandomHex(kStagingRandomBytes);
    if (random.empty())
        return false;
    m_tempFolder = m_installFolder + "/" + kStagingPrefix + random;
    return MAGA::CreateProtectedDir(MAGA::MultiByteToWide(m_tempFolder, CP_ACP));
}

int LMUpgrade::Start()
{
    if (!m_initOk)
        return 0;
    if (m_thread)
        return 1;
    InterlockedExchange(&m_cancel, 0);
    m_thread = CreateThread(nullptr, 0, &LMUpgrade::_WorkerThread, this, 0, nullptr);
    if (!m_thread) {
        LM_LOG(LOG_ERROR, "[LMUpgrade::Start] CreateThread failed : %d", static_cast<int>(GetLastError()));
        return 0;
    }
    return 1;
}

void LMUpgrade::Stop()
{
    InterlockedExchange(&m_cancel, 1);
    OnUpgradeStatus(US_STOPPED, 0, nullptr);
}

void LMUpgrade::Suspend() { ResetEvent(m_running); }
void LMUpgrade::Resume() { SetEvent(m_running); }

bool LMUpgrade::WaitForWorker(DWORD milliseconds)
{
    return !m_thread || WaitForSingleObject(m_thread, milliseconds) == WAIT_OBJECT_0;
}

void LMUpgrade::Shutdown()
{
    if (!m_thread)
        return;
    InterlockedExchange(&m_cancel, 1);
    Resume();
    WaitForSingleObject(m_thread, INFINITE);
}

bool LMUpgrade::_Cancelled()
{
    WaitForSingleObject(m_running, INFINITE);
    return m_cancel != 0;
}

#ifdef LMI_TEST_HOOKS
namespace {

LONG WINAPI NotTheCrashHandler(EXCEPTION_POINTERS *) { return EXCEPTION_CONTINUE_SEARCH; }

// Test twin only: with LMI_TEST_CRASH_IN_WORKER set, the worker tries to replace the crash
// handler, then crashes, so that the tests see whose handler writes the dump.
void CrashIfAskedTo()
{
    if (!GetEnvironmentVariableW(L"LMI_TEST_CRASH_IN_WORKER", nullptr, 0))
        return;
    LPTOP_LEVEL_EXCEPTION_FILTER previous = SetUnhandledExceptionFilter(NotTheCrashHandler);
    LM_LOG(LOG_ERROR, "[LMUpgrade::_WorkerThread] test crash on thread %lu, previous filter %s",
           GetCurrentThreadId(), previous ? "set" : "null");
    *static_cast<volatile int *>(nullptr) = 0;
}

}  // namespace
#endif

DWORD WINAPI LMUpgrade::_WorkerThread(void *engine)
{
#ifdef LMI_TEST_HOOKS
    CrashIfAskedTo();
#endif
    LMUpgrade *self = static_cast<LMUpgrade *>(engine);
    self->_Run();
    self->_ClearTemp();
    return 0;
}

void LMUpgrade::_Run()
{
    if (m_url.empty()) {
        OnUpgradeStatus(US_URL_EMPTY, 100, nullptr);
        return;
    }
    OnUpgradeStatus(US_BEGIN, 0, nullptr);
    if (!_DownFilelistAndParse() || !_DownFiles())
        return;
    if (_Cancelled()) {
        OnUpgradeStatus(US_CANCELED, 100, nullptr);
        return;
    }
    OnUpgradeStatus(US_INSTALL, 90, nullptr);
    _EndClientPrograms();
    if (!_CopyUpgrade()) {
        OnUpgradeStatus(US_INSTALL_FAILED, 100, nullptr);
        return;
    }
    if (_Cancelled()) {
        OnUpgradeStatus(US_CANCELED, 100, nullptr);
        return;
    }
    _End();
    OnUpgradeStatus(US_COMPLETE, 100, nullptr);
}

// Only the client installed here: a program of the same name elsewhere, another user's
// included, is none of the installer's business.
void LMUpgrade::_EndClientPrograms()
{
    std::vector<MAGA::EndedProcess> ended;
    if (!MAGA::EndProcessesInFolder(kClientPrograms, MAGA::MultiByteToWide(m_installFolder, CP_ACP), kClientExitWait,
                                    ended)) {
        LM_LOG(LOG_ERROR, "[LMUpgrade::_Run] process list unreadable : %d", static_cast<int>(GetLastError()));
        return;
    }
    for (const MAGA::EndedProcess &process : ended) {
        const std::string image = MAGA::WideToMultiByte(process.image, CP_ACP);
        if (process.exited)
            LM_LOG(LOG_WARN, "[LMUpgrade::_Run] ended client program : %s (%lu)", image.c_str(), process.id);
        else
            LM_LOG(LOG_ERROR, "[LMUpgrade::_Run] client program still exiting : %s (%lu)", image.c_str(), process.id);
    }
}

// One transfer of url into path; 1 only for a completed transfer answered with 200.
int LMUpgrade::_Download(const std::string &url, const std::string &path, bool withProgress)
{
    MAGA::CHttpDownFile download;
    if (withProgress) {
        download.SetUserData(this);
        download.SetProgressCallback(&LMUpgrade::_OnTransferProgress);
        download.SetTimeout(kItemTransferSeconds);
    }
    download._Init(url.c_str(), path.c_str());
    if (download.StartDown() && download.GetHttpCode() == 200)
        return 1;
    const char *where = withProgress ? "_DownItemAndDecompress" : "_DownFilelistAndParse";
    LM_LOG(LOG_ERROR, "[LMUpgrade::%s] down file failed : %d, %d (%s -> %s)", where, download.GetResult(),
           download.GetHttpCode(), url.c_str(), path.c_str());
    return 0;
}

int LMUpgrade::_OnTransferProgress(void *engine, double total, double now, const char *fileName, int *abort)
{
    LMUpgrade *self = static_cast<LMUpgrade *>(engine);
    if (self->_Cancelled())
        *abort = 1;
    else
        self->OnDownProgress(fileName, total, now);
    return 0;
}

int LMUpgrade::_DownFilelistAndParse()
{
    const std::string listUrl = m_url + "/filelist.lst";
    OnUpgradeStatus(US_DOWN_FILELIST, 5, nullptr);
    LM_LOG(LOG_INFO, "[LMUpgrade::_DownFilelistAndParse] down file list : %s", listUrl.c_str());
    if (!_Download(listUrl, m_fileListPath, false)) {
        OnUpgradeStatus(US_DOWN_FAILED, 100, L"filelist.lst");
        return 0;
    }
    MAGA::CCabFileList list;
    if (!list.ParseFileList(m_fileListPath.c_str(), m_url.c_str())) {
        OnUpgradeStatus(US_PARSE_FILELIST_FAILED, 100, nullptr);
        return 0;
    }
    m_fileList = list.items;
    return 1;
}

int LMUpgrade::_DownFiles()
{
    const unsigned count = static_cast<unsigned>(m_fileList.size());
    for (unsigned i = 0; i < count; ++i) {
        if (_Cancelled())
            return 1;
        const FileItem &item = m_fileList[i];
        const std::wstring shortName = ShortNameOf(item.name);
        OnUpgradeStatus(US_DOWN_ITEM, static_cast<int>(5 + (75 * i) / count), shortName.c_str());
        LM_LOG(LOG_INFO, "[LMUpgrade::_DownFiles] need down : %s", item.name.c_str());
        if (!_DownItemAndDecompress(item)) {
            OnUpgradeStatus(US_DOWN_FAILED, 100, shortName.c_str());
            return 0;
        }
        m_downloadedList.push_back(item);
        Sleep(kPauseAfterListEntry);
    }
    return 1;
}

int LMUpgrade::_DownItemAndDecompress(FileItem item)
{
    const std::string itemUrl = item.url + ".cab";
    const std::string cabPath = m_tempFolder + "/" + item.name + ".cab";
    const std::string cabFolder = MAGA::GetParentFolder(cabPath);
    LM_LOG(LOG_INFO, "[LMUpgrade::_DownItemAndDecompress] down : %s , save : %s", itemUrl.c_str(), cabPath.c_str());
    if (!_NoReparsePoint("_DownItemAndDecompress", m_tempFolder, cabPath))
        return 0;
    if (!MAGA::IsDirExist(cabFolder) && !MAGA::CreateDirTree(cabFolder)) {
        LM_LOG(LOG_ERROR, "[LMUpgrade::_DownItemAndDecompress] create dir failed : %s , %d", cabFolder.c_str(),
               static_cast<int>(GetLastError()));
        return 0;
    }

    bool downloaded = false;
    for (int attempt = 0; attempt < kAttempts && !downloaded; ++attempt) {
        if (_Cancelled())
            return 1;
        downloaded = _Download(itemUrl, cabPath, true) != 0;
        if (!downloaded)
            Sleep(kPauseAfterFailedAttempt);
    }
    if (!downloaded)
        return 0;

    std::string unpackFolder = cabFolder;
    if (unpackFolder.empty() || unpackFolder.back() != '\\')
        unpackFolder += '\\';
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (_Cancelled())
            return 1;
        // CCabinet refuses folders of 260 characters or more itself.
        if (CCabinet().ExtractFiles(cabPath.c_str(), unpackFolder.c_str()))
            return 1;
        LM_LOG(LOG_ERROR, "[LMUpgrade::_DownItemAndDecompress] decompress file failed : %s -> %s, %d",
               cabPath.c_str(), cabFolder.c_str(), static_cast<int>(GetLastError()));
        Sleep(kPauseAfterFailedAttempt);
    }
    return 0;
}

// Whether path can be written without going through a junction, symbolic link or mount point
// on the way down from root; logs the one in the way.
bool LMUpgrade::_NoReparsePoint(const char *step, const std::string &root, const std::string &path)
{
    const std::string link = MAGA::FindReparsePoint(root, path);
    if (link.empty())
        return true;
    LM_LOG(LOG_ERROR, "[LMUpgrade::%s] reparse point in the way, refused : %s", step, link.c_str());
    return false;
}

int LMUpgrade::_MoveIntoPlace(const std::string &from, const std::string &to)
{
    if (MoveFileA(from.c_str(), to.c_str()))
        return 1;
    LM_LOG(LOG_WARN, "[LMUpgrade::_CopyUpgrade] MoveFileA failed : %s -> %s , %d", from.c_str(), to.c_str(),
           static_cast<int>(GetLastError()));
    // The old file may belong to a client program still exiting: free its name, then retry.
    MAGA::DelFile(to, true);
    if (MoveFileA(from.c_str(), to.c_str()))
        return 1;
    LM_LOG(LOG_ERROR, "[LMUpgrade::_CopyUpgrade] MoveFileA failed : %s -> %s , %d", from.c_str(), to.c_str(),
           static_cast<int>(GetLastError()));
    return 0;
}

int LMUpgrade::_CopyUpgrade()
{
    for (const FileItem &item : m_downloadedList) {
        if (_Cancelled())
            return 1;
        const std::string tempFile = m_tempFolder + "/" + item.name;
        const std::string targetFile = m_installFolder + "/" + item.name;
        const std::string targetFolder = MAGA::GetParentFolder(targetFile);
        if (!_NoReparsePoint("_CopyUpgrade", m_installFolder, targetFile))
            return 0;
        if (!MAGA::IsDirExist(targetFolder) && !MAGA::CreateDirTree(targetFolder)) {
            LM_LOG(LOG_ERROR, "[LMUpgrade::_CopyUpgrade] create dir fialed : %s , %d", targetFolder.c_str(),
                   static_cast<int>(GetLastError()));
            return 0;
        }
        if (!_MoveIntoPlace(tempFile, targetFile))
            return 0;
        if (_stricmp(item.name.c_str(), "others.zip") == 0 &&
            !NZip::Decompress(1, nullptr, 0, targetFile.c_str(), "")) {
            LM_LOG(LOG_ERROR, "[LMUpgrade::_CopyUpgrade] unzip failed : %s", targetFile.c_str());
            MAGA::DelFile(targetFile, true);
            return 0;
        }
        Sleep(kPauseAfterMovedFile);
    }
    return 1;
}

void LMUpgrade::_End()
{
    const std::wstring installFolder = MAGA::MultiByteToWide(m_installFolder, CP_ACP);
    LMCom::RegisterUrlProtocols(installFolder);
    LMCom::CreateShortcuts(installFolder);
    if (m_versionName.empty())
        m_versionName = kDefaultVersionName;

    const std::string uninstaller = WithBackslashes(MAGA::FormatStr("\"%s\\%s\"", m_installFolder.c_str(), "LMUninstall.exe"));
    const std::string icon = WithBackslashes(MAGA::FormatStr("\"%s\\%s\"", m_installFolder.c_str(), "LMLanuch.exe"));
    const std::string displayName = MAGA::WideToMultiByte(LMCom::kDisplayName, CP_ACP);
    struct Value {
        const char *name;
        bool isNumber, skip;
        std::string text;
        DWORD number;
    } values[] = {
        {"DisplayVersion", false, false, m_versionName, 0},
        {"v_code", true, m_versionCode == 0, "", static_cast<DWORD>(m_versionCode)},
        {"UninstallString", false, false, uninstaller, 0},
        {"UninstallPath", false, false, uninstaller, 0},
        {"DisplayIcon", false, false, icon, 0},
        {"DisplayName", false, false, displayName, 0},
        {"Publisher", false, false, LMI_PUBLISHER, 0},
        {"InstallLocation", false, false, m_installFolder, 0},
        {"EstimatedSize", true, false, "", kEstimatedSizeKb},
    };
    for (const Value &v : values) {
        if (v.skip)
            continue;
        bool written = v.isNumber ? MAGA::SetRegDword(kUninstallKey, v.name, v.number)
                                  : MAGA::SetRegString(kUninstallKey, v.name, v.text);
        if (!written) {
            LM_LOG(LOG_ERROR, "[LMUpgrade::_End] set reg(%s) failed : %d", v.name, static_cast<int>(GetLastError()));
            return;
        }
    }

    // The web cache lies in the user's profile, where the user's own programs may have put a
    // link to somewhere else: never delete through one.
    std::wstring appFolder, webFolder;
    LMCom::GetAppDataFolder(appFolder);
    LMCom::GetWebFolder(webFolder);
    const std::wstring link = webFolder.empty() ? std::wstring() : MAGA::FindReparsePoint(appFolder, webFolder);
    if (!link.empty())
        LM_LOG(LOG_ERROR, "[LMUpgrade::_End] web cache not deleted, reparse point : %s",
               MAGA::WideToMultiByte(link, CP_ACP).c_str());
    else if (!webFolder.empty() && MAGA::IsDirExist(webFolder))
        MAGA::DelFolder(webFolder, true, true);
}

void LMUpgrade::_ClearTemp() { MAGA::DelFolder(m_tempFolder, false, true); }
