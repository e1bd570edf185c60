/*
 * Tests the signed API pipeline against a local HTTPS test server: the signing string and
 * signature, the headers a request carries, fetching and refetching the sign code, tries across
 * hosts, envelope and version-answer handling, and the user agent. Each test points the pipeline
 * at the server through an ApiUrl policy value, trusts the server's CA, clears the shared sign
 * info and marks the server's request count, so Requests returns only that test's requests. Faults
 * are set as JSON keyed by request path, and some checks run in child processes, which see the
 * sign code kept through LMShareMem but start everything else afresh.
 */
#include "src/base/lmapicall.h"

#include <gtest/gtest.h>

#include "lmbuildsettings.h"
#include "pblib/common/csysutil.h"
#include "pblib/common/ctransfer.h"
#include "src/base/lmshareglobal.h"
#include "src/base/lmsharemem.h"
#include "src/base/lmsysconfig.h"
#include "tests/src/base/enginetestsupport.h"
#include "tests/support/testserver.h"
#include "tests/support/testsupport.h"

namespace {

using lmtest::ServerFaults;
using lmtest::TestServer;

// Path of the latest-version query; fault JSON and RequestsTo match on it exactly.
const char kVersionPath[] = "/api/cc/app/latest/client/pc";

// A fresh pipeline per test (the product has one per process), with the waits shortened.
class TestApiCall : public LMApiCall {
public:
    TestApiCall()
    {
        // Both retry waits are cut to 20 so the failure tests, which retry many times, finish
        // quickly.
        m_retryWait = 20;
        m_signCodeRetryWait = 20;
    }
    using LMApiCall::_BuildUrl;
    using LMApiCall::_CallGetApi2;
    using LMApiCall::_CheckSignCodeErrByHead;
    using LMApiCall::_GetAppLastest;
    using LMApiCall::_GetSignature;
    using LMApiCall::_GetUserAgent;
    using LMApiCall::_JoinSignHeaders;
    using LMApiCall::_StringToSign;
    const std::vector<std::string> &Hosts() const { return m_hosts; }
};

std::vector<Json::Value> RequestsTo(const std::vector<Json::Value> &requests, const std::string &path)
{
    std::vector<Json::Value> matching;
    for (const Json::Value &r : requests)
        if (r["path"].asString() == path)
            matching.push_back(r);
    return matching;
}

std::string HeaderOf(const Json::Value &request, const std::string &name)
{
    for (const Json::Value &header : request["headers"])
        if (_stricmp(header[0].asCString(), name.c_str()) == 0)
            return header[1].asString();
    return "<none>";
}

class ApiCallTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Sign info is cleared and the config reset, so the first signed call of every test must
        // fetch a sign code; the request count taken last excludes anything sent before.
        MAGA::SetTrustedCaFile(TestServer::Get().CaFile());
        LMSysConfig::GetInstance().Load({});
        LMShareMem::SetApiSignInfo("", "");
        mark = TestServer::Get().RequestCount();
    }
    void TearDown() override
    {
        LMSysConfig::GetInstance().Load({});
    }
    std::vector<Json::Value> Requests() const { return TestServer::Get().RequestsSince(mark); }
    static void UseHostList(const std::string &hostsJson)
    {
        // The host list is read from /api/hosts on the test server, whose answer is set as a fault
        // giving code 0 and the given array as data.
        LMSysConfig::GetInstance().Load({{"host_urls", TestServer::Get().Url() + "/api/hosts"}});
        TestServer::Get().SetFaults(R"({"/api/hosts": {"json": {"code": 0, "data": )" + hostsJson + "}}}");
    }

    // Built before SetUp and destroyed after TearDown, so the policy points the pipeline at the
    // test server for exactly one test.
    lmtest::PolicyValue apiUrl{L"ApiUrl", TestServer::Get().Url()};
    lmtest::ScratchDir dir;
    lmtest::LogCapture log;
    size_t mark = 0;
};

TEST_F(ApiCallTest, StringToSignAndSignature)
{
    const std::map<std::string, std::string> headers = {{"j-x-timestamp", "1765785600000"},
                                                        {"j-x-request-id", "6B29FC40-CA47-1067-B31D-00DD010662DA"},
                                                        {"j-x-appv", "8.0.3.2505141"},
                                                        {"j-x-apiv", "1.0.0"}};
    // With sorting on, the lines follow the map's key order and are joined by newlines, with none
    // after the last.
    const std::string joined = TestApiCall::_JoinSignHeaders(headers, true);
    EXPECT_EQ("j-x-apiv:1.0.0\nj-x-appv:8.0.3.2505141\nj-x-request-id:6B29FC40-CA47-1067-B31D-00DD010662DA\n"
              "j-x-timestamp:1765785600000",
              joined);
    // With false, pairs are joined as key=value with &, still in the map's key order.
    EXPECT_EQ("a=1&b=2", TestApiCall::_JoinSignHeaders({{"b", "2"}, {"a", "1"}}, false));
    // Method, path, an empty line for the empty argument, the joined headers, then the secret with
    // a closing newline; the last empty argument adds nothing.
    EXPECT_EQ("GET\n/api/cc/app/latest/client/pc\n\n" + joined + "\nsecret0123\n",
              TestApiCall::_StringToSign(kVersionPath, "secret0123", "", joined, ""));
    // Key id, then Base64 of the MD5 digest (worked out independently).
    EXPECT_EQ("kiz0w69br4P8o7Lf78W568QlOJ==", TestApiCall::_GetSignature(kVersionPath, "secret0123", "kid7", "", joined, ""));
}

TEST_F(ApiCallTest, LatestVersionThroughTheSignedPipeline)
{
    TestApiCall api;
    // Without a host-list URL, the ApiUrl policy alone gives the one host.
    ASSERT_EQ(1u, api.Hosts().size());
    LMAppVersionInfo info;
    ASSERT_TRUE(api._GetAppLastest(info));
    EXPECT_EQ(80003, info.versionCode);
    EXPECT_EQ("8.0.3.2505141", info.versionName);
    EXPECT_EQ("\xe5\x8d\xa2\xe6\x91\xa9\xe6\x8b\x89 8.0.3", info.description);  // UTF-8, as received
    EXPECT_EQ(TestServer::Get().Url() + "/packages/lumora/8.0.3/pc", info.url);
    EXPECT_EQ(0, info.forceUpdate);

    std::vector<Json::Value> requests = Requests();
    // One sign-code fetch comes before the first signed call.
    EXPECT_EQ(1u, RequestsTo(requests, "/api/code/base").size());
    std::vector<Json::Value> calls = RequestsTo(requests, kVersionPath);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(200, calls[0]["status"].asInt());
    std::vector<std::string> order;
    for (const Json::Value &header : calls[0]["headers"])
        if (header[0].asString() != "Host" && header[0].asString() != "Accept")
            order.push_back(header[0].asString());
    // Host and Accept are left out of the order check; the signature header comes last, after the
    // headers it signs.
    EXPECT_EQ((std::vector<std::string>{"Content-Type", "User-Agent", "j-x-appv", "j-x-apiv", "j-x-timestamp",
                                        "j-x-request-id", "j-signature"}),
              order);
    EXPECT_EQ("application/x-www-form-urlencoded", HeaderOf(calls[0], "Content-Type"));
    EXPECT_EQ(TestApiCall::_GetUserAgent(), HeaderOf(calls[0], "User-Agent"));
    const std::string timestamp = HeaderOf(calls[0], "j-x-timestamp");
    // The millisecond timestamp ends in 000, so it carries whole seconds only.
    EXPECT_EQ("000", timestamp.substr(timestamp.size() - 3));

    // No secret of the pipeline reaches the log.
    std::string secret, keyId;
    ASSERT_TRUE(LMShareMem::GetApiSignInfo(secret, keyId));
    ASSERT_FALSE(secret.empty());
    EXPECT_FALSE(log.Contains(secret));
    EXPECT_FALSE(log.Contains("hvoq@tdwHVOQ-TDW"));
    EXPECT_TRUE(log.Contains("[LMApiCall::GetAppLastest] url : " + info.url));
}

// The process's own client, set up by its first query: the query's "sys" line comes first.
LMTEST_CHILD_ROLE(first_query_of_the_process)
{
    lmtest::LogCapture log;
    MAGA::SetTrustedCaFile(argument);
    LMAppVersionInfo info;
    LMTEST_CHILD_CHECK(LMApiCall::GetAppLastest(info));
    const std::string text = log.Text();
    const size_t sys = text.find("[LMApiCall::GetAppLastest] sys : pc"), hosts = text.find("[LMApiCall::_GetHostList]");
    // In a fresh process the public GetAppLastest sets its client up itself, and its sys line must
    // be logged before the host-list line.
    LMTEST_CHILD_CHECK(sys != std::string::npos && hosts != std::string::npos && sys < hosts);
    LMTEST_CHILD_CHECK(text.find("[LMApiCall::GetAppLastest] url : " + info.url) != std::string::npos);
    return 0;
}

TEST_F(ApiCallTest, FirstQueryOfAProcessLogsItsPlatformBeforeTheClientIsSetUp)
{
    // Run in a child so that this query is its process's first.
    EXPECT_EQ(0, lmtest::ChildProcess("first_query_of_the_process", TestServer::Get().CaFile()).Wait());
}

LMTEST_CHILD_ROLE(query_version)
{
    MAGA::SetTrustedCaFile(argument);
    TestApiCall api;
    LMAppVersionInfo info;
    LMTEST_CHILD_CHECK(api._GetAppLastest(info));
    return 0;
}

TEST_F(ApiCallTest, SignCodeIsFetchedOnceForEveryProcess)
{
    TestApiCall api;
    LMAppVersionInfo info;
    ASSERT_TRUE(api._GetAppLastest(info));
    // The child runs its own pipeline against the same server; a single /api/code/base request in
    // total shows it reused the sign code fetched here.
    EXPECT_EQ(0, lmtest::ChildProcess("query_version", TestServer::Get().CaFile()).Wait());
    std::vector<Json::Value> requests = Requests();
    EXPECT_EQ(1u, RequestsTo(requests, "/api/code/base").size());
    EXPECT_EQ(2u, RequestsTo(requests, kVersionPath).size());
}

TEST_F(ApiCallTest, StaleSignCodeIsClearedAndFetchedAgain)
{
    TestApiCall api;
    LMAppVersionInfo info;
    ASSERT_TRUE(api._GetAppLastest(info));
    std::string oldSecret, oldKeyId;
    LMShareMem::GetApiSignInfo(oldSecret, oldKeyId);

    // The version path forgets its keys once, so the next call is refused with 400 and code 400999
    // in the header; the pipeline then fetches a new sign code and tries again, giving three
    // version calls in all and two sign-code fetches.
    ServerFaults faults(R"({"/api/cc/app/latest/client/pc": {"forget_keys": true, "times": 1}})");
    ASSERT_TRUE(api._GetAppLastest(info));
    std::vector<Json::Value> calls = RequestsTo(Requests(), kVersionPath);
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(400, calls[1]["status"].asInt());
    EXPECT_EQ(200, calls[2]["status"].asInt());
    EXPECT_EQ(2u, RequestsTo(Requests(), "/api/code/base").size());
    std::string secret, keyId;
    LMShareMem::GetApiSignInfo(secret, keyId);
    // A new key id shows the refetched code replaced the old one.
    EXPECT_NE(oldKeyId, keyId);
    EXPECT_TRUE(log.Contains("[LMApiCall::_CheckSignCodeErrByHead] request head bad request :  400999") ||
                log.Contains("[LMApiCall::_CheckSignCodeErrByHead] request head bad request : 400999"));
}

TEST_F(ApiCallTest, UnauthorisedIsTriedThreeTimesPerHostAndExpiresTheToken)
{
    // The same port under the name localhost gives a second host the server still answers, told
    // apart by the Host header.
    const std::string other = "https://localhost:" + TestServer::Get().Url().substr(TestServer::Get().Url().rfind(':') + 1);
    UseHostList("[\"" + TestServer::Get().Url() + "\", \"" + other + "\"]");
    TestApiCall api;
    ASSERT_EQ(2u, api.Hosts().size());
    // Set to the largest DWORD so the reset to zero on 401 is visible.
    __GetShareMem()->tokenExpireTick = 0xFFFFFFFFu;
    TestServer::Get().SetFaults(R"({"/api/cc/app/latest/client/pc": {"status": 401}})");

    Json::Value data;
    EXPECT_EQ(LMAPI_UNAUTHORIZED, api._CallGetApi2(&data, kVersionPath, ""));
    std::vector<Json::Value> calls = RequestsTo(Requests(), kVersionPath);
    // Three tries on each of the two hosts in list order: six calls, the first three to 127.0.0.1.
    ASSERT_EQ(6u, calls.size());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(i < 3 ? "127.0.0.1" : "localhost", HeaderOf(calls[i], "Host").substr(0, 9)) << i;
    EXPECT_EQ(0u, __GetShareMem()->tokenExpireTick);
    TestServer::Get().ClearFaults();
}

TEST_F(ApiCallTest, DeadHostIsPassedAndLaterCallsStartOnTheOneThatWorked)
{
    // The first host is a closed port; the policy's base URL is the second.
    UseHostList("[\"https://127.0.0.1:1\", \"" + TestServer::Get().Url() + "\"]");
    TestApiCall api;
    ASSERT_EQ(2u, api.Hosts().size()) << "the base URL is in the list already";
    LMAppVersionInfo info;
    ASSERT_TRUE(api._GetAppLastest(info));
    ASSERT_TRUE(api._GetAppLastest(info));
    size_t deadCalls = 0;
    std::string text = log.Text();
    for (size_t at = text.find("[LMApiCall::_DoCall] url : https://127.0.0.1:1/"); at != std::string::npos;
         at = text.find("[LMApiCall::_DoCall] url : https://127.0.0.1:1/", at + 1))
        ++deadCalls;
    // Only the first call tries the dead host; the second starts from the one that answered.
    EXPECT_EQ(1u, deadCalls);
    TestServer::Get().ClearFaults();
}

TEST_F(ApiCallTest, HostListBuilding)
{
    {
        TestApiCall withoutList;
        EXPECT_EQ(std::vector<std::string>{TestServer::Get().Url()}, withoutList.Hosts());
        EXPECT_TRUE(RequestsTo(Requests(), "/api/hosts").empty());
    }
    std::string upper = TestServer::Get().Url();
    for (char &c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // The upper-case copy of the server URL takes the base URL's place (the merge ignores case),
    // the empty entry is dropped and the extra host stays, giving two hosts.
    UseHostList("[\"" + upper + "\", \"\", \"https://backup.example\"]");
    TestApiCall api;
    EXPECT_EQ((std::vector<std::string>{upper, "https://backup.example"}), api.Hosts());
    EXPECT_TRUE(log.Contains("[LMApiCall::_GetHostList] url : " + TestServer::Get().Url() + "/api/hosts"));

    // A host list that does not parse falls back to the base URL alone.
    TestServer::Get().SetFaults(R"({"/api/hosts": {"body": "not json"}})");
    TestApiCall broken;
    EXPECT_EQ(std::vector<std::string>{TestServer::Get().Url()}, broken.Hosts());
    EXPECT_TRUE(log.Contains("[LMApiCall::_GetHostList] parse json failedd("));
    TestServer::Get().ClearFaults();
}

TEST_F(ApiCallTest, EnvelopeFailures)
{
    // Each case gives the result the call returns and a log line it must leave; each fault is
    // scoped to one pass of the loop.
    struct Case {
        const char *faults;
        int result;
        const char *logged;
    } cases[] = {
        {R"({"/api/cc/app/latest/client/pc": {"body": "not json"}})", LMAPI_BAD_ENVELOPE, "response parse to json failed : not json"},
        {R"({"/api/cc/app/latest/client/pc": {"json": {"data": {}}}})", LMAPI_BAD_ENVELOPE, "response parse to json failed"},
        {R"({"/api/cc/app/latest/client/pc": {"envelope_code": 1}})", LMAPI_SERVER_FAILED, "[LMApiCall::_CallGetApi2] server return failed : "},
        {R"({"/api/cc/app/latest/client/pc": {"drop_data": true}})", LMAPI_BAD_ENVELOPE, "[LMApiCall::_CallGetApi2] can not find data : "},
        {R"({"/api/cc/app/latest/client/pc": {"status": 500}})", LMAPI_HTTP_FAILED, "[LMApiCall::_DoCall] response code : 500"},
    };
    TestApiCall api;
    for (const Case &c : cases) {
        ServerFaults faults(c.faults);
        Json::Value data;
        EXPECT_EQ(c.result, api._CallGetApi2(&data, kVersionPath, "")) << c.faults;
        EXPECT_TRUE(log.Contains(c.logged)) << c.faults;
    }
    ServerFaults faults(R"({"/api/cc/app/latest/client/pc": {"drop_data": true}})");
    // With no data pointer the missing data field is not looked for, so the call succeeds.
    EXPECT_EQ(LMAPI_OK, api._CallGetApi2(nullptr, kVersionPath, "")) << "no data asked for";
}

TEST_F(ApiCallTest, NoSignCodeWithoutAnOkAnswer)
{
    // The sign-code endpoint answers code 1; three attempts all fail and the call gives
    // LMAPI_NO_SIGN_CODE.
    ServerFaults faults(R"({"/api/code/base": {"body": "{\"code\":1,\"msg\":\"denied\"}"}})");
    TestApiCall api;
    Json::Value data;
    EXPECT_EQ(LMAPI_NO_SIGN_CODE, api._CallGetApi2(&data, kVersionPath, ""));
    EXPECT_EQ(3u, RequestsTo(Requests(), "/api/code/base").size());
    EXPECT_TRUE(log.Contains("[LMApiCall::_RefreshSignCode] response data is not ok : {\"code\":1,\"msg\":\"denied\"}"));
}

TEST_F(ApiCallTest, VersionAnswers)
{
    // Each case overrides parts of the version answer. An https URL has the text after its last
    // slash replaced by pc, the scheme matched in any case; http, ftp, a missing host, no scheme
    // or an empty URL is refused. forceUpdate takes numeric text, other text gives 0, and a huge
    // number is clamped to INT_MAX. A dropped forceUpdate or a non-string versionName fails
    // parsing.
    struct Case {
        const char *faults;
        bool ok;
        const char *url;
        int forceUpdate;
    } cases[] = {
        {R"({"data": {"url": "https://cdn.example/a/b/"}})", true, "https://cdn.example/a/b/pc", 0},
        {R"({"data": {"url": "HTTPS://cdn.example/v8/setup.exe"}})", true, "HTTPS://cdn.example/v8/pc", 0},
        // The package runs as administrator: anything but https is refused.
        {R"({"data": {"url": "http://cdn.example/v8/setup.exe"}})", false, nullptr, 0},
        {R"({"data": {"url": "ftp://cdn.example/v8/setup.exe"}})", false, nullptr, 0},
        {R"({"data": {"url": "https:///v8/setup.exe"}})", false, nullptr, 0},
        {R"({"data": {"forceUpdate": "1"}})", true, nullptr, 1},
        {R"({"data": {"forceUpdate": "yes"}})", true, nullptr, 0},
        {R"({"data": {"forceUpdate": 2.5}})", true, nullptr, 2},  // a number that is no integer: its text
        {R"({"data": {"forceUpdate": 1e12}})", true, nullptr, 2147483647},
        {R"({"data": {"url": "noslash", "forceUpdate": 1}})", false, "noslash", 1},
        {R"({"data": {"url": ""}})", false, "", 0},
        {R"({"data_drop": ["forceUpdate"]})", false, nullptr, 0},
        {R"({"data": {"versionName": {"nested": 1}}})", false, nullptr, 0},
    };
    TestApiCall api;
    for (const Case &c : cases) {
        ServerFaults faults(std::string(R"({"/api/cc/app/latest/client/pc": )") + c.faults + "}");
        LMAppVersionInfo info;
        EXPECT_EQ(c.ok, api._GetAppLastest(info)) << c.faults;
        if (c.url) {
            EXPECT_EQ(c.url, info.url) << c.faults;
        }
        EXPECT_EQ(c.forceUpdate, info.forceUpdate) << c.faults;
        // A URL refused for having no scheme still leaves the other parsed fields in info.
        if (std::string(c.faults).find("noslash") != std::string::npos) {
            EXPECT_EQ(80003, info.versionCode) << "other fields stay filled";
            EXPECT_TRUE(log.Contains("[LMApiCall::GetAppLastest] package url is not https, refused : noslash"));
        }
    }
    EXPECT_TRUE(log.Contains("[LMApiCall::GetAppLastest] response data parse failed : "));
    EXPECT_TRUE(log.Contains("[LMApiCall::GetAppLastest] package url is not https, refused : http://cdn.example/v8/setup.exe"));
}

TEST_F(ApiCallTest, SignCodeErrorHeader)
{
    TestApiCall api;
    // An empty response or empty head counts as an invalid sign code, as does a Bad-Request-Code
    // of 400999 with any name case and spaces around it; another code, or no such header, does
    // not.
    struct Case {
        const char *headers;
        bool invalid;
    } cases[] = {
        {"", true},
        {"\r\n\r\n", true},
        {"HTTP/1.1 400 Bad Request\r\nBad-Request-Code: 400999\r\n\r\n", true},
        {"HTTP/1.1 400 Bad Request\r\nbad-request-code:400999 \r\n\r\n", true},
        {"HTTP/1.1 400 Bad Request\r\nBad-Request-Code: 400998\r\n\r\n", false},
        {"HTTP/1.1 400 Bad Request\r\nContent-Length: 3\r\n\r\n", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.invalid, api._CheckSignCodeErrByHead(c.headers)) << c.headers;
}

LMTEST_CHILD_ROLE(user_agent)
{
    // The child writes its user agent to the file named by the argument, for the parent to
    // compare.
    lmtest::WriteFileBytes(argument, TestApiCall::_GetUserAgent());
    return 0;
}

// Wine reports the Windows version its prefix is told to show, per program: the expectation
// comes from that setting, not from the calls the code itself makes.
TEST_F(ApiCallTest, UserAgentNamesTheRunningWindows)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    // Wine's per-program version setting lives under AppDefaults, keyed by the executable's file
    // name taken after the last backslash.
    const std::string appDefaults = std::string("Software\\Wine\\AppDefaults\\") + (strrchr(self, '\\') + 1);
    struct Case {
        const char *wineVersion, *expected;
    } cases[] = {
        // The shipping program is 32-bit, so on 64-bit Windows it reports x64 (as this twin does).
        {"vista", "Windows Vista sp2 x64@6.0.6002/lmr@" LMI_APP_VERSION "/Windows NT@6.0"},
        {"win81", "Windows 8.1 x64@6.3.9600/lmr@" LMI_APP_VERSION "/Windows NT@6.3"},
        {"win10", "Windows 10 x64@10.0.18362/lmr@" LMI_APP_VERSION "/Windows NT@10.0"},
    };
    for (const Case &c : cases) {
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, appDefaults.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                                 nullptr, &key, nullptr));
        RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE *>(c.wineVersion),
                       static_cast<DWORD>(strlen(c.wineVersion) + 1));
        RegCloseKey(key);
        const std::string reply = dir / "user-agent.txt";
        // A new process for each case, so the version just set applies to it.
        EXPECT_EQ(0, lmtest::ChildProcess("user_agent", reply).Wait());
        EXPECT_EQ(c.expected, lmtest::ReadFileBytes(reply)) << c.wineVersion;
    }
    // Removed after all cases, so later runs of this program see the prefix's default version.
    RegDeleteKeyA(HKEY_CURRENT_USER, appDefaults.c_str());
}

TEST_F(ApiCallTest, BuildUrlPutsTheCurrentHostFirstAndCutsAt1023)
{
    TestApiCall api;
    // With true the current host is put before the formatted path.
    EXPECT_EQ(TestServer::Get().Url() + "/p/7", api._BuildUrl(true, "/p/%d", 7));
    // With false, a %d in an argument is copied as text, not formatted again.
    EXPECT_EQ("/p/%d", api._BuildUrl(false, "%s", "/p/%d")) << "a path is inserted verbatim";
    std::string longPath(2000, 'x');
    // A 2000-character path comes back cut to 1023 characters.
    EXPECT_EQ(1023u, api._BuildUrl(false, "%s", longPath.c_str()).size());
}

}  // namespace
