// Every case runs in child processes: the parent never maps the shared record, so a child that
// starts alone sees the mapping as a new process of the product would.
#include "src/base/lmsharemem.h"

#include <gtest/gtest.h>

#include <thread>

#include "pblib/common/clock.h"
#include "pblib/common/clog.h"
#include "src/base/lmshareglobal.h"
#include "tests/support/testsupport.h"

namespace {

// A process that maps the record first must read empty secret and key id, overwriting "x" and "y",
// and a zero token expiry tick.
LMTEST_CHILD_ROLE(expect_fresh_record)
{
    std::string secret = "x", keyId = "y";
    LMTEST_CHILD_CHECK(LMShareMem::GetApiSignInfo(secret, keyId));
    LMTEST_CHILD_CHECK(secret.empty() && keyId.empty());
    LMTEST_CHILD_CHECK(__GetShareMem()->tokenExpireTick == 0);
    return 0;
}

// Writes both values, signals "<argument>_set", then keeps running, and so keeps its mapping open,
// until the parent sets the release event or 60 s pass.
LMTEST_CHILD_ROLE(set_sign_and_hold)
{
    LMTEST_CHILD_CHECK(LMShareMem::SetApiSignInfo("secret-\xd6\xd0", "kid42"));
    // The largest 32-bit value checks that the expiry tick is stored without truncation.
    LMTEST_CHILD_CHECK(LMShareMem::SetTokenExpireTime(0xFFFFFFFFu));
    SetEvent(lmtest::NamedEvent(argument + "_set"));
    LMTEST_CHILD_CHECK(WaitForSingleObject(lmtest::NamedEvent(argument), 60000) == WAIT_OBJECT_0);
    return 0;
}

// Runs while the holder is still alive, reads what the holder wrote, then clears both values.
LMTEST_CHILD_ROLE(expect_sign_then_clear)
{
    std::string secret, keyId;
    LMTEST_CHILD_CHECK(LMShareMem::GetApiSignInfo(secret, keyId));
    LMTEST_CHILD_CHECK(secret == "secret-\xd6\xd0" && keyId == "kid42");
    LMTEST_CHILD_CHECK(__GetShareMem()->tokenExpireTick == 0xFFFFFFFFu);
    // Clearing with zero and empty strings must succeed and read back empty.
    LMTEST_CHILD_CHECK(LMShareMem::SetTokenExpireTime(0));
    LMTEST_CHILD_CHECK(LMShareMem::SetApiSignInfo("", ""));
    LMTEST_CHILD_CHECK(LMShareMem::GetApiSignInfo(secret, keyId));
    LMTEST_CHILD_CHECK(secret.empty() && keyId.empty());
    return 0;
}

TEST(LMShareMem, ANewMappingHoldsEmptyTextsAndAnExpiredToken)
{
    EXPECT_EQ(0, lmtest::ChildProcess("expect_fresh_record", "").Wait());
}

TEST(LMShareMem, SignCodeIsSharedByTheProductsProcesses)
{
    // The parent's process id in the event names keeps concurrent test runs from sharing events.
    const std::string release = "lmtest_sign_" + std::to_string(GetCurrentProcessId());
    HANDLE releaseEvent = lmtest::NamedEvent(release), set = lmtest::NamedEvent(release + "_set");
    lmtest::ChildProcess holder("set_sign_and_hold", release);
    // The reader starts only after the holder has written.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(set, 20000));
    EXPECT_EQ(0, lmtest::ChildProcess("expect_sign_then_clear", "").Wait());
    // The holder is released only after the reader has exited, so the holder's mapping spans the
    // whole of the reader's run.
    SetEvent(releaseEvent);
    EXPECT_EQ(0, holder.Wait());
    CloseHandle(releaseEvent);
    CloseHandle(set);
}

LMTEST_CHILD_ROLE(refuse_long_values)
{
    LMTEST_CHILD_CHECK(LMShareMem::SetApiSignInfo("keep", "keep-id"));
    // A 1023-character secret or a 31-character key id is refused; a refusal must leave the
    // previous values intact.
    LMTEST_CHILD_CHECK(!LMShareMem::SetApiSignInfo(std::string(1023, 's'), "id"));
    LMTEST_CHILD_CHECK(!LMShareMem::SetApiSignInfo("secret", std::string(31, 'k')));
    std::string secret, keyId;
    LMTEST_CHILD_CHECK(LMShareMem::GetApiSignInfo(secret, keyId));
    LMTEST_CHILD_CHECK(secret == "keep" && keyId == "keep-id");  // nothing cut, nothing written

    // 1022 and 30 characters are accepted, with a zero stored right after each value.
    LMTEST_CHILD_CHECK(LMShareMem::SetApiSignInfo(std::string(1022, 's'), std::string(30, 'k')));
    LMTEST_CHILD_CHECK(LMShareMem::GetApiSignInfo(secret, keyId));
    LMTEST_CHILD_CHECK(secret == std::string(1022, 's') && keyId == std::string(30, 'k'));
    LMTEST_CHILD_CHECK(__GetShareMem()->signSecret[1022] == 0 && __GetShareMem()->signKeyId[30] == 0);
    return 0;
}

TEST(LMShareMem, ValuesLongerThanTheirFieldsAreRefusedWhole)
{
    EXPECT_EQ(0, lmtest::ChildProcess("refuse_long_values", "").Wait());
}

LMTEST_CHILD_ROLE(lock_failure_is_logged)
{
    MAGA::GlobalLog().Init(lmtest::Wide(argument), LOG_INFO);
    LMTEST_CHILD_CHECK(LMShareMem::SetApiSignInfo("old", "old-id"));
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr), done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The helper thread holds the MAGA::CAutoLockMutex until done is set, so the write below runs
    // while the lock is taken.
    std::thread holder([&] {
        MAGA::CAutoLockMutex guard;
        SetEvent(held);
        WaitForSingleObject(done, 60000);
    });
    // Waiting on held guarantees that the lock is taken before the write is tried.
    WaitForSingleObject(held, 10000);
    bool written = LMShareMem::SetApiSignInfo("new", "new-id");
    // Done is set only after the write has returned.
    SetEvent(done);
    holder.join();
    LMTEST_CHILD_CHECK(!written);
    std::string secret, keyId;
    LMTEST_CHILD_CHECK(LMShareMem::GetApiSignInfo(secret, keyId) && secret == "old");
    return 0;
}

TEST(LMShareMem, AMutexHeldElsewhereForTenSecondsIsALoggedFailure)
{
    lmtest::ScratchDir dir;
    EXPECT_EQ(0, lmtest::ChildProcess("lock_failure_is_logged", dir / "share.log").Wait());

    // The child's log goes to the path passed as its argument, and the parent checks it for an
    // ERROR line that names the source file and the failed lock in SetApiSignInfo.
    const std::string log = lmtest::ReadDatedLog(dir.Path(), "share.log");
    EXPECT_NE(std::string::npos, log.find("[ERROR]  src/base/lmsharemem.cpp(")) << log;
    EXPECT_NE(std::string::npos, log.find("): [LMShareMem::SetApiSignInfo] lock failed : ")) << log;
}

}  // namespace
