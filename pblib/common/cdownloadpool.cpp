/*
 * Runs several CHttpDownFile transfers on one libcurl multi handle and keeps the running ones in
 * m_running by pointer, without owning them. Add registers a download's easy handle, and Run
 * polls, performs and collects the finished transfers. Run and Remove both take a download out of
 * m_running and out of the multi handle together.
 */
#include "pblib/common/cdownloadpool.h"

#include <windows.h>

#include <algorithm>

#include "pblib/common/clog.h"

namespace MAGA {

namespace {

// A gap between two runs longer than this was a pause of the caller, not of the servers.
const unsigned long long kRunGap = 1000;
// Several transfers share the memory one big read buffer would take.
const long kPooledBufferSize = 128 * 1024;

}  // namespace

CDownloadPool::CDownloadPool() : m_multi(curl_multi_init()), m_lastRun(GetTickCount64()) {}

CDownloadPool::~CDownloadPool()
{
    for (CHttpDownFile *download : m_running)
        curl_multi_remove_handle(m_multi, download->Handle());
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

bool CDownloadPool::Add(CHttpDownFile &download)
{
    if (!m_multi || !download.IsInitOk())
        return false;
    // Set before the handle joins the multi handle, so each pooled transfer reads into 128 KiB.
    curl_easy_setopt(download.Handle(), CURLOPT_BUFFERSIZE, kPooledBufferSize);
    const CURLMcode added = curl_multi_add_handle(m_multi, download.Handle());
    if (added != CURLM_OK) {
        LM_LOG(LOG_ERROR, "[CDownloadPool::Add] curl_multi_add_handle failed : %d", static_cast<int>(added));
        return false;
    }
    m_running.push_back(&download);
    return true;
}

void CDownloadPool::Remove(CHttpDownFile &download)
{
    auto found = std::find(m_running.begin(), m_running.end(), &download);
    if (found == m_running.end())
        return;
    curl_multi_remove_handle(m_multi, download.Handle());
    m_running.erase(found);
}

void CDownloadPool::_End(CHttpDownFile *download, CURLcode result, std::vector<CHttpDownFile *> &ended)
{
    Remove(*download);
    download->Finish(result);
    ended.push_back(download);
}

std::vector<CHttpDownFile *> CDownloadPool::Run(int waitMs)
{
    std::vector<CHttpDownFile *> ended;
    if (!m_multi)
        return ended;
    // Time since the previous Run ended. Beyond one second it is credited to each download's
    // activity clock, so a pause of the caller is not taken for silence of the server.
    const unsigned long long gap = GetTickCount64() - m_lastRun;
    if (gap > kRunGap)
        for (CHttpDownFile *download : m_running)
            download->PostponeActivity(gap);

    int active = 0;
    curl_multi_poll(m_multi, nullptr, 0, waitMs, nullptr);
    curl_multi_perform(m_multi, &active);
    int queued = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        // Matches the finished easy handle back to its download. _End removes that download, so
        // the stall check below no longer sees it.
        auto owner = std::find_if(m_running.begin(), m_running.end(),
                                  [message](CHttpDownFile *d) { return d->Handle() == message->easy_handle; });
        if (owner != m_running.end())
            _End(*owner, message->data.result, ended);
    }

    const unsigned long long now = GetTickCount64();
    // Walks backwards because _End erases from m_running, and indexes below the erased one stay
    // valid. With StallSeconds 30, a download silent for 30000 ms or more ends as timed out.
    for (size_t i = m_running.size(); i-- > 0;) {
        CHttpDownFile *download = m_running[i];
        if (now - download->LastActivity() >= static_cast<unsigned long long>(download->StallSeconds()) * 1000) {
            LM_LOG(LOG_ERROR, "[CDownloadPool::Run] nothing received for %d s, transfer ended", download->StallSeconds());
            _End(download, CURLE_OPERATION_TIMEDOUT, ended);
        }
    }
    m_lastRun = now;
    return ended;
}

}  // namespace MAGA
