/*
 * Tests MAGA::CLog, which appends one line per Write to a daily file named by the date plus the
 * Init file name in the same folder, e.g. install.log becomes 20261215_install.log. A fake time
 * source reads g_now, which SetClock fills, so stamps are fixed and whole files compare byte for
 * byte. The fixture installs it before each test, and tests call Init before logging. The cases
 * cover line format, return value, appending across instances, the threshold, truncation, midnight
 * rollover, the AddCopy copy file, path splitting and concurrent writers.
 */
#include "pblib/common/clog.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/testsupport.h"

namespace {

// Shared by SetClock and FakeLocalTime; only the concurrent test, which switches to the real
// clock, logs from several threads.
SYSTEMTIME g_now;

void FakeLocalTime(SYSTEMTIME *now) { *now = g_now; }

void SetClock(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    // Field order is year, month, day of week, day, hour, minute, second, milliseconds; the
    // weekday stays 0 because no expected line shows it.
    g_now = SYSTEMTIME{year, month, 0, day, hour, minute, second, 0};
}

// Write takes a va_list, so this variadic wrapper builds one and passes back the byte count Write
// reports.
int Log(MAGA::CLog &log, int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int written = log.Write(level, format, args);
    va_end(args);
    return written;
}

class CLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetClock(2026, 12, 15, 9, 8, 7);
        log.SetTimeSource(FakeLocalTime);
    }
    // Reads the file for 2026-12-15, the date SetUp puts on the clock.
    std::string Today() const { return lmtest::ReadFileBytes(dir / "20261215_install.log"); }

    lmtest::ScratchDir dir;
    MAGA::CLog log;
};

TEST_F(CLogTest, WritesStampTagSourceAndMessageAsOneLine)
{
    ASSERT_TRUE(log.Init(lmtest::Wide(dir / "install.log"), LOG_INFO));
    int written = Log(log, LOG_WARN, "%s(%d): [LMCom::CheckAppRun] already run", "src/base/lmcom.cpp", 642);

    // Layout: yyyymmdd, space, hhmmss, two spaces, [LEVEL], two spaces, message, CRLF; the
    // returned count is this whole line's length, CRLF included.
    const std::string expected = "20261215 090807  [WARN]  src/base/lmcom.cpp(642): [LMCom::CheckAppRun] already run\r\n";
    EXPECT_EQ(expected, Today());
    EXPECT_EQ(static_cast<int>(expected.size()), written);
}

TEST_F(CLogTest, AppendsToTheDaysFileAcrossInstances)
{
    ASSERT_TRUE(log.Init(lmtest::Wide(dir / "install.log"), LOG_INFO));
    Log(log, LOG_ERROR, "first");
    MAGA::CLog second;
    second.SetTimeSource(FakeLocalTime);
    ASSERT_TRUE(second.Init(lmtest::Wide(dir / "install.log"), LOG_INFO));
    Log(second, LOG_ERROR, "second");
    EXPECT_EQ("20261215 090807  [ERROR]  first\r\n20261215 090807  [ERROR]  second\r\n", Today());
}

TEST_F(CLogTest, ThresholdDecidesWhatIsWritten)
{
    // Per the table, every written line has level equal to threshold, level 4 gets no tag (stamp,
    // two spaces, message), and each unwritten case returns 0.
    struct Case {
        int threshold, level;
        const char *line;  // empty: nothing written
    } cases[] = {
        {LOG_INFO, LOG_NONE, ""},
        {LOG_INFO, LOG_INFO, "20261215 090807  [INFO]  m\r\n"},
        {LOG_INFO, 4, ""},
        {LOG_DEBUG, LOG_DEBUG, "20261215 090807  [DEBUG]  m\r\n"},
        {LOG_DEBUG, LOG_INFO, ""},
        {LOG_ERROR, LOG_ERROR, "20261215 090807  [ERROR]  m\r\n"},
        {LOG_ERROR, LOG_WARN, ""},
        {-1, LOG_ERROR, ""},
        {4, 4, "20261215 090807  m\r\n"},
        {9, LOG_NONE, ""},
    };
    for (const Case &c : cases) {
        // Each row gets its own folder and log so no row sees another's lines.
        lmtest::ScratchDir own;
        MAGA::CLog fresh;
        fresh.SetTimeSource(FakeLocalTime);
        ASSERT_TRUE(fresh.Init(lmtest::Wide(own / "install.log"), c.threshold));
        int written = Log(fresh, c.level, "m");
        EXPECT_EQ(std::string(c.line), lmtest::ReadFileBytes(own / "20261215_install.log"))
            << "threshold " << c.threshold << ", level " << c.level;
        EXPECT_EQ(static_cast<int>(strlen(c.line)), written);
    }
}

TEST_F(CLogTest, EmptyMessageStillMakesALine)
{
    ASSERT_TRUE(log.Init(lmtest::Wide(dir / "install.log"), LOG_INFO));
    // Passing "" through %s gives an empty message; stamp, tag and CRLF are still written.
    Log(log, LOG_INFO, "%s", "");
    EXPECT_EQ("20261215 090807  [INFO]  \r\n", Today());
}

TEST_F(CLogTest, OverlongMessageIsCutTo40959Characters)
{
    ASSERT_TRUE(log.Init(lmtest::Wide(dir / "install.log"), LOG_INFO));
    std::string huge(50000, 'x');
    Log(log, LOG_INFO, "%s", huge.c_str());
    // 50000 characters go in, 40959 come out before the CRLF; the cut applies to the message, and
    // the stamp and tag are kept.
    EXPECT_EQ("20261215 090807  [INFO]  " + std::string(40959, 'x') + "\r\n", Today());
}

TEST_F(CLogTest, FirstLineAfterMidnightGoesToTheNewDaysFile)
{
    // The date is checked on every Write, so the line stamped 20270101 opens a new file and the
    // 20261231 file keeps only its own line.
    SetClock(2026, 12, 31, 23, 59, 59);
    ASSERT_TRUE(log.Init(lmtest::Wide(dir / "install.log"), LOG_INFO));
    Log(log, LOG_INFO, "old year");
    SetClock(2027, 1, 1, 0, 0, 0);
    Log(log, LOG_INFO, "new year");

    EXPECT_EQ("20261231 235959  [INFO]  old year\r\n", lmtest::ReadFileBytes(dir / "20261231_install.log"));
    EXPECT_EQ("20270101 000000  [INFO]  new year\r\n", lmtest::ReadFileBytes(dir / "20270101_install.log"));
}

TEST_F(CLogTest, CopyGetsEveryLineAppendedUnderItsOwnNameAcrossMidnight)
{
    // A Chinese name: the copy is opened by its UTF-16 name, whatever the code page.
    CreateDirectoryA((dir / "deploy").c_str(), nullptr);
    const std::string folder = dir / "deploy";
    const std::wstring wideCopy = std::wstring(folder.begin(), folder.end()) + L"\\\x5b89\x88c5.log";
    EXPECT_FALSE(log.AddCopy(L"")) << "no name";
    // A name below the copy file itself cannot be opened, so AddCopy returns false rather than
    // creating folders.
    EXPECT_FALSE(log.AddCopy((wideCopy + L"\\no\\such\\folder.log").c_str()));

    SetClock(2026, 12, 31, 23, 59, 59);
    ASSERT_TRUE(log.Init(lmtest::Wide(dir / "install.log"), LOG_INFO));
    ASSERT_TRUE(log.AddCopy(wideCopy.c_str()));
    Log(log, LOG_INFO, "old year");
    SetClock(2027, 1, 1, 0, 0, 0);
    // The copy keeps one fixed name while the daily file changes at midnight; the LOG_NONE line
    // below reaches neither.
    Log(log, LOG_WARN, "new year");
    Log(log, LOG_NONE, "never");

    MAGA::CLog second;  // a second run appends to the same copy
    second.SetTimeSource(FakeLocalTime);
    // This log never calls Init, yet its ERROR line still reaches the copy.
    ASSERT_TRUE(second.AddCopy(wideCopy.c_str()));
    Log(second, LOG_ERROR, "no daily file, still copied");

    // FILE_SHARE_WRITE is needed because both logs are still alive and may hold the copy open.
    HANDLE file = CreateFileW(wideCopy.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    char bytes[512] = {};
    DWORD got = 0;
    ReadFile(file, bytes, sizeof bytes - 1, &got, nullptr);
    CloseHandle(file);
    EXPECT_EQ(std::string("20261231 235959  [INFO]  old year\r\n"
                          "20270101 000000  [WARN]  new year\r\n"
                          "20270101 000000  [ERROR]  no daily file, still copied\r\n"),
              std::string(bytes, got));
    // The 2027 daily file has only the WARN line: the second log had no Init, so its ERROR line
    // went only to the copy.
    EXPECT_EQ("20270101 000000  [WARN]  new year\r\n", lmtest::ReadFileBytes(dir / "20270101_install.log"));
}

TEST_F(CLogTest, InitWithEmptyPathFailsAndKeepsTheThreshold)
{
    ASSERT_TRUE(log.Init(lmtest::Wide(dir / "install.log"), LOG_ERROR));
    // The failed Init keeps the ERROR threshold and file from the first Init, so INFO is still
    // filtered and ERROR still lands in today's file.
    EXPECT_FALSE(log.Init(L"", LOG_INFO));
    EXPECT_EQ(0, Log(log, LOG_INFO, "filtered"));
    EXPECT_LT(0, Log(log, LOG_ERROR, "kept"));
    EXPECT_EQ("20261215 090807  [ERROR]  kept\r\n", Today());
}

TEST_F(CLogTest, NothingIsWrittenBeforeInit)
{
    // Before Init, Write returns 0.
    EXPECT_EQ(0, Log(log, LOG_ERROR, "lost"));
}

TEST_F(CLogTest, BareFileNameOpensInTheCurrentFolder)
{
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    SetCurrentDirectoryA(dir.Path().c_str());
    bool opened = log.Init(L"install.log", LOG_INFO);
    Log(log, LOG_INFO, "here");
    // The process-wide current folder is restored before the ASSERT, so a failure cannot leave it
    // changed for later tests.
    SetCurrentDirectoryA(previous);
    ASSERT_TRUE(opened);
    EXPECT_EQ("20261215 090807  [INFO]  here\r\n", Today());
}

TEST_F(CLogTest, FolderWithForwardSlashesIsSplitThere)
{
    std::string path = dir.Path() + "/install.log";  // only forward slashes: split at the last one
    // After this loop the path has no backslash, so the folder must be found at the last '/'.
    for (char &c : path)
        if (c == '\\')
            c = '/';
    ASSERT_TRUE(log.Init(lmtest::Wide(path), LOG_INFO));
    Log(log, LOG_INFO, "slash");
    EXPECT_EQ("20261215 090807  [INFO]  slash\r\n", Today());
}

// A folder whose GBK name has 0x5C trail bytes (乗僜) is one folder, not two.
TEST_F(CLogTest, FolderNamesOutsideAsciiAreKeptWhole)
{
    const std::wstring folder = lmtest::Wide(dir.Path()) + L"\\\x4e57\x50dc";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    // The check below only needs the daily file to exist inside the non-ASCII folder.
    ASSERT_TRUE(log.Init(folder + L"\\install.log", LOG_INFO));
    Log(log, LOG_INFO, "kept");
    HANDLE file = CreateFileW((folder + L"\\20261215_install.log").c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
}

TEST_F(CLogTest, ConcurrentWritersProduceWholeLines)
{
    log.SetTimeSource(nullptr);  // the real clock: the lock must cover the date check too
    ASSERT_TRUE(log.Init(lmtest::Wide(dir / "install.log"), LOG_INFO));
    const int kThreads = 4, kLines = 400;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                Log(log, LOG_INFO, "writer %d line %d %s", t, i, std::string(i % 97 * 13, 'a' + t).c_str());
        });
    for (auto &w : writers)
        w.join();

    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[64];
    sprintf(name, "%04d%02d%02d_install.log", now.wYear, now.wMonth, now.wDay);
    std::istringstream text(lmtest::ReadFileBytes(dir / name));
    // getline splits on '\n' and leaves the '\r' of CRLF, hence the trailing \r in the pattern.
    const std::regex line(R"(\d{8} \d{6}  \[INFO\]  writer (\d) line (\d+) ([a-d]*)\r)");
    std::vector<int> perWriter(kThreads);
    std::string got;
    while (std::getline(text, got)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(got, m, line)) << got.substr(0, 80);
        int t = std::stoi(m[1]), i = std::stoi(m[2]);
        // The payload must be the writer's letter repeated i % 97 * 13 times, proving no bytes
        // from another line crept in.
        EXPECT_EQ(std::string(i % 97 * 13, 'a' + t), m[3].str());
        ++perWriter[t];
    }
    // All 400 lines of every writer must be present.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(kLines, perWriter[t]);
}

}  // namespace
