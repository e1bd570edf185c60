/*
 * Reads the state the test run's server leaves in the folder named by LMI_TEST_SERVER, and writes
 * its fault switches there. The single TestServer, built on the first Get(), reads the url file
 * and sets the certificate authority path. SetFaults replaces faults.json as a whole. The log
 * readers parse requests.log or transfers.log one line at a time as JSON. Fixture paths come from
 * LMI_TEST_FIXTURES, and a missing variable makes construction throw.
 */
#include "tests/support/testserver.h"

#include <windows.h>

#include <json/reader.h>

#include <sstream>
#include <stdexcept>

#include "tests/support/testsupport.h"

namespace lmtest {

namespace {

std::string Environment(const char *name)
{
    char value[1024];
    // GetEnvironmentVariableA returns 0 for a missing or empty variable, and returns the size it
    // needs, including the terminator, when the buffer is too small, so values of 1024 characters
    // or more also count as not set.
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    if (length == 0 || length >= sizeof value)
        throw std::runtime_error(std::string(name) + " is not set: run the tests through CTest");
    return std::string(value, length);
}

}  // namespace

std::string FixturePath(const std::string &relative)
{
    std::string path = Environment("LMI_TEST_FIXTURES") + "\\" + relative;
    // Callers may use forward slashes, e.g. root C:\f with "www/a.txt" gives C:\f\www\a.txt.
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

TestServer &TestServer::Get()
{
    // Built on the first call; if the constructor throws, the next call tries again.
    static TestServer server;
    return server;
}

TestServer::TestServer() : m_stateDir(Environment("LMI_TEST_SERVER"))
{
    m_url = ReadFileBytes(m_stateDir + "\\url");
    // Drops the newline or spaces the url file may end with.
    while (!m_url.empty() && isspace(static_cast<unsigned char>(m_url.back())))
        m_url.pop_back();
    m_caFile = m_stateDir + "\\ca.pem";
    // A url file that cannot be opened reads as empty, so this check is what reports a server that
    // is not up.
    if (m_url.empty())
        throw std::runtime_error("lmserve is not running (no url in " + m_stateDir + ")");
}

std::string TestServer::RootPath(const std::string &relative) const
{
    return FixturePath("www\\" + relative);
}

void TestServer::SetFaults(const std::string &json)
{
    // Written aside and moved into place, so the server never reads half a file.
    const std::string target = m_stateDir + "\\faults.json", aside = target + ".new";
    WriteFileBytes(aside, json);
    // MOVEFILE_REPLACE_EXISTING lets the new file take the place of the previous faults.json.
    if (!MoveFileExA(aside.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        throw std::runtime_error("cannot write " + target);
}

void TestServer::ClearFaults() { SetFaults("{}"); }

std::vector<Json::Value> TestServer::_LogLines(const char *logName) const
{
    std::istringstream lines(ReadFileBytes(m_stateDir + "\\" + logName));
    std::vector<Json::Value> requests;
    std::string line;
    while (std::getline(lines, line)) {
        Json::Value request;
        // A line that does not parse is skipped instead of failing the whole read.
        if (Json::Reader().parse(line, request))
            requests.push_back(request);
    }
    return requests;
}

size_t TestServer::RequestCount() const { return _LogLines("requests.log").size(); }

std::vector<Json::Value> TestServer::RequestsSince(size_t mark) const
{
    std::vector<Json::Value> all = _LogLines("requests.log");
    // A mark at or past the current count gives an empty list; e.g. mark 3 with 5 logged lines
    // gives the 4th and 5th.
    return mark < all.size() ? std::vector<Json::Value>(all.begin() + mark, all.end()) : std::vector<Json::Value>();
}

std::vector<Json::Value> TestServer::Transfers() const { return _LogLines("transfers.log"); }

}  // namespace lmtest
