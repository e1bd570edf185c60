/*
 * Runs each request through one reused libcurl easy handle. _Prepare clears the last response and
 * sets the URL, timeout, redirect rule, header list and callbacks, then Get or Post picks the
 * method and _Perform runs the transfer. The static callbacks get the object back through the
 * WRITEDATA and HEADERDATA pointers and append body and header bytes to its strings. A
 * process-wide flag set by AbortRequests is checked before each perform and by the progress
 * callback during one.
 */
#include "pblib/common/chttp.h"

#include <windows.h>

#include "pblib/common/ctransfer.h"

namespace MAGA {

namespace {

// Only ever set to 1 here, so after AbortRequests no request in the process can run again.
volatile LONG g_requestsAborted = 0;

}  // namespace

void AbortRequests() { InterlockedExchange(&g_requestsAborted, 1); }

CHttp::CHttp()
    : m_valid(false), m_handle(curl_easy_init()), m_headers(nullptr), m_followLocation(1),
      m_timeout(60), m_status(-1), m_lastCode(0)
{
    // A failed curl_easy_init leaves m_valid false, and _Prepare then refuses every request.
    m_valid = m_handle != nullptr;
}

CHttp::~CHttp() { Release(); }

void CHttp::Release()
{
    if (m_handle) {
        curl_easy_cleanup(m_handle);
        m_handle = nullptr;
    }
    // After Release the handle is gone and m_valid is false, so later Get or Post calls fail in
    // _Prepare.
    m_valid = false;
    curl_slist_free_all(m_headers);
    m_headers = nullptr;
    m_body.clear();
}

void CHttp::AddHeader(const std::string &name, const std::string &value)
{
    // curl_slist_append returns null on failure, so the old list is kept rather than lost.
    if (curl_slist *grown = curl_slist_append(m_headers, (name + ": " + value).c_str()))
        m_headers = grown;
}

size_t CHttp::_OnBody(char *data, size_t size, size_t count, void *self)
{
    static_cast<CHttp *>(self)->m_body.append(data, size * count);
    return size * count;
}

// A non-zero return makes libcurl stop the transfer with CURLE_ABORTED_BY_CALLBACK.
int CHttp::_OnProgress(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return g_requestsAborted ? 1 : 0; }

size_t CHttp::_OnHeader(char *data, size_t size, size_t count, void *self)
{
    static_cast<CHttp *>(self)->m_responseHeaders.append(data, size * count);
    return size * count;
}

bool CHttp::_Prepare(const std::string &url)
{
    if (!m_valid || url.empty())
        return false;
    m_body.clear();
    m_responseHeaders.clear();
    m_status = -1;
    curl_easy_setopt(m_handle, CURLOPT_URL, url.c_str());
    if (m_timeout != 0)
        curl_easy_setopt(m_handle, CURLOPT_TIMEOUT, static_cast<long>(m_timeout));
    curl_easy_setopt(m_handle, CURLOPT_FOLLOWLOCATION, m_followLocation ? 1L : 0L);
    curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, &CHttp::_OnBody);
    curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_handle, CURLOPT_HEADERFUNCTION, &CHttp::_OnHeader);
    curl_easy_setopt(m_handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, m_headers);
    curl_easy_setopt(m_handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_handle, CURLOPT_XFERINFOFUNCTION, &CHttp::_OnProgress);
    ApplyTransferDefaults(m_handle, url);
    return true;
}

bool CHttp::_Perform()
{
    m_lastCode = g_requestsAborted ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(m_handle);
    if (m_lastCode != CURLE_OK) {
        LogProxyRefusal(m_handle, "CHttp");
        return false;
    }
    // On a failed perform this is skipped, so m_status keeps the -1 set in _Prepare.
    curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &m_status);
    return true;
}

bool CHttp::Get(const std::string &url)
{
    if (!_Prepare(url))
        return false;
    // The handle is reused, so a method left by an earlier Post must be switched back here.
    curl_easy_setopt(m_handle, CURLOPT_POST, 0L);
    return _Perform();
}

bool CHttp::Post(const std::string &url, const std::string &data)
{
    if (!_Prepare(url))
        return false;
    curl_easy_setopt(m_handle, CURLOPT_POST, 1L);
    // The length is given, so a body holding zero bytes is sent whole.
    curl_easy_setopt(m_handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
    // libcurl keeps its own copy of the bytes, sized by the length set above.
    curl_easy_setopt(m_handle, CURLOPT_COPYPOSTFIELDS, data.data());
    return _Perform();
}

}  // namespace MAGA
