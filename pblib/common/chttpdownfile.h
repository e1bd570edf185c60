// Downloads one URL into one local file, streaming to disk, with a progress callback that can
// abort the transfer. One object per attempt: set up with _Init, run once with StartDown. The
// size comes with the answer itself: no separate size query costs a round trip first.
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

class CHttpDownFile {
public:
    static const int kDefaultTimeout = 1200;      // seconds for the whole transfer
    static const int kDefaultStallSeconds = 30;  // a transfer that receives nothing this long fails

    CHttpDownFile();
    virtual ~CHttpDownFile();

    // Set before _Init: _Init hands them to libcurl.
    void SetUserData(void *userData) { m_userData = userData; }
    void SetProgressCallback(DownProgressCallback callback) { m_progressCallback = callback; }
    void SetTimeout(int seconds) { m_timeout = seconds; }
    void SetStallSeconds(int seconds) { m_stallSeconds = seconds; }

    // Creates the destination empty and prepares the transfer; success shows in IsInitOk. URLs
    // of 1023 characters or more are refused; the path may be of any length.
    void _Init(const char *url, const std::wstring &localPath);
    bool IsInitOk() const { return m_initOk == 1; }

    // 1 when libcurl reports success (an error page such as 404 included: check GetHttpCode).
    int StartDown();

    int GetHttpCode() const { return m_httpCode; }
    int GetResult() const { return m_result; }

private:
    CHttpDownFile(const CHttpDownFile &) = delete;
    CHttpDownFile &operator=(const CHttpDownFile &) = delete;

    bool _InitFileInfo();
    static size_t _OnData(char *data, size_t size, size_t count, void *self);
    static int _OnProgress(void *self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t);

    int m_initOk;
    int m_overwrite;
    CURL *m_transfer;
    curl_slist *m_extraHeaders;
    FILE *m_file;
    std::wstring m_localPath;
    char m_url[1024];
    std::wstring m_fileName;
    double m_startOffset;
    double m_received;
    void *m_userData;
    DownProgressCallback m_progressCallback;
    int m_timeout;
    int m_stallSeconds;
    int m_httpCode;
    int m_result;
};

}  // namespace MAGA
