// The fixtures and the local HTTPS server (tools/lmserve) that CTest prepares before the test
// executables run; their folders arrive in LMI_TEST_FIXTURES and LMI_TEST_SERVER.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

namespace lmtest {

// A file or folder of the generated fixtures, as a Windows path.
std::string FixturePath(const std::string &relative);

class TestServer {
public:
    static TestServer &Get();

    const std::string &Url() const { return m_url; }        // "https://127.0.0.1:port"
    const std::string &CaFile() const { return m_caFile; }  // the run's certificate authority
    std::string RootPath(const std::string &relative) const;  // a file the server serves

    // Per-path fault switches (see tools/README.md), replaced as a whole.
    void SetFaults(const std::string &json);
    void ClearFaults();

    // The requests the server logged after mark (a previous RequestCount()).
    size_t RequestCount() const;
    std::vector<Json::Value> RequestsSince(size_t mark) const;

    // Every answer sent so far, with when it began and ended (Unix seconds).
    std::vector<Json::Value> Transfers() const;

private:
    TestServer();
    std::vector<Json::Value> _LogLines(const char *logName) const;

    std::string m_stateDir;
    std::string m_url;
    std::string m_caFile;
};

// Fault switches for the scope of a test.
class ServerFaults {
public:
    explicit ServerFaults(const std::string &json) { TestServer::Get().SetFaults(json); }
    ~ServerFaults() { TestServer::Get().ClearFaults(); }
};

}  // namespace lmtest
