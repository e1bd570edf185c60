/*
 * Tests CHttp's Get and Post against the TLS test server's echo and file paths. The tests check
 * that headers are sent in the order added, and that status, body and raw response headers are
 * read back. They also check that redirects are followed only over https and only up to a limit,
 * that error statuses differ from transport failures, and that timeouts, certificate checks and
 * bad requests fail without reaching the network. Echo parses the server's JSON description of the
 * request it received.
 */
#include "pblib/common/chttp.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <algorithm>

#include "pblib/common/cencode.h"
#include "pblib/common/ctransfer.h"
#include "tests/support/plainlistener.h"
#include "tests/support/testserver.h"
#include "tests/support/testsupport.h"

namespace {

using lmtest::ServerFaults;
using lmtest::TestServer;

class CHttpTest : public testing::Test {
protected:
    // Trusts the test server's authority for every test; UntrustedServerIsRefused clears it again.
    void SetUp() override { MAGA::SetTrustedCaFile(TestServer::Get().CaFile()); }
    static std::string Url(const std::string &path) { return TestServer::Get().Url() + path; }
    static Json::Value Echo(const MAGA::CHttp &http)
    {
        Json::Value echo;
        // The body is read with its stated length; a body that does not parse leaves echo empty,
        // so later field checks fail.
        Json::Reader().parse(std::string(http.GetBody(), http.GetBodyLength()), echo);
        return echo;
    }
};

TEST_F(CHttpTest, GetSendsHeadersAsAddedAndReadsStatusBodyAndHeaders)
{
    MAGA::CHttp http;
    http.SetTimeout(10);
    http.AddHeader("Content-Type", "application/x-www-form-urlencoded");
    http.AddHeader("j-x-appv", "1.0.0");
    http.AddHeader("j-x-request-id", "A-b");
    ASSERT_TRUE(http.Get(Url("/_echo/version?x=1")));
    EXPECT_EQ(200, http.GetResponseCode());
    EXPECT_EQ(0, http.GetLastCode());

    Json::Value echo = Echo(http);
    EXPECT_EQ("GET", echo["method"].asString());
    EXPECT_EQ("/_echo/version", echo["path"].asString());
    std::vector<std::string> sent;
    for (const Json::Value &header : echo["headers"])
        sent.push_back(header[0].asString() + ": " + header[1].asString());
    // at returns a header's index, or sent.size() when the header is missing. The assertion makes
    // sure "j-x-appv" was sent, so the order checks that follow compare real positions.
    auto at = [&](const std::string &line) { return std::find(sent.begin(), sent.end(), line) - sent.begin(); };
    ASSERT_LT(at("j-x-appv: 1.0.0"), static_cast<long>(sent.size()));
    EXPECT_LT(at("Content-Type: application/x-www-form-urlencoded"), at("j-x-appv: 1.0.0"));
    EXPECT_LT(at("j-x-appv: 1.0.0"), at("j-x-request-id: A-b"));
    // The raw headers begin with the status line and include the blank line that ends a header
    // block.
    EXPECT_EQ(0u, http.GetResponseHeaders().find("HTTP/1.1 200"));
    EXPECT_NE(std::string::npos, http.GetResponseHeaders().find("\r\n\r\n"));
}

TEST_F(CHttpTest, RedirectIsFollowedAndBothHeaderBlocksKept)
{
    ServerFaults faults(R"({"/files/moved": {"redirect": "/files/hello.txt"}})");
    MAGA::CHttp http;
    ASSERT_TRUE(http.Get(Url("/files/moved")));
    EXPECT_EQ(200, http.GetResponseCode());
    EXPECT_EQ("hello from lmserve\n", std::string(http.GetBody(), http.GetBodyLength()));
    const std::string headers = http.GetResponseHeaders();
    // When a redirect is followed, the 302 block comes first, at offset 0, and the 200 block
    // follows; the Location target appears among them.
    size_t first = headers.find("HTTP/1.1 302"), second = headers.find("HTTP/1.1 200");
    EXPECT_EQ(0u, first);
    EXPECT_NE(std::string::npos, second);
    EXPECT_NE(std::string::npos, headers.find("/files/hello.txt"));

    MAGA::CHttp stay;
    // With following turned off, the 302 itself is the successful answer.
    stay.SetFollowLocation(0);
    ASSERT_TRUE(stay.Get(Url("/files/moved")));
    EXPECT_EQ(302, stay.GetResponseCode());
}

TEST_F(CHttpTest, RedirectsStayOnHttpsAndEndAfterFive)
{
    lmtest::PlainListener plain;
    // One path redirects to a plain-http listener and another redirects to itself, for the
    // protocol check and the redirect limit.
    ServerFaults faults(R"({"/files/moved": {"redirect": ")" + plain.Url() + R"(/api"}, "/files/loop": {"redirect": "/files/loop"}})");
    MAGA::CHttp toPlain;
    EXPECT_FALSE(toPlain.Get(Url("/files/moved")));
    EXPECT_EQ(CURLE_UNSUPPORTED_PROTOCOL, toPlain.GetLastCode());
    MAGA::CHttp loop;
    EXPECT_FALSE(loop.Get(Url("/files/loop")));
    EXPECT_EQ(CURLE_TOO_MANY_REDIRECTS, loop.GetLastCode());
    // Leaves time for any stray connection to reach the listener before it is counted.
    Sleep(300);
    EXPECT_EQ(0, plain.Connections());
}

TEST_F(CHttpTest, ErrorStatusIsNotATransportFailure)
{
    ServerFaults faults(R"({"/files/hello.txt": {"status": 500}})");
    MAGA::CHttp http;
    // An HTTP error status still counts as a successful Get; only GetResponseCode shows it.
    EXPECT_TRUE(http.Get(Url("/files/hello.txt")));
    EXPECT_EQ(500, http.GetResponseCode());
    MAGA::CHttp missing;
    EXPECT_TRUE(missing.Get(Url("/files/none.txt")));
    EXPECT_EQ(404, missing.GetResponseCode());
}

TEST_F(CHttpTest, FailedPerformLeavesStatusMinusOneAndTheBodySoFar)
{
    {
        ServerFaults faults(R"({"/files/random-300k.bin": {"cut": true}})");
        MAGA::CHttp http;
        EXPECT_FALSE(http.Get(Url("/files/random-300k.bin")));
        // A cut transfer fails with CURLE_PARTIAL_FILE, the status reads -1 even though headers
        // came, and the part of the body received is kept, more than 0 and less than 300 KiB.
        EXPECT_EQ(CURLE_PARTIAL_FILE, http.GetLastCode());
        EXPECT_EQ(-1, http.GetResponseCode());
        EXPECT_GT(http.GetBodyLength(), 0u);
        EXPECT_LT(http.GetBodyLength(), 300u * 1024);
    }
    {
        ServerFaults faults(R"({"/files/hello.txt": {"reset": true}})");
        MAGA::CHttp http;
        EXPECT_FALSE(http.Get(Url("/files/hello.txt")));
        EXPECT_NE(0, http.GetLastCode());
        EXPECT_EQ(-1, http.GetResponseCode());
    }
}

TEST_F(CHttpTest, PostSendsABodyWithZeroBytesWhole)
{
    // Six bytes with embedded zeros, so any C-string handling of the body would shorten it.
    const std::string body("a\0b\0\0c", 6);
    MAGA::CHttp http;
    ASSERT_TRUE(http.Post(Url("/_echo/post"), body));
    Json::Value echo = Echo(http);
    EXPECT_EQ("POST", echo["method"].asString());
    EXPECT_EQ(6, echo["body_length"].asInt());
    EXPECT_EQ(body, MAGA::Base64Decode(echo["body_base64"].asString()));
}

TEST_F(CHttpTest, TimeoutEndsASlowTransfer)
{
    ServerFaults faults(R"({"/files/random-300k.bin": {"slow_ms": 400}})");
    MAGA::CHttp http;
    // A limit of 1 cannot cover a 300 KiB file that the server sends slowly.
    http.SetTimeout(1);
    EXPECT_FALSE(http.Get(Url("/files/random-300k.bin")));
    EXPECT_EQ(CURLE_OPERATION_TIMEDOUT, http.GetLastCode());
}

TEST_F(CHttpTest, UntrustedServerIsRefused)
{
    MAGA::SetTrustedCaFile("");  // the Windows root store does not know the test's authority
    MAGA::CHttp http;
    EXPECT_FALSE(http.Get(Url("/files/hello.txt")));
    EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, http.GetLastCode());
    EXPECT_EQ(0u, http.GetBodyLength());
}

TEST_F(CHttpTest, InvalidRequestsNeverReachTheNetwork)
{
    const size_t mark = TestServer::Get().RequestCount();
    MAGA::CHttp http;
    // An empty URL is refused before curl runs: the last code stays 0 and the status -1.
    EXPECT_FALSE(http.Get(""));
    EXPECT_FALSE(http.Post("", "x"));
    EXPECT_EQ(0, http.GetLastCode());
    EXPECT_EQ(-1, http.GetResponseCode());
    // After Release even a valid URL fails, and the server's request count must not move.
    http.Release();
    EXPECT_FALSE(http.Get(Url("/files/hello.txt")));
    EXPECT_EQ(mark, TestServer::Get().RequestCount());
}

}  // namespace
