#include "pblib/common/chttpdownfile.h"

#include <windows.h>
#include <io.h>
#include <string.h>

#include <string>

#include "pblib/common/cfileutil.h"
#include "pblib/common/clog.h"
#include "pblib/common/cstrutil.h"
#include "pblib/common/ctransfer.h"

namespace MAGA {

namespace {

// The value of a header line "Name: value\r\n" when its name is name (any case), else false.
bool HeaderValue(const std::string &line, const char *name, std::string &value)
{
    const size_t n = strlen(name);
    if (line.size() <= n || line[n] != ':' || _strnicmp(line.c_str(), name, n) != 0)
        return false;
    const size_t first = line.find_first_not_of(" \t", n + 1);
    const size_t last = line.find_last_not_of(" \t\r\n");
    value = first == std::string::npos || last < first ? std::string() : line.substr(first, last - first + 1);
    return true;
}

}  // namespace

CHttpDownFile::CHttpDownFile()
    : m_initOk(0), m_transfer(nullptr), m_extraHeaders(nullptr), m_file(nullptr), m_url(), m_resumedAt(0),
      m_received(0), m_total(0), m_lastActivity(0), m_bodyStarted(false), m_status(0), m_acceptsRanges(false),
      m_rangeStart(-1), m_userData(nullptr), m_progressCallback(nullptr), m_timeout(kDefaultTimeout),
      m_stallSeconds(kDefaultStallSeconds), m_httpCode(0), m_result(0)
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

    if (!_OpenFile())
        return;

    m_transfer = curl_easy_init();
    if (!m_transfer) {
        LM_LOG(LOG_ERROR, "[CHttpDownFile::_Init] curl_easy_init failed");
        return;
    }
    curl_easy_setopt(m_transfer, CURLOPT_URL, m_url);
    curl_easy_setopt(m_transfer, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_transfer, CURLOPT_HEADERFUNCTION, &CHttpDownFile::_OnHeader);
    curl_easy_setopt(m_transfer, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_transfer, CURLOPT_WRITEFUNCTION, &CHttpDownFile::_OnData);
    curl_easy_setopt(m_transfer, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_transfer, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_transfer, CURLOPT_XFERINFOFUNCTION, &CHttpDownFile::_OnProgress);
    curl_easy_setopt(m_transfer, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(m_transfer, CURLOPT_TIMEOUT, static_cast<long>(m_timeout));
    if (!m_resume.Empty()) {
        // If-Range: the rest only if the file is still the same, else the whole new one.
        const std::string range = std::to_string(m_resume.offset) + "-";
        curl_easy_setopt(m_transfer, CURLOPT_RANGE, range.c_str());
        m_extraHeaders = curl_slist_append(nullptr, ("If-Range: " + m_resume.validator).c_str());
        curl_easy_setopt(m_transfer, CURLOPT_HTTPHEADER, m_extraHeaders);
    }
    ApplyTransferDefaults(m_transfer, m_url);
    m_lastActivity = GetTickCount64();
    m_initOk = 1;
}

// The destination, empty, or for a resumed attempt holding exactly the bytes before the
// resume offset.
bool CHttpDownFile::_OpenFile()
{
    const std::wstring path = Win32Path(m_localPath);
    if (!m_resume.Empty()) {
        m_file = _wfopen(path.c_str(), L"r+b");
        if (m_file && (_filelengthi64(_fileno(m_file)) < m_resume.offset ||
                       _chsize_s(_fileno(m_file), m_resume.offset) != 0 || _fseeki64(m_file, 0, SEEK_END) != 0)) {
            fclose(m_file);
            m_file = nullptr;
        }
        if (m_file)
            m_resumedAt = m_resume.offset;
        else
            m_resume = ResumePoint();
    }
    if (!m_file)
        m_file = _wfopen(path.c_str(), L"wb+");
    if (!m_file) {
        LM_LOG(LOG_ERROR, "[CHttpDownFile::_InitFileInfo] fopen failed(%s) : %d", ForLog(m_localPath).c_str(),
               static_cast<int>(GetLastError()));
        return false;
    }
    setvbuf(m_file, nullptr, _IOFBF, 64 * 1024);  // fewer, larger writes; several transfers at once each hold one
    return true;
}

void CHttpDownFile::_OnHeaderLine(const std::string &line)
{
    std::string value;
    if (line.compare(0, 5, "HTTP/") == 0) {  // a new answer (after a redirect, or a 100): forget the last
        const size_t space = line.find(' ');
        m_status = space == std::string::npos ? 0 : atoi(line.c_str() + space + 1);
        m_acceptsRanges = false;
        m_validator.clear();
        m_rangeStart = -1;
    } else if (HeaderValue(line, "Accept-Ranges", value)) {
        m_acceptsRanges = _stricmp(value.c_str(), "bytes") == 0;
    } else if (HeaderValue(line, "ETag", value)) {
        if (value.compare(0, 2, "W/") != 0 && !value.empty())  // a weak tag cannot vouch for bytes
            m_validator = value;
    } else if (HeaderValue(line, "Last-Modified", value)) {
        if (m_validator.empty() || m_validator[0] != '"')  // a strong tag wins over a date
            m_validator = value;
    } else if (HeaderValue(line, "Content-Range", value)) {
        if (_strnicmp(value.c_str(), "bytes ", 6) == 0)
            m_rangeStart = _atoi64(value.c_str() + 6);
    }
}

size_t CHttpDownFile::_OnHeader(char *data, size_t size, size_t count, void *self)
{
    CHttpDownFile *download = static_cast<CHttpDownFile *>(self);
    download->m_lastActivity = GetTickCount64();
    download->_OnHeaderLine(std::string(data, size * count));
    return size * count;
}

// The answer's body begins: a part that continues the file where asked, or the whole file
// (or an error page), which replaces whatever an earlier attempt left.
bool CHttpDownFile::_StartBody()
{
    m_bodyStarted = true;
    if (m_status == 206) {
        if (m_resume.Empty() || m_rangeStart != m_resume.offset) {
            LM_LOG(LOG_ERROR, "[CHttpDownFile::StartDown] part does not continue the file : %lld instead of %lld",
                   m_rangeStart, m_resume.offset);
            return false;
        }
        return true;
    }
    m_resumedAt = 0;
    m_received = 0;
    return fflush(m_file) == 0 && _chsize_s(_fileno(m_file), 0) == 0 && _fseeki64(m_file, 0, SEEK_SET) == 0;
}

size_t CHttpDownFile::_OnData(char *data, size_t size, size_t count, void *self)
{
    CHttpDownFile *download = static_cast<CHttpDownFile *>(self);
    download->m_lastActivity = GetTickCount64();
    if (!download->m_bodyStarted && !download->_StartBody())
        return 0;
    const size_t written = fwrite(data, size, count, download->m_file) * size;
    download->m_received += static_cast<double>(written);
    return written;
}

int CHttpDownFile::_OnProgress(void *self, curl_off_t total, curl_off_t, curl_off_t, curl_off_t)
{
    CHttpDownFile *download = static_cast<CHttpDownFile *>(self);
    download->m_total = total > 0 ? static_cast<double>(download->m_resumedAt + total) : 0;
    if (!download->m_progressCallback)
        return 0;
    int abort = 0;
    download->m_progressCallback(download->m_userData, download->m_total, download->Now(),
                                 download->m_fileName.c_str(), &abort);
    return abort ? -1 : 0;
}

int CHttpDownFile::StartDown()
{
    if (!m_initOk)
        return 0;
    // A server that says nothing, in its TLS handshake, before its headers or in the middle,
    // ends the attempt after the stall limit.
    curl_easy_setopt(m_transfer, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_stallSeconds));
    curl_easy_setopt(m_transfer, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_transfer, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_stallSeconds));
    return Finish(curl_easy_perform(m_transfer));
}

int CHttpDownFile::Finish(CURLcode result)
{
    if (!m_file)
        return 0;
    m_result = result;
    long httpCode = 0;
    curl_easy_getinfo(m_transfer, CURLINFO_RESPONSE_CODE, &httpCode);
    m_httpCode = static_cast<int>(httpCode);
    // An answer without a body still replaces what an earlier attempt left.
    if (m_result == CURLE_OK && !m_bodyStarted && !_StartBody())
        m_result = CURLE_WRITE_ERROR;
    // Complete on disk before the caller looks at it; a failed final flush is a failed download.
    if (fclose(m_file) != 0 && m_result == CURLE_OK)
        m_result = CURLE_WRITE_ERROR;
    m_file = nullptr;
    if (m_result != CURLE_OK) {
        LM_LOG(LOG_ERROR, "[CHttpDownFile::StartDown] curl_easy_perform failed : %d", m_result);
        LogProxyRefusal(m_transfer, "CHttpDownFile::StartDown");
        return 0;
    }
    return 1;
}

ResumePoint CHttpDownFile::ResumeAfter() const
{
    ResumePoint resume;
    const bool partOfTheFile = m_status == 200 || m_status == 206;
    if (!partOfTheFile || !m_acceptsRanges || m_validator.empty() || m_result == CURLE_WRITE_ERROR)
        return resume;
    resume.offset = m_resumedAt + static_cast<long long>(m_received);
    resume.validator = m_validator;
    return resume;
}

}  // namespace MAGA
