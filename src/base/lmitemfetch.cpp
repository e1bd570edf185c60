/*
 * Fetches list entries' cabinets through one CDownloadPool on the calling thread, while an
 * Unpacker thread extracts and verifies each cabinet that has arrived. ListFetch::Run loops: it
 * checks for cancel, starts due entries up to six at a time, runs the pool for at most 100 ms,
 * collects checked results, moves the front and reports progress. An entry goes Waiting,
 * Transferring, Checking, Fetched, and returns to Waiting for 300 ms after a failed attempt. The
 * fetch loop and the Unpacker share only a job queue and a result queue, guarded by one mutex and
 * condition variable, plus the host's cancel check. The fetch stops at the first entry that runs
 * out of attempts or fails to unpack.
 */
#include "src/base/lmitemfetch.h"

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "pblib/common/ccabinet.h"
#include "pblib/common/cdownloadpool.h"
#include "pblib/common/cencode.h"
#include "pblib/common/cfileutil.h"
#include "pblib/common/chttpdownfile.h"
#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"

namespace {

// Shared by transfer attempts per entry and by extraction attempts per cabinet.
const int kAttempts = 3;
const DWORD kPauseAfterFailedAttempt = 300;
// Passed to SetTimeout for every cabinet transfer.
const int kItemTransferSeconds = 1800;
// Enough to fill a long, thin link without crowding the server: browsers open six per host.
const size_t kTransfersInFlight = 6;
// The longest the fetch loop waits for the network or the unpacker: cancel and pause checkpoints.
const int kLoopWaitMs = 100;
// At most one progress report per 100 ms, which is ten a second.
const ULONGLONG kProgressInterval = 100;

void LogFailedDownload(const char *who, const MAGA::CHttpDownFile &download, const std::string &url,
                       const std::wstring &path)
{
    LM_LOG(LOG_ERROR, "[%s] down file failed : %d, %d (%s -> %s)", who, download.GetResult(), download.GetHttpCode(),
           url.c_str(), MAGA::ForLog(path).c_str());
}

// The file of the entry where its cabinet unpacks to.
std::wstring UnpackedFile(const FileItem &item, const std::wstring &unpackFolder)
{
    // Only the name part is kept. Example: entry "sub/a.dll" with folder F gives F/a.dll, whatever
    // folders the entry names.
    return unpackFolder + L"/" + MAGA::GetFileNameFromPath(item.name);
}

enum class UnpackResult { Unpacked, Failed, Cancelled };

UnpackResult Unpack(const std::wstring &cabinet, const std::wstring &folder, const std::function<bool()> &cancelled,
                    const char *who)
{
    // Cancel is checked before each attempt and again after a failed extraction. A cancel that
    // broke ExtractFiles is therefore neither logged as a failure nor retried.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (cancelled())
            return UnpackResult::Cancelled;
        CCabinet extraction;
        extraction.SetCancelCheck(cancelled);
        if (extraction.ExtractFiles(cabinet, folder))
            return UnpackResult::Unpacked;
        if (cancelled())
            return UnpackResult::Cancelled;
        LM_LOG(LOG_ERROR, "[%s] decompress file failed : %s -> %s, %d", who, MAGA::ForLog(cabinet).c_str(),
               MAGA::ForLog(folder).c_str(), static_cast<int>(GetLastError()));
        Sleep(kPauseAfterFailedAttempt);
    }
    return UnpackResult::Failed;
}

// What unpacking one fetched cabinet and checking its file came to.
enum class CheckResult { Fetched, WrongFile, Failed, Cancelled };

// Unpacks and checks fetched cabinets one after another on a thread of its own, while the
// transfers of the next ones go on.
class Unpacker {
public:
    // m_thread is the last member, so the thread starts only after the mutex, queues and m_stop it
    // uses are built.
    Unpacker(ItemFetchHost &host, const char *who)
        : m_host(host), m_who(who), m_stop(false), m_thread(&Unpacker::_Loop, this)
    {
    }
    // Stops at the next block written: a failed or cancelled fetch does not wait for a big file.
    ~Unpacker()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Set under the lock, so a waiting _Loop sees it. _Stopping feeds the cancel check,
            // which makes an extraction in progress end as Cancelled.
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void Push(size_t index, const FileItem &item, const ItemPlan &plan)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Only pointers are queued. They point into the vectors ListFetch holds, which outlive
            // this Unpacker because its destructor joins the thread.
            m_todo.push_back(Job{index, &item, &plan});
        }
        m_wake.notify_all();
    }

    // The cabinets checked since the last call; waits up to waitMs for one when there are none.
    std::vector<std::pair<size_t, CheckResult>> Take(int waitMs)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        // With waitMs 0 this returns at once. Run passes 0 while transfers run, so the pool's own
        // wait is the loop's only pause.
        if (m_done.empty() && waitMs > 0)
            m_wake.wait_for(hold, std::chrono::milliseconds(waitMs), [this] { return !m_done.empty(); });
        return std::move(m_done);
    }

private:
    struct Job {
        size_t index;
        const FileItem *item;
        const ItemPlan *plan;
    };

    void _Loop()
    {
        const std::function<bool()> cancelled = [this] { return _Stopping() || m_host.FetchCancelled(); };
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> hold(m_lock);
                // Stop wins over queued jobs: jobs still waiting when the Unpacker is destroyed
                // are dropped.
                m_wake.wait(hold, [this] { return m_stop || !m_todo.empty(); });
                if (m_stop)
                    return;
                job = m_todo.front();
                m_todo.pop_front();
            }
            // Runs outside the lock, so Push and Take never wait for an extraction.
            const CheckResult result = _Check(*job.item, *job.plan, cancelled);
            {
                std::lock_guard<std::mutex> hold(m_lock);
                m_done.emplace_back(job.index, result);
            }
            // Wakes a Take that is waiting for results.
            m_wake.notify_all();
        }
    }

    CheckResult _Check(const FileItem &item, const ItemPlan &plan, const std::function<bool()> &cancelled)
    {
        switch (Unpack(plan.cabinet, plan.unpackFolder, cancelled, m_who)) {
        case UnpackResult::Cancelled: return CheckResult::Cancelled;
        case UnpackResult::Failed: return CheckResult::Failed;
        case UnpackResult::Unpacked: break;
        }
        const std::wstring unpacked = UnpackedFile(item, plan.unpackFolder);
        if (VerifyItemFile(item, unpacked, m_who))
            return CheckResult::Fetched;
        // The wrong file is removed so that no later check takes it for the real one. WrongFile
        // uses up an attempt, while Failed ends the whole fetch.
        MAGA::DelFile(unpacked, true);
        return CheckResult::WrongFile;
    }

    bool _Stopping()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_stop;
    }

    ItemFetchHost &m_host;
    const char *m_who;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_todo;
    std::vector<std::pair<size_t, CheckResult>> m_done;
    bool m_stop;
    std::thread m_thread;
};

// One entry on its way: waiting for a transfer (or a retry), transferring, being unpacked, done.
struct EntryFetch {
    // notBefore is a GetTickCount64 time before which a Waiting entry is not started. resume
    // carries where a cut transfer stopped, and byUtf8Name chooses between the plan's two URLs.
    enum class Phase { Waiting, Transferring, Checking, Fetched };
    Phase phase = Phase::Waiting;
    int failedAttempts = 0;
    bool byUtf8Name = false;
    ULONGLONG notBefore = 0;
    MAGA::ResumePoint resume;
    std::unique_ptr<MAGA::CHttpDownFile> download;
};

// The fetch of a whole list: which entries transfer, which wait, which are done.
class ListFetch {
public:
    ListFetch(const std::vector<FileItem> &items, const std::vector<ItemPlan> &plans, ItemFetchHost &host,
              const char *who)
        : m_items(items), m_plans(plans), m_host(host), m_who(who), m_entries(items.size()), m_unpacker(host, who),
          m_front(0), m_failed(0), m_lastProgress(0)
    {
    }

    FetchResult Run();
    size_t FailedIndex() const { return m_failed; }

private:
    bool _StartDue();
    bool _StartTransfer(size_t index);
    bool _OnTransferEnded(MAGA::CHttpDownFile *download);
    bool _OnChecked(size_t index, CheckResult result);
    bool _FailAttempt(size_t index);
    void _AdvanceFront();
    void _ReportProgress();

    const std::vector<FileItem> &m_items;
    const std::vector<ItemPlan> &m_plans;
    ItemFetchHost &m_host;
    const char *m_who;
    std::vector<EntryFetch> m_entries;
    Unpacker m_unpacker;
    MAGA::CDownloadPool m_pool;  // after the entries: ends their transfers before they go
    // Entries before m_front are all Fetched and are never looked at again. m_failed names the
    // entry that ended a failed fetch.
    size_t m_front;
    size_t m_failed;
    bool m_cancelled = false;
    ULONGLONG m_lastProgress;
};

FetchResult ListFetch::Run()
{
    if (!m_pool.IsOk()) {
        LM_LOG(LOG_ERROR, "[%s] curl_multi_init failed", m_who);
        return FetchResult::Failed;
    }
    // Reports the front as 0 before any transfer starts.
    m_host.OnFetchFront(0);
    while (m_front < m_items.size()) {
        if (m_host.FetchCancelled()) {
            LM_LOG(LOG_WARN, "[%s] cancelled, %d transfers ended unfinished", m_who, static_cast<int>(m_pool.Count()));
            return FetchResult::Cancelled;
        }
        if (!_StartDue())
            return FetchResult::Failed;
        // The pool runs only while it holds transfers. Otherwise the Take below waits up to 100
        // ms, so the loop does not spin.
        if (m_pool.Count() > 0)
            for (MAGA::CHttpDownFile *download : m_pool.Run(kLoopWaitMs))
                if (!_OnTransferEnded(download))
                    return FetchResult::Failed;
        for (const auto &checked : m_unpacker.Take(m_pool.Count() > 0 ? 0 : kLoopWaitMs))
            if (!_OnChecked(checked.first, checked.second))
                return m_cancelled ? FetchResult::Cancelled : FetchResult::Failed;
        _AdvanceFront();
        _ReportProgress();
    }
    return FetchResult::Fetched;
}

// Starts, in list order, what waits and is due, while fewer than kTransfersInFlight run.
bool ListFetch::_StartDue()
{
    const ULONGLONG now = GetTickCount64();
    // The scan starts at the front, in list order, and stops once six transfers run. Example: with
    // the front at 3 and entries 3 to 8 transferring, nothing more starts.
    for (size_t i = m_front; i < m_items.size() && m_pool.Count() < kTransfersInFlight; ++i) {
        EntryFetch &entry = m_entries[i];
        if (entry.phase != EntryFetch::Phase::Waiting || entry.notBefore > now)
            continue;
        const ItemPlan &plan = m_plans[i];
        // A cabinet already at its place goes straight to the Unpacker without a transfer. A
        // missing one uses up an attempt.
        if (plan.url.empty()) {  // lies in a layout already
            if (MAGA::IsFileExist(plan.cabinet) && !MAGA::IsDirExist(plan.cabinet)) {
                entry.phase = EntryFetch::Phase::Checking;
                m_unpacker.Push(i, m_items[i], plan);
                continue;
            }
            LM_LOG(LOG_ERROR, "[%s] layout file missing : %s , %d", m_who, MAGA::ForLog(plan.cabinet).c_str(),
                   static_cast<int>(GetLastError()));
            if (!_FailAttempt(i))
                return false;
            continue;
        }
        // A transfer the pool does not take counts as a failed attempt.
        if (!_StartTransfer(i) && !_FailAttempt(i))
            return false;
    }
    return true;
}

bool ListFetch::_StartTransfer(size_t index)
{
    EntryFetch &entry = m_entries[index];
    const std::string &url = entry.byUtf8Name ? m_plans[index].utf8Url : m_plans[index].url;
    entry.download.reset(new MAGA::CHttpDownFile);
    entry.download->SetTimeout(kItemTransferSeconds);
    entry.download->SetResume(entry.resume);
    if (!entry.resume.Empty())
        LM_LOG(LOG_WARN, "[%s] resume at %lld : %s", m_who, entry.resume.offset, url.c_str());
    // The transfer resumes from entry.resume when that is not empty.
    entry.download->_Init(url.c_str(), m_plans[index].cabinet);
    if (!m_pool.Add(*entry.download)) {
        entry.download.reset();
        return false;
    }
    entry.phase = EntryFetch::Phase::Transferring;
    return true;
}

bool ListFetch::_OnTransferEnded(MAGA::CHttpDownFile *download)
{
    size_t index = m_front;
    // The search starts at the front, since entries before it hold no transfer. A download of no
    // entry is ignored.
    while (index < m_entries.size() && m_entries[index].download.get() != download)
        ++index;
    if (index == m_entries.size())
        return true;
    EntryFetch &entry = m_entries[index];
    const ItemPlan &plan = m_plans[index];
    const std::string &url = entry.byUtf8Name ? plan.utf8Url : plan.url;
    const bool completed = download->GetResult() == CURLE_OK;
    const int code = download->GetHttpCode();
    // 206 is accepted because a resumed transfer is answered with partial content.
    if (completed && (code == 200 || code == 206)) {
        if (entry.byUtf8Name)
            LM_LOG(LOG_WARN, "[%s] found under its UTF-8 name : %s", m_who, url.c_str());
        else if (!plan.utf8Url.empty())
            LM_LOG(LOG_INFO, "[%s] found under its code page 936 name : %s", m_who, url.c_str());
        // Reports the finished size as both total and done, so the front's bar reaches its end.
        if (index == m_front)  // the last of it shows too, however quickly it came
            m_host.OnFetchProgress(download->FileName().c_str(), download->Now(), download->Now());
        entry.download.reset();
        entry.phase = EntryFetch::Phase::Checking;
        m_unpacker.Push(index, m_items[index], plan);
        return true;
    }
    if (completed && code == 404 && !entry.byUtf8Name && !plan.utf8Url.empty()) {
        // No attempt is used and notBefore is unchanged, so the next _StartDue asks for the UTF-8
        // URL at once. The resume point is cleared because it came from the other URL.
        entry.byUtf8Name = true;  // the same attempt, by the other form of the name
        entry.resume = MAGA::ResumePoint();
        entry.download.reset();
        entry.phase = EntryFetch::Phase::Waiting;
        return true;
    }
    LogFailedDownload(m_who, *download, url, plan.cabinet);
    // Kept so that the next attempt continues where this transfer stopped.
    entry.resume = download->ResumeAfter();
    // Example: the code page name gets 404, the UTF-8 name gets 404, one attempt is used, and the
    // next attempt starts with the code page name again.
    if (code == 404)
        entry.byUtf8Name = false;  // neither form is there: the next attempt asks for both again
    entry.download.reset();
    return _FailAttempt(index);
}

bool ListFetch::_OnChecked(size_t index, CheckResult result)
{
    EntryFetch &entry = m_entries[index];
    switch (result) {
    case CheckResult::Fetched:
        entry.phase = EntryFetch::Phase::Fetched;
        return true;
    case CheckResult::WrongFile:
        // Whatever came is not the file: the next attempt starts from its first byte, and a
        // layout's own cabinet is left for the one who made it.
        entry.resume = MAGA::ResumePoint();
        if (!m_plans[index].url.empty())
            MAGA::DelFile(m_plans[index].cabinet, true);
        return _FailAttempt(index);
    case CheckResult::Failed:
        // Unpacking has already retried three times, so the fetch ends here with this entry named.
        m_failed = index;
        return false;
    case CheckResult::Cancelled:
        m_cancelled = true;
        return false;
    }
    return false;
}

// One of the entry's attempts is used up: the next one after a pause, or none is left.
bool ListFetch::_FailAttempt(size_t index)
{
    EntryFetch &entry = m_entries[index];
    // Example: the first and second failures leave the entry Waiting; the third makes
    // failedAttempts 3 and fails the fetch.
    if (++entry.failedAttempts >= kAttempts) {
        m_failed = index;
        return false;
    }
    entry.phase = EntryFetch::Phase::Waiting;
    entry.notBefore = GetTickCount64() + kPauseAfterFailedAttempt;
    return true;
}

void ListFetch::_AdvanceFront()
{
    // m_lastProgress is reset so that the new front's first progress shows at once.
    while (m_front < m_items.size() && m_entries[m_front].phase == EntryFetch::Phase::Fetched) {
        ++m_front;
        m_host.OnFetchFront(m_front);
        m_lastProgress = 0;
    }
}

// The front entry's transfer, a few times a second: the one the user waits for.
void ListFetch::_ReportProgress()
{
    if (m_front >= m_items.size() || m_entries[m_front].phase != EntryFetch::Phase::Transferring)
        return;
    const MAGA::CHttpDownFile &download = *m_entries[m_front].download;
    const ULONGLONG now = GetTickCount64();
    // A total of 0 or less means the size is not known yet, and no progress is reported.
    if (download.Total() <= 0 || now - m_lastProgress < kProgressInterval)
        return;
    m_lastProgress = now;
    m_host.OnFetchProgress(download.FileName().c_str(), download.Total(), download.Now());
}

}  // namespace

int DownloadPackageFile(const std::string &url, const std::wstring &path, bool optional, ItemFetchHost &host,
                        const char *who)
{
    MAGA::CHttpDownFile download;
    download._Init(url.c_str(), path);
    // Through a pool, as the cabinets go: its loop is a checkpoint however silent the server.
    MAGA::CDownloadPool pool;
    // The transfer is never added to the pool, so no loop runs and 0 is returned.
    if (!pool.Add(download)) {
        LogFailedDownload(who, download, url, path);
        return 0;
    }
    bool completed = false;
    while (!completed) {
        if (host.FetchCancelled()) {
            LM_LOG(LOG_WARN, "[%s] cancelled, download ended unfinished : %s", who, url.c_str());
            return 0;
        }
        // The pool holds this one transfer, so any ended transfer it returns is this one.
        completed = !pool.Run(kLoopWaitMs).empty();
    }
    // Only 200 counts here: this transfer sets no resume point, so no 206 is expected.
    if (download.GetResult() == 0 && download.GetHttpCode() == 200)
        return 1;
    if (optional && download.GetResult() == 0 && download.GetHttpCode() == 404)
        return -1;
    LogFailedDownload(who, download, url, path);
    return 0;
}

FetchResult FetchItems(const std::vector<FileItem> &items, const std::vector<ItemPlan> &plans, ItemFetchHost &host,
                       const char *who, size_t *failedIndex)
{
    ListFetch fetch(items, plans, host, who);
    const FetchResult result = fetch.Run();
    // failedIndex is written only for Failed, not for Cancelled.
    if (result == FetchResult::Failed && failedIndex)
        *failedIndex = fetch.FailedIndex();
    return result;
}

FetchResult FetchItem(const FileItem &item, const ItemPlan &plan, ItemFetchHost &host, const char *who)
{
    // The one-element vectors are temporaries that live until the full expression ends. That
    // covers the whole synchronous fetch, during which ListFetch holds references to them.
    return FetchItems({item}, {plan}, host, who, nullptr);
}

bool VerifyItemFile(const FileItem &item, const std::wstring &file, const char *who)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    // The attributes give the size without opening the file. A missing file fails the check.
    if (!GetFileAttributesExW(MAGA::Win32Path(file).c_str(), GetFileExInfoStandard, &data)) {
        LM_LOG(LOG_ERROR, "[%s] unpacked file missing : %s , %d", who, MAGA::ForLog(file).c_str(),
               static_cast<int>(GetLastError()));
        return false;
    }
    const std::string name = MAGA::ForLog(item.name);
    // The two 32-bit halves joined. Example: high 1 and low 0 give 4294967296.
    const ULONGLONG size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (size != static_cast<ULONGLONG>(item.size)) {
        LM_LOG(LOG_ERROR, "[%s] size mismatch : %s , %llu instead of %d", who, name.c_str(), size, item.size);
        return false;
    }
    // The SHA-256 is checked only when the list entry has one, which happens when the package has
    // checksums.
    if (!item.sha256.empty() && MAGA::Sha256OfFile(file) != item.sha256) {
        LM_LOG(LOG_ERROR, "[%s] sha256 mismatch : %s", who, name.c_str());
        return false;
    }
    return true;
}

bool CabinetHoldsItem(const FileItem &item, const std::wstring &cabinet, const std::wstring &scratchFolder,
                      const char *who)
{
    const std::wstring unpacked = UnpackedFile(item, scratchFolder);
    // A file left by an earlier check is removed first, so it cannot pass for this cabinet's
    // content.
    MAGA::DelFile(unpacked, true);
    // A single extraction, with no retry and no cancel check, unlike Unpack. Verification runs
    // only when extraction succeeded.
    const bool holds = CCabinet().ExtractFiles(cabinet, scratchFolder) && VerifyItemFile(item, unpacked, who);
    if (!holds)
        LM_LOG(LOG_WARN, "[%s] cabinet does not hold %s : %s", who, MAGA::ForLog(item.name).c_str(),
               MAGA::ForLog(cabinet).c_str());
    MAGA::DelFile(unpacked, true);
    return holds;
}
