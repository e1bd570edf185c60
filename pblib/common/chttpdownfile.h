// Downloads one URL into one local file, streaming to disk, with a progress callback that can
// abort the transfer. One object per attempt: set up with _Init, run once with StartDown, or
// run among others by a CDownloadPool. The size comes with the answer itself: no separate size
// query costs a round trip first. An attempt can continue where an earlier one was cut off.
#pragma once

#include <curl/curl.h>
#include <stdio.h>

#include <string>

namespace MAGA {

// (userData, total bytes announced or 0 while unknown, bytes so far, file name, abort out) ->
// ignored result. Called at least about once a second from the start, before the first byte and
// while the size is unknown too; setting *abort to non-zero stops the transfer with
// CURLE_ABORTED_BY_CALLBACK.
typedef int (*DownProgressCallback)(void *userData, double total, double now, const wchar_t *fileName,
                                    int *abort);

// Where a cut transfer can go on: the bytes already on disk and the validator (a strong ETag
// or a Last-Modified date) of the answer they came from. Empty: start from the first byte.
struct ResumePoint {
    long long offset = 0;
    std::string validator;
    bool Empty() const { return offset <= 0 || validator.empty(); }
};

class CHttpDownFile {
public:
    static const int kDefaultTimeout = 1200;     // seconds for the whole transfer
    static const int kDefaultStallSeconds = 30;  // a transfer that receives nothing this long fails

    CHttpDownFile();
    virtual ~CHttpDownFile();

    // Set before _Init: _Init hands them to libcurl.
    void SetUserData(void *userData) { m_userData = userData; }
    void SetProgressCallback(DownProgressCallback callback) { m_progressCallback = callback; }
    void SetTimeout(int seconds) { m_timeout = seconds; }
    void SetStallSeconds(int seconds) { m_stallSeconds = seconds; }
    // Asks only for the rest of the file, if it is still the one the validator names; a server
    // that sends the whole file instead gets it written from the start.
    void SetResume(const ResumePoint &resume) { m_resume = resume; }

    // Prepares the destination (empty, or kept up to the resume offset) and the transfer;
    // success shows in IsInitOk. URLs of 1023 characters or more are refused; the path may be
    // of any length.
    void _Init(const char *url, const std::wstring &localPath);
    bool IsInitOk() const { return m_initOk == 1; }

    // 1 when libcurl reports success (an error page such as 404 included: check GetHttpCode).
    int StartDown();

    int GetHttpCode() const { return m_httpCode; }
    int GetResult() const { return m_result; }
    // Where a next attempt may go on after this one failed: empty unless the server takes
    // ranges, named its file with a validator and some of it arrived.
    ResumePoint ResumeAfter() const;

    // For a pool that runs the transfer itself: the libcurl handle, the file's size and the
    // bytes on disk so far (size 0 while unknown), the tick of the last byte received (of
    // headers or body), and the end of the transfer with libcurl's result.
    CURL *Handle() const { return m_transfer; }
    double Total() const { return m_total; }
    double Now() const { return static_cast<double>(m_resumedAt) + m_received; }
    unsigned long long LastActivity() const { return m_lastActivity; }
    void PostponeActivity(unsigned long long ms) { m_lastActivity += ms; }
    int StallSeconds() const { return m_stallSeconds; }
    const std::wstring &FileName() const { return m_fileName; }
    int Finish(CURLcode result);

private:
    CHttpDownFile(const CHttpDownFile &) = delete;
    CHttpDownFile &operator=(const CHttpDownFile &) = delete;

    bool _OpenFile();
    bool _StartBody();
    void _OnHeaderLine(const std::string &line);
    static size_t _OnHeader(char *data, size_t size, size_t count, void *self);
    static size_t _OnData(char *data, size_t size, size_t count, void *self);
    static int _OnProgress(void *self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t);

    int m_initOk;
    CURL *m_transfer;
    curl_slist *m_extraHeaders;
    FILE *m_file;
    std::wstring m_localPath;
    char m_url[1024];
    std::wstring m_fileName;
    ResumePoint m_resume;
    long long m_resumedAt;  // the file's offset where this answer's body starts
    double m_received;  // body bytes of this answer written to the file
    double m_total;
    unsigned long long m_lastActivity;
    bool m_bodyStarted;
    // What the last answer's headers said.
    int m_status;
    bool m_acceptsRanges;
    std::string m_validator;
    long long m_rangeStart;
    void *m_userData;
    DownProgressCallback m_progressCallback;
    int m_timeout;
    int m_stallSeconds;
    int m_httpCode;
    int m_result;
};

}  // namespace MAGA
