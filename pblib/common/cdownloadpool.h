// Several downloads at once on one thread, over libcurl's multi interface: connections stay
// open and are reused from one file to the next, and each transfer ends on its own.
#pragma once

#include <curl/curl.h>

#include <vector>

#include "pblib/common/chttpdownfile.h"

namespace MAGA {

class CDownloadPool {
public:
    CDownloadPool();
    // Ends, unfinished, whatever still runs; the downloads themselves belong to the caller.
    ~CDownloadPool();

    bool IsOk() const { return m_multi != nullptr; }
    // Starts a download _Init'ed just before (its stall clock runs from _Init); false (logged)
    // when libcurl refuses it.
    bool Add(CHttpDownFile &download);
    // Ends a running download unfinished (its Finish is not called).
    void Remove(CHttpDownFile &download);
    size_t Count() const { return m_running.size(); }

    // Moves the transfers on for at most waitMs and returns those that ended meanwhile, each
    // finished (CHttpDownFile::Finish called). One that received nothing, not even a header
    // byte, for its stall limit ends as timed out. Time between two calls beyond a second (the
    // caller paused) does not count as silence.
    std::vector<CHttpDownFile *> Run(int waitMs);

private:
    CDownloadPool(const CDownloadPool &) = delete;
    CDownloadPool &operator=(const CDownloadPool &) = delete;

    void _End(CHttpDownFile *download, CURLcode result, std::vector<CHttpDownFile *> &ended);

    CURLM *m_multi;
    std::vector<CHttpDownFile *> m_running;
    unsigned long long m_lastRun;
};

}  // namespace MAGA
