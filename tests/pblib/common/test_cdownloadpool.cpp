/*
 * Exercises the download pool, which drives several prepared CHttpDownFile transfers together
 * against the local TLS test server. Each test builds downloads with Prepared, adds them to a pool
 * and calls RunDry until the pool's Count falls to zero. While a ServerFaults object lives, the
 * server stalls, slows, cuts, refuses ranges or answers with an error status for the paths it
 * names. The checks then read each transfer's result code, HTTP status and bytes on disk, and, for
 * resumed transfers, the ResumePoint that a failed attempt leaves behind.
 */
#include "pblib/common/cdownloadpool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pblib/common/ctransfer.h"
#include "tests/support/testserver.h"
#include "tests/support/testsupport.h"

namespace {

using lmtest::ServerFaults;
using lmtest::TestServer;

class DownloadPoolTest : public testing::Test {
protected:
    // Every transfer here talks TLS to the test server, so its authority's file must be trusted
    // before any download is set up.
    void SetUp() override { MAGA::SetTrustedCaFile(TestServer::Get().CaFile()); }

    // The stall limit and resume point are set before _Init, and StartDown is never called: the
    // pool, not the caller, runs the transfer.
    std::unique_ptr<MAGA::CHttpDownFile> Prepared(const std::string &path, const std::string &target, int stallSeconds,
                                                  const MAGA::ResumePoint &resume = MAGA::ResumePoint())
    {
        std::unique_ptr<MAGA::CHttpDownFile> download(new MAGA::CHttpDownFile);
        download->SetStallSeconds(stallSeconds);
        download->SetResume(resume);
        download->_Init((TestServer::Get().Url() + path).c_str(), lmtest::Wide(target));
        return download;
    }

    // Runs the pool until it is empty, calling between() after every run; false after 30 s.
    static bool RunDry(MAGA::CDownloadPool &pool, const std::function<void()> &between = [] {})
    {
        // Each pass gives the pool one Run(100) and then calls the callback, so a callback that
        // sleeps holds up the next Run. The 30 000 ms check comes after the callback, so the last
        // pass may overrun the limit by one Run plus one callback.
        for (ULONGLONG start = GetTickCount64(); pool.Count() > 0;) {
            pool.Run(100);
            between();
            if (GetTickCount64() - start > 30000)
                return false;
        }
        return true;
    }

    // A fresh scratch folder and log capture exist for each test; log lets a test look for the
    // pool's own messages.
    lmtest::ScratchDir dir;
    lmtest::LogCapture log;
};

// The silent path sends nothing for 6000 ms, well past its 2 s stall limit, while the slow path
// keeps bytes coming. The 3000 ms sleep, with no Run calls, must not end the slow transfer, so
// only silence from the server counts toward the stall limit.
TEST_F(DownloadPoolTest, SilenceForTheStallLimitEndsATransferButAPauseOfTheCallerDoesNot)
{
    const std::string expected = lmtest::ReadFileBytes(TestServer::Get().RootPath("files/random-300k.bin"));
    ServerFaults faults(R"({"/files/hello.txt": {"stall_ms": 6000},
                            "/files/random-300k.bin": {"slow_ms": 100}})");
    MAGA::CDownloadPool pool;
    auto silent = Prepared("/files/hello.txt", dir / "silent.txt", 2);
    auto trickle = Prepared("/files/random-300k.bin", dir / "trickle.bin", 2);
    ASSERT_TRUE(pool.Add(*silent));
    ASSERT_TRUE(pool.Add(*trickle));
    const ULONGLONG start = GetTickCount64();
    bool paused = false;
    ASSERT_TRUE(RunDry(pool, [&] {
        // The flag makes the pause happen once, on the first pass after 500 ms.
        if (!paused && GetTickCount64() - start > 500) {
            paused = true;
            Sleep(3000);  // longer than the stall limit, with nobody reading
        }
    }));
    EXPECT_EQ(CURLE_OPERATION_TIMEDOUT, silent->GetResult());
    EXPECT_EQ(CURLE_OK, trickle->GetResult());
    EXPECT_EQ(expected, lmtest::ReadFileBytes(dir / "trickle.bin"));
    EXPECT_TRUE(log.Contains("[CDownloadPool::Run] nothing received for 2 s, transfer ended"));
}

// The first attempt is cut once, leaving exactly resume.offset bytes in the file. The second
// attempt runs twice against that part, with the original validator and with a changed one.
TEST_F(DownloadPoolTest, ResumedTransferKeepsThePartOnlyWhenTheServerSendsTheRest)
{
    const std::string whole = lmtest::ReadFileBytes(TestServer::Get().RootPath("files/random-300k.bin"));
    const std::string target = dir / "part.bin";
    // The first attempt: cut in the middle, and where it may go on.
    ServerFaults cut(R"({"/files/random-300k.bin": {"cut": true, "times": 1}})");
    MAGA::CDownloadPool pool;
    auto first = Prepared("/files/random-300k.bin", target, 30);
    ASSERT_TRUE(pool.Add(*first));
    ASSERT_TRUE(RunDry(pool));
    ASSERT_NE(CURLE_OK, first->GetResult());
    const MAGA::ResumePoint resume = first->ResumeAfter();
    ASSERT_FALSE(resume.Empty());
    EXPECT_EQ(whole.substr(0, resume.offset), lmtest::ReadFileBytes(target));

    // With the same validator the server answers 206 and sends only the rest. With "\"another\""
    // it answers 200 and sends the whole file, which must replace the part.
    struct Case {
        const char *name;
        std::string validator;
        int status;
    } cases[] = {
        {"same file: the rest", resume.validator, 206},
        {"the file changed: the whole new one", "\"another\"", 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Bytes written past the resume point must be discarded in both cases, because the final
        // file has to equal the whole download exactly.
        lmtest::WriteFileBytes(target, whole.substr(0, resume.offset) + "bytes past the resume point");
        // The offset is kept and only the validator is replaced.
        MAGA::ResumePoint from = resume;
        from.validator = c.validator;
        auto next = Prepared("/files/random-300k.bin", target, 30, from);
        ASSERT_TRUE(pool.Add(*next));
        ASSERT_TRUE(RunDry(pool));
        EXPECT_EQ(CURLE_OK, next->GetResult());
        EXPECT_EQ(c.status, next->GetHttpCode());
        EXPECT_EQ(whole, lmtest::ReadFileBytes(target));
    }
}

// A cut from a server that does not offer ranges, or a 503 error page, must leave an empty
// ResumePoint, so no later attempt tries to resume.
TEST_F(DownloadPoolTest, NoResumeWithoutRangesOrAfterAnErrorPage)
{
    struct Case {
        const char *faults;
    } cases[] = {
        {R"({"/files/random-300k.bin": {"cut": true, "no_ranges": true}})"},
        {R"({"/files/random-300k.bin": {"status": 503}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.faults);
        ServerFaults faults(c.faults);
        MAGA::CDownloadPool pool;
        auto download = Prepared("/files/random-300k.bin", dir / "x.bin", 30);
        ASSERT_TRUE(pool.Add(*download));
        ASSERT_TRUE(RunDry(pool));
        EXPECT_TRUE(download->ResumeAfter().Empty());
    }
}

}  // namespace
