// A small synchronous HTTP(S) client: one object, one request, status, headers and body kept in
// memory. For downloads into files see chttpdownfile.h.
#pragma once

#include <curl/curl.h>

#include <string>

namespace MAGA {

// Ends the process's requests: for a window closed while a start-up query still waits on a
// server that does not answer.
void AbortRequests();

class CHttp {
public:
    CHttp();
    virtual ~CHttp();

    // Sent as "name: value", in the order added.
    void AddHeader(const std::string &name, const std::string &value);
    void SetTimeout(int seconds) { m_timeout = seconds; }  // whole transfer; 0 = none
    void SetFollowLocation(int follow) { m_followLocation = follow; }
    void Release();

    // True when the transfer was performed, whatever the HTTP status. After AbortRequests
    // every request fails at once (CURLE_ABORTED_BY_CALLBACK) and one under way within a second.
    bool Get(const std::string &url);
    bool Post(const std::string &url, const std::string &data);

    long GetResponseCode() const { return m_status; }  // -1 until a request completed
    int GetLastCode() const { return m_lastCode; }     // libcurl's result of the last perform
    const char *GetBody() const { return m_body.empty() ? nullptr : m_body.data(); }
    size_t GetBodyLength() const { return m_body.size(); }
    // Every header line received, "\r\n" included; with redirects, those of each response.
    std::string GetResponseHeaders() const { return m_responseHeaders; }

private:
    CHttp(const CHttp &) = delete;
    CHttp &operator=(const CHttp &) = delete;

    bool _Prepare(const std::string &url);
    bool _Perform();
    static size_t _OnBody(char *data, size_t size, size_t count, void *self);
    static size_t _OnHeader(char *data, size_t size, size_t count, void *self);
    static int _OnProgress(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    bool m_valid;
    CURL *m_handle;
    curl_slist *m_headers;
    std::string m_body;
    std::string m_responseHeaders;
    int m_followLocation;
    int m_timeout;
    long m_status;
    int m_lastCode;
};

}  // namespace MAGA
