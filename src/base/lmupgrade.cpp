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
#include "src/base/lmworkitemlist.h"

namespace {

const wchar_t kUpgradeMutexName[] = L"Global\\ORBCAST_UPGRADE";
const wchar_t kUninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumora";
const char kDefaultVersionName[] = "8.0.3.2505141";
const DWORD kEstimatedSizeKb = 307200;
const DWORD kPauseAfterMovedFile = 10;
const DWORD kPauseAfterListEntry = 5;
// Client programs that hold the files about to be replaced, in the order they are ended.
const std::vector<std::string> kClientPrograms = {"Lumora.exe", "Lumora.exe", "LMWebProcess.exe", "LMLanuch.exe",
                                                  "LMUninstall.exe"};
const DWORD kClientExitWait = 5000;
// Staging folders are named ".tmp-" and 32 random hex digits; ".tmp" is an older installer's.
// Inside one: files/ (cabinets and what they unpack to), others/ (what others.zip holds),
// backup/ (the files the installation replaces) and the journal of the moves.
const wchar_t kStagingPrefix[] = L".tmp-";

// A staging folder's name (the last part of path), this installer's or an older one's.
bool IsStagingName(const std::wstring &path)
{
    const std::wstring name = MAGA::GetFileNameFromPath(path);
    return name == L".tmp" || name.compare(0, wcslen(kStagingPrefix), kStagingPrefix) == 0;
}
const size_t kStagingRandomBytes = 16;
const wchar_t kOthersZip[] = L"others.zip";
// Where the journal of an installation still moving files is named, so that the next start
// finds it wherever the installation went.
const wchar_t kStateKey[] = L"SOFTWARE\\Lumora\\Installer";
const wchar_t kPendingJournal[] = L"PendingJournal";

bool EndsWithNoCase(const std::wstring &text, const wchar_t *suffix)
{
    size_t n = wcslen(suffix);
    return text.size() >= n && _wcsicmp(text.c_str() + text.size() - n, suffix) == 0;
}

std::wstring WithBackslashes(std::wstring path)
{
    for (wchar_t &c : path)
        if (c == L'/')
            c = L'\\';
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
    _RecoverInterruptedInstallation();
}

// An installer that died while moving files (a crash, a power cut, ended from the task
// manager) left its journal: the previous client comes back before anything else happens.
void LMUpgrade::_RecoverInterruptedInstallation()
{
    const std::wstring journal = MAGA::GetRegStringW(kStateKey, kPendingJournal);
    if (journal.empty())
        return;
    const int undone = WorkItemList::RecoverJournal(journal);
    if (undone >= 0)
        LM_LOG(LOG_WARN, "[LMUpgrade::_Init] an interrupted installation was rolled back : %s , %d steps",
               MAGA::ForLog(journal).c_str(), undone);
    const std::wstring staging = MAGA::GetParentFolder(journal);
    if (IsStagingName(staging))
        MAGA::DelFolder(staging, false, true);
    MAGA::DeleteRegValueW(kStateKey, kPendingJournal, false, true);
}

int LMUpgrade::OnUpgradeStatus(int, int, const wchar_t *) { return 1; }
int LMUpgrade::OnDownProgress(const wchar_t *, double, double) { return 1; }

int LMUpgrade::SetInfo(const char *url, const std::wstring &installPath)
{
    if (!m_initOk)
        return 0;
    if (!url || !*url || installPath.empty()) {
        LM_LOG(LOG_ERROR, "[LMUpgrade::SetInfo] url or installpath is empty : %s, %s", url ? url : "",
               MAGA::ForLog(installPath).c_str());
        return 0;
    }
    m_url = url;
    return _CheckInstallFolder(installPath);
}

void LMUpgrade::SetVersion(const std::string &versionName, int versionCode)
{
    m_versionName = versionName;
    m_versionCode = versionCode;
}

void LMUpgrade::SetSource(const std::wstring &layoutFolder)
{
    m_sourceFolder = layoutFolder;
    MAGA::ToForwardSlash(m_sourceFolder);
    MAGA::RemoveLastSlash(m_sourceFolder);
}

int LMUpgrade::_CheckInstallFolder(const std::wstring &installPath)
{
    std::wstring path = installPath;
    MAGA::ToForwardSlash(path);
    m_installFolder = EndsWithNoCase(path, L"Lumora") ? path : path + L"/Lumora";
    if (!_ProtectInstallFolder())
        return 0;
    _RemoveStaleStaging();
    LM_LOG(LOG_WARN, "[LMUpgrade::_CheckInstallFolder] temp folder not exist, create");
    if (!_CreateStaging()) {
        LM_LOG(LOG_ERROR, "[LMUpgrade::_CheckInstallFolder] create temp folder failed : %s , %d",
               MAGA::ForLog(m_tempFolder).c_str(), static_cast<int>(GetLastError()));
        return 0;
    }
    m_fileListPath = m_tempFolder + L"/filelist.lst";
    return 1;
}

// The install folder, made or taken over so that only administrators can change what the
// elevated installer and, later, the uninstall entry run from it.
bool LMUpgrade::_ProtectInstallFolder()
{
    const std::wstring &folder = m_installFolder;
    if (!MAGA::IsDirExist(folder)) {
        LM_LOG(LOG_WARN, "[LMUpgrade::_CheckInstallFolder] install folder not exist , create");
        if (!MAGA::CreateProtectedDirTree(folder)) {
            LM_LOG(LOG_ERROR, "[LMUpgrade::_CheckInstallFolder] create install folder failed : %s , %d",
                   MAGA::ForLog(m_installFolder).c_str(), static_cast<int>(GetLastError()));
            return false;
        }
        return true;
    }
    if (MAGA::IsReparsePoint(folder)) {
        LM_LOG(LOG_ERROR, "[LMUpgrade::_CheckInstallFolder] install folder is a reparse point, refused : %s",
               MAGA::ForLog(m_installFolder).c_str());
        return false;
    }
    MAGA::FolderTakeover takeover;
    if (!MAGA::SecureExistingFolder(folder, takeover)) {
        LM_LOG(LOG_ERROR, "[LMUpgrade::_CheckInstallFolder] install folder cannot be made safe (%s) : %s , %d",
               MAGA::ForLog(takeover.reason).c_str(), MAGA::ForLog(m_installFolder).c_str(),
               static_cast<int>(GetLastError()));
        return false;
    }
    if (takeover.changed)
        LM_LOG(LOG_WARN,
               "[LMUpgrade::_CheckInstallFolder] install folder was open to others (%s), now only administrators "
               "may change it : %s , %d items reset, %d links removed",
               MAGA::ForLog(takeover.reason).c_str(), MAGA::ForLog(m_installFolder).c_str(), takeover.itemsReset,
               takeover.linksRemoved);
    return true;
}

// What an interrupted run left: staging folders are only ever this engine's, and the machine-
// wide mutex says no other engine runs.
void LMUpgrade::_RemoveStaleStaging()
{
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(MAGA::Win32Path(m_installFolder + L"/.tmp*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = entry.cFileName;
        if (IsStagingName(name))
            MAGA::DelFolder(m_installFolder + L"/" + name, false, true);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

// A fresh folder nobody could have prepared: a name nobody can guess, created here or not at
// all, writable by administrators only, on the install folder's volume so files move by rename.
bool LMUpgrade::_CreateStaging()
{
    const std::string random = MAGA::RandomHex(kStagingRandomBytes);
    if (random.empty())
        return false;
    m_tempFolder = m_installFolder + L"/" + kStagingPrefix + MAGA::MultiByteToWide(random, CP_ACP);
    return MAGA::CreateProtectedDir(m_tempFolder);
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
    if (!_DownFilelistAndParse() || !_CheckFreeSpace() || !_DownFiles())
        return;
    if (_Cancelled()) {
        OnUpgradeStatus(US_CANCELED, 100, nullptr);
        return;
    }
    OnUpgradeStatus(US_INSTALL, 90, nullptr);
    // Whatever can fail on content fails here, while the install folder is still untouched.
    if (!_UnpackOthers()) {
        OnUpgradeStatus(US_INSTALL_FAILED, 100, nullptr);
        return;
    }
    _EndClientPrograms();
    switch (_CopyUpgrade()) {
    case MoveResult::Failed:
        OnUpgradeStatus(US_INSTALL_FAILED, 100, nullptr);
        return;
    case MoveResult::Cancelled:
        OnUpgradeStatus(US_CANCELED, 100, nullptr);
        return;
    case MoveResult::Moved:
        break;
    }
    _End();
    OnUpgradeStatus(US_COMPLETE, 100, nullptr);
}

// Only the client installed here: a program of the same name elsewhere, another user's
// included, is none of the installer's business.
void LMUpgrade::_EndClientPrograms()
{
    std::vector<MAGA::EndedProcess> ended;
    if (!MAGA::EndProcessesInFolder(kClientPrograms, m_installFolder, kClientExitWait, ended)) {
        LM_LOG(LOG_ERROR, "[LMUpgrade::_Run] process list unreadable : %d", static_cast<int>(GetLastError()));
        return;
    }
    for (const MAGA::EndedProcess &process : ended) {
        const std::string image = MAGA::ForLog(process.image);
        if (process.exited)
            LM_LOG(LOG_WARN, "[LMUpgrade::_Run] ended client program : %s (%lu)", image.c_str(), process.id);
        else
            LM_LOG(LOG_ERROR, "[LMUpgrade::_Run] client program still exiting : %s (%lu)", image.c_str(), process.id);
    }
}

// A file of the package beside its items ("filelist.lst", "filelist.sha256") into path:
// downloaded, or copied from the layout. 1 when there, -1 when an optional one is missing,
// 0 (logged) otherwise.
int LMUpgrade::_FetchListFile(const wchar_t *name, const std::wstring &path, bool optional)
{
    const char *who = "LMUpgrade::_DownFilelistAndParse";
    if (m_sourceFolder.empty())
        return DownloadPackageFile(m_url + "/" + MAGA::WideToMultiByte(name, CP_UTF8), path, optional, *this, who);
    const std::wstring source = m_sourceFolder + L"/" + name;
    if (CopyFileW(MAGA::Win32Path(source).c_str(), MAGA::Win32Path(path).c_str(), FALSE))
        return 1;
    const DWORD error = GetLastError();
    if (optional && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND))
        return -1;
    LM_LOG(LOG_ERROR, "[%s] layout file missing : %s , %d", who, MAGA::ForLog(source).c_str(), static_cast<int>(error));
    return 0;
}

// An index file that did not come: a cancel ended it, or its download failed.
void LMUpgrade::_ReportIndexFailure(const wchar_t *name)
{
    if (m_cancel)
        OnUpgradeStatus(US_CANCELED, 100, nullptr);
    else
        OnUpgradeStatus(US_DOWN_FAILED, 100, name);
}

int LMUpgrade::_DownFilelistAndParse()
{
    OnUpgradeStatus(US_DOWN_FILELIST, 5, nullptr);
    LM_LOG(LOG_INFO, "[LMUpgrade::_DownFilelistAndParse] down file list : %s/filelist.lst",
           m_sourceFolder.empty() ? m_url.c_str() : MAGA::ForLog(m_sourceFolder).c_str());
    if (!_FetchListFile(L"filelist.lst", m_fileListPath, false)) {
        _ReportIndexFailure(L"filelist.lst");
        return 0;
    }
    MAGA::CCabFileList list;
    if (!list.ParseFileList(m_fileListPath, m_url.c_str())) {
        OnUpgradeStatus(US_PARSE_FILELIST_FAILED, 100, nullptr);
        return 0;
    }
    // Packages made before checksums existed have none; then sizes alone are checked.
    const std::wstring checksumPath = m_tempFolder + L"/filelist.sha256";
    switch (_FetchListFile(L"filelist.sha256", checksumPath, true)) {
    case 0:
        _ReportIndexFailure(L"filelist.sha256");
        return 0;
    case -1:
        LM_LOG(LOG_WARN, "[LMUpgrade::_DownFilelistAndParse] no filelist.sha256, files are checked by size only");
        break;
    default:
        if (!list.ParseChecksums(checksumPath)) {
            OnUpgradeStatus(US_PARSE_FILELIST_FAILED, 100, nullptr);
            return 0;
        }
    }
    m_fileList = list.items;
    return 1;
}

// Room on the install volume for every cabinet and every file it unpacks to, checked before
// the first byte is downloaded.
int LMUpgrade::_CheckFreeSpace()
{
    ULONGLONG need = 0;
    for (const FileItem &item : m_fileList) {
        const ULONGLONG size = static_cast<ULONGLONG>(item.size);
        need += 2 * size + size / 256 + 1024;  // the file, and its cabinet: MSZIP adds a few bytes per block
    }
    ULARGE_INTEGER available = {};
    if (!GetDiskFreeSpaceExW(WithBackslashes(m_installFolder + L"/").c_str(), &available, nullptr, nullptr)) {
        LM_LOG(LOG_WARN, "[LMUpgrade::_CheckFreeSpace] free space unknown : %s , %d", MAGA::ForLog(m_installFolder).c_str(),
               static_cast<int>(GetLastError()));
        return 1;
    }
    if (available.QuadPart >= need)
        return 1;
    LM_LOG(LOG_ERROR, "[LMUpgrade::_CheckFreeSpace] not enough free space : need %llu, free %llu (%s)", need,
           available.QuadPart, MAGA::ForLog(m_installFolder).c_str());
    OnUpgradeStatus(US_NO_SPACE, 100, nullptr);
    return 0;
}

int LMUpgrade::_DownFiles()
{
    std::vector<ItemPlan> plans(m_fileList.size());
    for (size_t i = 0; i < m_fileList.size(); ++i) {
        if (!_PlanItem(m_fileList[i], plans[i])) {
            OnUpgradeStatus(US_DOWN_FAILED, 100, MAGA::GetFileNameFromPath(m_fileList[i].name).c_str());
            return 0;
        }
    }
    size_t failed = 0;
    switch (FetchItems(m_fileList, plans, *this, "LMUpgrade::_DownItemAndDecompress", &failed)) {
    case FetchResult::Cancelled: return 1;  // the run's next checkpoint reports it
    case FetchResult::Failed:
        OnUpgradeStatus(US_DOWN_FAILED, 100, MAGA::GetFileNameFromPath(m_fileList[failed].name).c_str());
        return 0;
    case FetchResult::Fetched: break;
    }
    m_downloadedList = m_fileList;
    return 1;
}

// Entries are announced as they come to the front, in list order, each with its share of the
// download's part of the bar.
void LMUpgrade::OnFetchFront(size_t index)
{
    const size_t count = m_fileList.size();
    if (index > 0)
        Sleep(kPauseAfterListEntry);
    if (index >= count)
        return;
    const FileItem &item = m_fileList[index];
    OnUpgradeStatus(US_DOWN_ITEM, static_cast<int>(5 + (75 * index) / count), MAGA::GetFileNameFromPath(item.name).c_str());
    LM_LOG(LOG_INFO, "[LMUpgrade::_DownFiles] need down : %s", MAGA::ForLog(item.name).c_str());
}

std::wstring LMUpgrade::_Staged(const std::wstring &name) const { return m_tempFolder + L"/files/" + name; }

// Where the entry's cabinet comes from and goes to, its folder in staging made.
bool LMUpgrade::_PlanItem(const FileItem &item, ItemPlan &plan)
{
    const char *who = "LMUpgrade::_DownItemAndDecompress";
    const std::wstring cabPath = _Staged(item.name) + L".cab";
    plan.unpackFolder = MAGA::GetParentFolder(cabPath);
    if (m_sourceFolder.empty()) {
        plan.url = item.url + ".cab";
        plan.utf8Url = item.utf8Url.empty() ? std::string() : item.utf8Url + ".cab";
        plan.cabinet = cabPath;
        LM_LOG(LOG_INFO, "[%s] down : %s , save : %s", who, plan.url.c_str(), MAGA::ForLog(cabPath).c_str());
    } else {
        plan.cabinet = m_sourceFolder + L"/" + item.name + L".cab";
        LM_LOG(LOG_INFO, "[%s] from layout : %s", who, MAGA::ForLog(plan.cabinet).c_str());
    }
    if (!_NoReparsePoint("_DownItemAndDecompress", m_tempFolder, cabPath))
        return false;
    if (!MAGA::IsDirExist(plan.unpackFolder) && !MAGA::CreateDirTree(plan.unpackFolder)) {
        LM_LOG(LOG_ERROR, "[%s] create dir failed : %s , %d", who, MAGA::ForLog(plan.unpackFolder).c_str(),
               static_cast<int>(GetLastError()));
        return false;
    }
    return true;
}

// Unpacks the package's top-level others.zip into staging, with the zip rules of NZip.
bool LMUpgrade::_UnpackOthers()
{
    for (const FileItem &item : m_downloadedList) {
        if (_wcsicmp(item.name.c_str(), kOthersZip) != 0)
            continue;
        const std::wstring folder = m_tempFolder + L"/others";
        if (!MAGA::CreateDirTree(folder) || !NZip::Decompress(1, nullptr, 0, _Staged(item.name), folder)) {
            LM_LOG(LOG_ERROR, "[LMUpgrade::_CopyUpgrade] unzip failed : %s", MAGA::ForLog(_Staged(item.name)).c_str());
            return false;
        }
    }
    return true;
}

// Whether path can be written without going through a junction, symbolic link or mount point
// on the way down from root; logs the one in the way.
bool LMUpgrade::_NoReparsePoint(const char *step, const std::wstring &root, const std::wstring &path)
{
    const std::wstring link = MAGA::FindReparsePoint(root, path);
    if (link.empty())
        return true;
    LM_LOG(LOG_ERROR, "[LMUpgrade::%s] reparse point in the way, refused : %s", step, MAGA::ForLog(link).c_str());
    return false;
}

// One file into the install folder under relative, as steps of the transaction: the folders it
// needs, then the move (the file it replaces going to backup/).
bool LMUpgrade::_PlaceFile(WorkItemList &transaction, const std::wstring &source, const std::wstring &relative)
{
    const std::wstring target = m_installFolder + L"/" + relative;
    if (!_NoReparsePoint("_CopyUpgrade", m_installFolder, target))
        return false;
    std::vector<std::wstring> missing;
    for (std::wstring folder = MAGA::GetParentFolder(target); folder.size() > m_installFolder.size() &&
                                                              !MAGA::IsDirExist(folder);
         folder = MAGA::GetParentFolder(folder))
        missing.push_back(folder);
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (!transaction.Do(std::unique_ptr<WorkItem>(new CreateFolderItem(*folder)))) {
            LM_LOG(LOG_ERROR, "[LMUpgrade::_CopyUpgrade] create dir fialed : %s , %d", MAGA::ForLog(*folder).c_str(),
                   static_cast<int>(GetLastError()));
            return false;
        }
    }
    const std::wstring backup = m_tempFolder + L"/backup/" + relative;
    MAGA::CreateDirTree(MAGA::GetParentFolder(backup));
    if (!transaction.Do(std::unique_ptr<WorkItem>(new MoveIntoPlaceItem(source, target, backup)))) {
        LM_LOG(LOG_ERROR, "[LMUpgrade::_CopyUpgrade] MoveFileA failed : %s -> %s , %d", MAGA::ForLog(source).c_str(),
               MAGA::ForLog(target).c_str(), static_cast<int>(GetLastError()));
        return false;
    }
    return true;
}

// Every file of others.zip, unpacked into staging, as relative names with "/".
std::vector<std::wstring> LMUpgrade::_UnpackedOthers(const std::wstring &below) const
{
    std::vector<std::wstring> names;
    const std::wstring folder = m_tempFolder + L"/others" + (below.empty() ? L"" : L"/" + below);
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(MAGA::Win32Path(folder + L"/*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L".." || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const std::wstring relative = below.empty() ? name : below + L"/" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            for (std::wstring &inner : _UnpackedOthers(relative))
                names.push_back(std::move(inner));
        } else {
            names.push_back(relative);
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
}

// The moves as one transaction: all of them, or, after a failure or a cancel, none.
LMUpgrade::MoveResult LMUpgrade::_CopyUpgrade()
{
    const std::wstring journal = m_tempFolder + L"/journal";
    WorkItemList transaction(journal);
    if (!transaction.Begin() || !MAGA::SetRegStringW(kStateKey, kPendingJournal, journal, false, true)) {
        LM_LOG(LOG_ERROR, "[LMUpgrade::_CopyUpgrade] journal cannot be written : %s , %d", MAGA::ForLog(m_tempFolder).c_str(),
               static_cast<int>(GetLastError()));
        return MoveResult::Failed;
    }
    MoveResult result = MoveResult::Moved;
    for (const FileItem &item : m_downloadedList) {
        if (_Cancelled()) {
            result = MoveResult::Cancelled;
            break;
        }
        bool placed = _PlaceFile(transaction, _Staged(item.name), item.name);
        if (placed && _wcsicmp(item.name.c_str(), kOthersZip) == 0)
            for (const std::wstring &inner : _UnpackedOthers(L""))
                placed = placed && _PlaceFile(transaction, m_tempFolder + L"/others/" + inner, inner);
        if (!placed) {
            result = MoveResult::Failed;
            break;
        }
        Sleep(kPauseAfterMovedFile);
    }
    if (result == MoveResult::Moved && _Cancelled())
        result = MoveResult::Cancelled;
    if (result == MoveResult::Moved && transaction.Commit()) {
        MAGA::DeleteRegValueW(kStateKey, kPendingJournal, false, true);
        return result;
    }
    transaction.Rollback();
    MAGA::DeleteRegValueW(kStateKey, kPendingJournal, false, true);
    LM_LOG(LOG_WARN, "[LMUpgrade::_CopyUpgrade] rolled back : the previous files are in place again");
    return result == MoveResult::Moved ? MoveResult::Failed : result;
}

void LMUpgrade::_End()
{
    LMCom::RegisterUrlProtocols(m_installFolder);
    LMCom::CreateShortcuts(m_installFolder);
    if (m_versionName.empty())
        m_versionName = kDefaultVersionName;

    // Text values in UTF-16: the names and folders show right whatever the code page.
    const std::wstring uninstaller = L"\"" + WithBackslashes(m_installFolder + L"/LMUninstall.exe") + L"\"";
    const std::wstring icon = L"\"" + WithBackslashes(m_installFolder + L"/LMLanuch.exe") + L"\"";
    struct Value {
        const wchar_t *name;
        bool isNumber, skip;
        std::wstring text;
        DWORD number;
    } values[] = {
        {L"DisplayVersion", false, false, MAGA::MultiByteToWide(m_versionName, CP_UTF8), 0},
        {L"v_code", true, m_versionCode == 0, L"", static_cast<DWORD>(m_versionCode)},
        {L"UninstallString", false, false, uninstaller, 0},
        {L"UninstallPath", false, false, uninstaller, 0},
        {L"DisplayIcon", false, false, icon, 0},
        {L"DisplayName", false, false, LMCom::kDisplayName, 0},
        {L"Publisher", false, false, MAGA::MultiByteToWide(LMI_PUBLISHER, CP_UTF8), 0},
        {L"InstallLocation", false, false, m_installFolder, 0},
        {L"EstimatedSize", true, false, L"", kEstimatedSizeKb},
    };
    for (const Value &v : values) {
        if (v.skip)
            continue;
        bool written = v.isNumber ? MAGA::SetRegDword(kUninstallKey, v.name, v.number)
                                  : MAGA::SetRegStringW(kUninstallKey, v.name, v.text);
        if (!written) {
            LM_LOG(LOG_ERROR, "[LMUpgrade::_End] set reg(%s) failed : %d", MAGA::ForLog(v.name).c_str(),
                   static_cast<int>(GetLastError()));
            return;
        }
    }

    // The web cache lies in the user's profile, where the user's own programs may have put a
    // link to somewhere else: never delete through one. A web folder that cannot be named in
    // full is left alone: a shortened name would be another folder.
    std::wstring appFolder, webFolder;
    if (!LMCom::GetAppDataFolder(appFolder) || !LMCom::GetWebFolder(webFolder)) {
        LM_LOG(LOG_ERROR, "[LMUpgrade::_End] web cache not deleted, its folder cannot be named : %d",
               static_cast<int>(GetLastError()));
        return;
    }
    const std::wstring link = MAGA::FindReparsePoint(appFolder, webFolder);
    if (!link.empty())
        LM_LOG(LOG_ERROR, "[LMUpgrade::_End] web cache not deleted, reparse point : %s", MAGA::ForLog(link).c_str());
    else if (MAGA::IsDirExist(webFolder))
        MAGA::DelFolder(webFolder, true, true);
}

void LMUpgrade::_ClearTemp() { MAGA::DelFolder(m_tempFolder, false, true); }
