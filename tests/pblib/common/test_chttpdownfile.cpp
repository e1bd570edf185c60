/*
 * Tests CHttpDownFile, which downloads one URL into a file with a single StartDown call, returning
 * 1 for a finished transfer and 0 otherwise. Download installs the progress recorder and time
 * limit, calls _Init, runs StartDown and keeps its return in started. Progress records each
 * callback call and can ask for an abort at once or after a delay. SilentServer accepts TCP
 * connections but never sends a byte, for the cancel and stall cases. The tests check result
 * codes, HTTP status, file contents, progress numbers, log lines and how many requests the server
 * saw.
 */
#include "pblib/common/chttpdownfile.h"

#include <winsock2.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pblib/common/cfileutil.h"
#include "pblib/common/ctransfer.h"
#include "tests/support/plainlistener.h"
#include "tests/support/testserver.h"
#include "tests/support/testsupport.h"

namespace {

using lmtest::ServerFaults;
using lmtest::TestServer;

// started is taken when the object is built, so assigning a fresh Progress() also restarts its
// clock.
struct Progress {
    std::vector<std::pair<double, double>> calls;  // (total, now)
    std::wstring fileName;
    bool abortAtOnce = false;
    DWORD abortAfter = 0;  // milliseconds after the start; 0: never
    DWORD started = GetTickCount(), abortedAt = 0;
};

// The callback asks for an abort through *abort, not through its return value, which is always 0.
// With abortAfter 500, every call from 500 ms after started on sets the flag; abortedAt keeps the
// time of the first such call only.
int RecordProgress(void *user, double total, double now, const wchar_t *fileName, int *abort)
{
    Progress *progress = static_cast<Progress *>(user);
    progress->calls.emplace_back(total, now);
    progress->fileName = fileName;
    const bool late = progress->abortAfter && GetTickCount() - progress->started >= progress->abortAfter;
    if (progress->abortAtOnce || late) {
        *abort = 1;
        if (!progress->abortedAt)
            progress->abortedAt = GetTickCount();
    }
    return 0;
}

// A server that takes connections and never says a word: not even its side of the TLS
// handshake. The connections wait in the listen queue.
class SilentServer {
public:
    // Binding to loopback with port 0 lets the system choose a free port, which getsockname then
    // reads back for the URL.
    SilentServer() : m_socket(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP))
    {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address);
        // The socket listens but never accepts, so connections wait in the backlog of 8 and no TLS
        // handshake ever starts.
        listen(m_socket, 8);
        getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length);
        m_url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ~SilentServer() { closesocket(m_socket); }
    const std::string &Url() const { return m_url; }

private:
    SOCKET m_socket;
    std::string m_url;
};

class CHttpDownFileTest : public testing::Test {
protected:
    void SetUp() override { MAGA::SetTrustedCaFile(TestServer::Get().CaFile()); }

    // Sets up and runs one download; the object is returned for its results.
    std::unique_ptr<MAGA::CHttpDownFile> Download(const std::string &path, const std::string &target,
                                                  int timeout = MAGA::CHttpDownFile::kDefaultTimeout)
    {
        std::unique_ptr<MAGA::CHttpDownFile> download(new MAGA::CHttpDownFile);
        download->SetUserData(&progress);
        download->SetProgressCallback(RecordProgress);
        download->SetTimeout(timeout);
        download->_Init((TestServer::Get().Url() + path).c_str(), lmtest::Wide(target));
        // started stays -1 until StartDown has returned.
        started = download->StartDown();
        return download;
    }

    lmtest::ScratchDir dir;
    lmtest::LogCapture log;
    Progress progress;
    int started = -1;
};

TEST_F(CHttpDownFileTest, DownloadsIntoAFileWithSizeAndProgress)
{
    const std::string target = dir / "random.bin";
    lmtest::WriteFileBytes(target, std::string(400 * 1024, 'o'));  // older and longer: emptied first
    auto download = Download("/files/random-300k.bin", target);

    EXPECT_EQ(1, started);
    EXPECT_EQ(200, download->GetHttpCode());
    EXPECT_EQ(CURLE_OK, download->GetResult());
    EXPECT_EQ(lmtest::ReadFileBytes(TestServer::Get().RootPath("files\\random-300k.bin")), lmtest::ReadFileBytes(target));
    ASSERT_FALSE(progress.calls.empty());
    EXPECT_EQ(L"random.bin", progress.fileName);
    for (auto &call : progress.calls)  // 0 until the answer's headers say the size
        EXPECT_TRUE(call.first == 0 || call.first == 300.0 * 1024) << call.first;
    // The last report has both total and received equal to the file's 300 KiB.
    EXPECT_EQ(300.0 * 1024, progress.calls.back().first);
    EXPECT_EQ(300.0 * 1024, progress.calls.back().second);
}

// Without a length the size stays 0, but the reports go on: a cancel reaches the transfer.
TEST_F(CHttpDownFileTest, UnknownLengthStillReportsProgress)
{
    ServerFaults faults(R"({"/files/random-300k.bin": {"no_length": true}})");
    const std::string target = dir / "random.bin";
    Download("/files/random-300k.bin", target);
    EXPECT_EQ(1, started);
    ASSERT_FALSE(progress.calls.empty());
    for (auto &call : progress.calls)
        EXPECT_EQ(0, call.first);
    EXPECT_EQ(300.0 * 1024, progress.calls.back().second);
    EXPECT_EQ(300u * 1024, lmtest::ReadFileBytes(target).size());
}

// A cancel takes effect within about a second however the server behaves: silent before its
// first byte, or slow with no length given. Without a cancel, a server that sends nothing for
// the stall limit fails the attempt instead of holding it for the whole time limit.
TEST_F(CHttpDownFileTest, CancelWithinASecondAndStallsEndTheAttempt)
{
    SilentServer silent;
    struct Case {
        const char *what, *faults;
        std::string url;
        DWORD abortAfter;
        CURLcode result;
    } cases[] = {
        {"silent, cancelled", "{}", silent.Url() + "/x.cab", 500, CURLE_ABORTED_BY_CALLBACK},
        {"no length and slow, cancelled", R"({"/files/random-300k.bin": {"no_length": true, "slow_ms": 300}})",
         TestServer::Get().Url() + "/files/random-300k.bin", 800, CURLE_ABORTED_BY_CALLBACK},
        {"silent, stalled", "{}", silent.Url() + "/x.cab", 0, CURLE_OPERATION_TIMEDOUT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ServerFaults faults(c.faults);
        // Resets the record and the clock for each case, because the fixture's Progress is shared.
        progress = Progress();
        progress.abortAfter = c.abortAfter;
        MAGA::CHttpDownFile download;
        download.SetUserData(&progress);
        download.SetProgressCallback(RecordProgress);
        download.SetStallSeconds(2);
        download._Init(c.url.c_str(), lmtest::Wide(dir / "x.cab"));
        EXPECT_EQ(0, download.StartDown());
        const DWORD ended = GetTickCount();
        EXPECT_EQ(c.result, download.GetResult());
        if (c.abortAfter) {
            ASSERT_NE(0u, progress.abortedAt);
            // The transfer must end within 1500 ms of the first abort request.
            EXPECT_LT(ended - progress.abortedAt, 1500u) << "the cancel took effect late";
        } else {
            EXPECT_LT(ended - progress.started, 10000u) << "the stall limit, not the time limit, ended it";
        }
    }
}

TEST_F(CHttpDownFileTest, CallbackAbortStopsTheTransfer)
{
    // Asking for an abort on the first call must stop the transfer after exactly one report; 42 in
    // the log is CURLE_ABORTED_BY_CALLBACK.
    progress.abortAtOnce = true;
    auto download = Download("/files/random-300k.bin", dir / "random.bin");
    EXPECT_EQ(0, started);
    EXPECT_EQ(CURLE_ABORTED_BY_CALLBACK, download->GetResult());
    EXPECT_EQ(1u, progress.calls.size());
    EXPECT_TRUE(log.Contains("[CHttpDownFile::StartDown] curl_easy_perform failed : 42"));
}

TEST_F(CHttpDownFileTest, ErrorPageIsAFinishedTransferWithItsCode)
{
    const std::string target = dir / "missing.cab";
    auto download = Download("/files/missing.cab", target);
    // A 404 still counts as a finished transfer, so StartDown returns 1 and the error page's body
    // lands in the target file.
    EXPECT_EQ(1, started);
    EXPECT_EQ(404, download->GetHttpCode());
    EXPECT_FALSE(lmtest::ReadFileBytes(target).empty());  // the error page
}

TEST_F(CHttpDownFileTest, BrokenTransfersFail)
{
    struct Case {
        const char *faults;
        int timeout;
        CURLcode result;
    } cases[] = {
        {R"({"/files/random-300k.bin": {"cut": true}})", 60, CURLE_PARTIAL_FILE},
        {R"({"/files/random-300k.bin": {"slow_ms": 300}})", 1, CURLE_OPERATION_TIMEDOUT},
    };
    for (const Case &c : cases) {
        ServerFaults faults(c.faults);
        auto download = Download("/files/random-300k.bin", dir / "random.bin", c.timeout);
        EXPECT_EQ(0, started) << c.faults;
        EXPECT_EQ(c.result, download->GetResult()) << c.faults;
    }
}

TEST_F(CHttpDownFileTest, RedirectIsFollowed)
{
    ServerFaults faults(R"({"/files/moved": {"redirect": "/files/hello.txt"}})");
    const std::string target = dir / "hello.txt";
    auto download = Download("/files/moved", target);
    EXPECT_EQ(1, started);
    EXPECT_EQ(200, download->GetHttpCode());
    EXPECT_EQ("hello from lmserve\n", lmtest::ReadFileBytes(target));
}

TEST_F(CHttpDownFileTest, NothingIsFetchedInTheClearNotEvenAfterARedirect)
{
    lmtest::PlainListener plain;
    const std::string target = dir / "hello.txt";
    // The plain URL is used directly, without the progress callback, and must be refused before
    // any connection is made.
    auto direct = std::unique_ptr<MAGA::CHttpDownFile>(new MAGA::CHttpDownFile);
    direct->_Init((plain.Url() + "/files/hello.txt").c_str(), lmtest::Wide(target));
    EXPECT_EQ(0, direct->StartDown());
    EXPECT_EQ(CURLE_UNSUPPORTED_PROTOCOL, direct->GetResult());

    ServerFaults faults(R"({"/files/moved": {"redirect": ")" + plain.Url() + R"(/files/hello.txt"}})");
    auto redirected = Download("/files/moved", target);
    EXPECT_EQ(0, started);
    EXPECT_EQ(CURLE_UNSUPPORTED_PROTOCOL, redirected->GetResult());
    Sleep(300);
    EXPECT_EQ(0, plain.Connections()) << "the plain listener heard from nobody";
}

TEST_F(CHttpDownFileTest, RedirectLoopEndsAfterFiveRedirects)
{
    ServerFaults faults(R"({"/files/loop": {"redirect": "/files/loop"}})");
    const size_t mark = TestServer::Get().RequestCount();
    auto download = Download("/files/loop", dir / "loop.bin");
    EXPECT_EQ(0, started);
    EXPECT_EQ(CURLE_TOO_MANY_REDIRECTS, download->GetResult());
    size_t gets = 0;
    // Counts the GET requests the server saw since mark: one for the first request and one per
    // redirect, 1 + 5 = 6.
    for (const Json::Value &request : TestServer::Get().RequestsSince(mark))
        gets += request["method"].asString() == "GET" ? 1 : 0;
    EXPECT_EQ(1u + MAGA::kMaxRedirects, gets) << "the first request and five redirects";
}

TEST_F(CHttpDownFileTest, BadArgumentsAreRefusedWithoutARequest)
{
    const size_t mark = TestServer::Get().RequestCount();
    const std::string url = TestServer::Get().Url() + "/files/hello.txt";
    // The query is padded so the URL is exactly 1023 characters long; the log shows that this
    // length is refused.
    const std::string longUrl = url + "?" + std::string(1023 - url.size() - 1, 'q');
    ASSERT_EQ(1023u, longUrl.size());
    const std::wstring path = lmtest::Wide(dir / "a");
    struct Case {
        const char *url;
        std::wstring path;
        const char *logged;
    } cases[] = {
        {"", path, "[CHttpDownFile::_Init] param err url : , file : "},
        {url.c_str(), L"", "[CHttpDownFile::_Init] param err url : "},
        {longUrl.c_str(), path, "[CHttpDownFile::_Init] url too long : 1023"},
    };
    for (const Case &c : cases) {
        MAGA::CHttpDownFile download;
        download._Init(c.url, c.path);
        // Each bad argument leaves the object uninitialised, makes StartDown return 0 and writes
        // its own log line.
        EXPECT_FALSE(download.IsInitOk()) << c.logged;
        EXPECT_EQ(0, download.StartDown());
        EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
    }
    EXPECT_EQ(mark, TestServer::Get().RequestCount());
    // No case may create the target file.
    EXPECT_FALSE(lmtest::ReadFileBytes(dir / "a").size());
}

// A destination deeper than MAX_PATH, with Chinese names, is written whole: never a shorter path.
TEST_F(CHttpDownFileTest, LongDestinationIsWrittenWhereItSays)
{
    std::wstring folder = lmtest::Wide(dir.Path());
    // The path grows by one component at a time until it is more than MAX_PATH + 10 characters
    // long.
    while (folder.size() < MAX_PATH + 10)
        folder += L"\\\x4e0b\x8f7d-downloads";  // 下载
    ASSERT_TRUE(MAGA::CreateDirTree(folder));
    MAGA::CHttpDownFile download;
    download._Init((TestServer::Get().Url() + "/files/hello.txt").c_str(), folder + L"\\hello.txt");
    ASSERT_EQ(1, download.StartDown());
    EXPECT_EQ(lmtest::ReadFileBytes(TestServer::Get().RootPath("files\\hello.txt")),
              lmtest::ReadFileBytes(folder + L"\\hello.txt"));
}

TEST_F(CHttpDownFileTest, DestinationThatCannotBeCreatedFailsTheSetUp)
{
    MAGA::CHttpDownFile download;
    // Intermediate folders are not created, so opening the target fails during _Init and the path
    // appears in the log.
    const std::string target = dir / "no\\such\\folder\\file.bin";
    download._Init((TestServer::Get().Url() + "/files/hello.txt").c_str(), lmtest::Wide(target));
    EXPECT_FALSE(download.IsInitOk());
    EXPECT_TRUE(log.Contains("[CHttpDownFile::_InitFileInfo] fopen failed(" + target + ") : "));
}

// The size comes with the answer: no separate size query costs a round trip first.
TEST_F(CHttpDownFileTest, OneRequestPerDownload)
{
    const size_t mark = TestServer::Get().RequestCount();
    Download("/files/hello.txt", dir / "hello.txt");
    std::vector<Json::Value> requests = TestServer::Get().RequestsSince(mark);
    // The whole download takes exactly one GET, with the size read from the answer itself.
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("GET", requests[0]["method"].asString());
}

}  // namespace
