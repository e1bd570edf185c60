#include "pblib/common/chttpdownfile.h"

#include <string.h>

#include <string>

#include "pblib/common/cfileutil.h"
#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"
#include "pblib/common/ctransfer.h"

namespace MAGA {

CHttpDownFile::CHttpDownFile()
    : m_initOk(0), m_overwrite(0), m_transfer(nullptr), m_extraHeaders(nullptr), m_file(nullptr),
      m_url(), m_startOffset(0), m_received(0), m_userData(nullptr), m_progressCallback(nullptr),
      m_timeout(kDefaultTimeout), m_stallSeconds(kDefaultStallSeconds), m_httpCode(0),
      m_result(0)
{
}

CHttpDownFile::~CHttpDownFile()
{
    if (m_transfer)
        curl_easy_cleanup(m_transfer);
    curl_slist_free_all(m_extraHeaders);
    if (m_file)
        fclose(m_file);
}

void CHttpDownFile::_Init(const char *url, const std::wstring &localPath)
{
    m_overwrite = 1;
    if (!url || !*url || localPath.empty()) {
        LM_LOG(LOG_ERROR, "[CHttpDownFile::_Init] param err url : %s, file : %s", url ? url : "",
               ForLog(localPath).c_str());
        return;
    }
    // Cutting it would fetch something else than asked: refuse instead.
    if (strlen(url) >= sizeof m_url - 1) {
        LM_LOG(LOG_ERROR, "[CHttpDownFile::_Init] url too long : %d", static_cast<int>(strlen(url)));
        return;
    }
    strcpy(m_url, url);
    m_localPath = localPath;
    m_fileName = GetFileNameFromPath(m_localPath);

    if (!_InitFileInfo())
        return;

    m_transfer = curl_easy_init();
    if (!m_transfer) {
        LM_LOG(LOG_ERROR, "[CHttpDownFile::_Init] curl_easy_init failed");
        return;
    }
    curl_easy_setopt(m_transfer, CURLOPT_URL, m_url);
    curl_easy_setopt(m_transfer, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(m_transfer, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_transfer, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(m_startOffset));
    curl_easy_setopt(m_transfer, CURLOPT_WRITEFUNCTION, &CHttpDownFile::_OnData);
    curl_easy_setopt(m_transfer, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_transfer, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_transfer, CURLOPT_XFERINFOFUNCTION, &CHttpDownFile::_OnProgress);
    curl_easy_setopt(m_transfer, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(m_transfer, CURLOPT_TIMEOUT, static_cast<long>(m_timeout));
    // A server that says nothing, in its TLS handshake, before its headers or in the middle,
    // ends the attempt after the stall limit.
    curl_easy_setopt(m_transfer, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_stallSeconds));
    curl_easy_setopt(m_transfer, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_transfer, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_stallSeconds));
    ApplyTransferDefaults(m_transfer);
    m_initOk = 1;
}

bool CHttpDownFile::_InitFileInfo()
{
    m_file = _wfopen(Win32Path(m_localPath).c_str(), L"wb+");
    if (!m_file) {
        LM_LOG(LOG_ERROR, "[CHttpDownFile::_InitFileInfo] fopen failed(%s) : %d", ForLog(m_localPath).c_str(),
               static_cast<int>(GetLastError()));
        return false;
    }
    setvbuf(m_file, nullptr, _IOFBF, 256 * 1024);  // fewer, larger writes for big cabinets
    fseek(m_file, 0, SEEK_END);
    m_startOffset = static_cast<double>(ftell(m_file));
    fseek(m_file, 0, SEEK_SET);
    return true;
}

size_t CHttpDownFile::_OnData(char *data, size_t size, size_t count, void *self)
{
    return fwrite(data, size, count, static_cast<CHttpDownFile *>(self)->m_file) * size;
}

int CHttpDownFile::_OnProgress(void *self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    CHttpDownFile *download = static_cast<CHttpDownFile *>(self);
    download->m_received = static_cast<double>(now);
    if (!download->m_progressCallback)
        return 0;
    int abort = 0;
    download->m_progressCallback(download->m_userData, static_cast<double>(total),
                                 download->m_startOffset + download->m_received, download->m_fileName.c_str(),
                                 &abort);
    return abort ? -1 : 0;
}

int CHttpDownFile::StartDown()
{
    if (!m_initOk)
        return 0;
    m_result = curl_easy_perform(m_transfer);
    long httpCode = 0;
    curl_easy_getinfo(m_transfer, CURLINFO_RESPONSE_CODE, &httpCode);
    m_httpCode = static_cast<int>(httpCode);
    // Complete on disk before the caller looks at it; a failed final flush is a failed download.
    if (fclose(m_file) != 0 && m_result == CURLE_OK)
        m_result = CURLE_WRITE_ERROR;
    m_file = nullptr;
    if (m_result != CURLE_OK) {
        LM_LOG(LOG_ERROR, "[CHttpDownFile::StartDown] curl_easy_perform failed : %d", m_result);
        return 0;
    }
    return 1;
}

}  // namespace MAGA
