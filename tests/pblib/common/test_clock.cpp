#include "pblib/common/clock.h"
#include "pblib/common/csharemem.h"

#include <aclapi.h>
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <thread>

#include "tests/support/accesscheck.h"
#include "tests/support/testsupport.h"

namespace {

std::string UniqueName(const char *stem) { return stem + std::to_string(GetCurrentProcessId()); }

TEST(CLock, IsRecursiveForItsOwnerAndExcludesOthers)
{
    MAGA::CLock lock;
    lock.Lock();
    {
        MAGA::CAutoLock inner(&lock);  // same thread: no deadlock
    }
    std::atomic<bool> otherEntered(false);
    std::thread other([&] {
        MAGA::CAutoLock guard(&lock);
        otherEntered = true;
    });
    Sleep(100);
    EXPECT_FALSE(otherEntered);
    lock.Unlock();
    other.join();
    EXPECT_TRUE(otherEntered);
    MAGA::CAutoLock none(nullptr);  // a guard without a lock does nothing
}

// Holds the named mutex until told to let go.
LMTEST_CHILD_ROLE(hold_mutex)
{
    size_t split = argument.find('|');
    MAGA::CAutoLockMutex guard(argument.substr(0, split).c_str());
    if (!guard.locked)
        return 2;
    SetEvent(lmtest::NamedEvent(argument.substr(split + 1) + "_held"));
    return WaitForSingleObject(lmtest::NamedEvent(argument.substr(split + 1)), 60000) == WAIT_OBJECT_0 ? 0 : 1;
}

TEST(CLockMutex, SecondHolderInAnotherProcessWaitsThenGivesUp)
{
    const std::string mutexName = UniqueName("lmtest_mutex_"), release = UniqueName("lmtest_release_");
    HANDLE releaseEvent = lmtest::NamedEvent(release);
    HANDLE held = lmtest::NamedEvent(release + "_held");
    lmtest::ChildProcess child("hold_mutex", mutexName + "|" + release);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(held, 20000));

    DWORD start = GetTickCount();
    {
        MAGA::CAutoLockMutex second(mutexName.c_str());
        EXPECT_FALSE(second.locked);
    }
    DWORD waited = GetTickCount() - start;
    EXPECT_GE(waited, 9900u);
    EXPECT_LT(waited, 15000u);
    MAGA::CLockMutex direct(mutexName.c_str());
    EXPECT_FALSE(direct.Lock());
    EXPECT_EQ(MAGA::CLockMutex::kWaitFailed, direct.GetError());

    // Once the holder lets go, the waiter gets the mutex.
    std::thread letGo([&] {
        Sleep(500);
        SetEvent(releaseEvent);
    });
    MAGA::CAutoLockMutex third(mutexName.c_str());
    EXPECT_TRUE(third.locked);
    letGo.join();
    EXPECT_EQ(0, child.Wait());
    CloseHandle(releaseEvent);
    CloseHandle(held);
}

DWORD WINAPI TakeAndVanish(void *name)
{
    MAGA::CLockMutex lock(static_cast<const char *>(name));
    if (lock.Lock())
        ExitThread(0);  // ends while owning the mutex, without the guard's release
    return 1;
}

TEST(CLockMutex, AbandonedMutexCountsAsFailure)
{
    const std::string mutexName = UniqueName("lmtest_abandoned_");
    HANDLE keepAlive = CreateMutexA(nullptr, FALSE, mutexName.c_str());
    HANDLE owner = CreateThread(nullptr, 0, TakeAndVanish, const_cast<char *>(mutexName.c_str()), 0, nullptr);
    WaitForSingleObject(owner, 10000);
    DWORD code = 1;
    GetExitCodeThread(owner, &code);
    ASSERT_EQ(0u, code);
    CloseHandle(owner);

    MAGA::CLockMutex lock(mutexName.c_str());
    EXPECT_FALSE(lock.Lock());
    EXPECT_EQ(MAGA::CLockMutex::kWaitFailed, lock.GetError());
    lock.Unlock();
    EXPECT_TRUE(lock.Lock());  // the abandoned wait left it owned; released now, it works again
    CloseHandle(keepAlive);
}

struct Sample {
    char text[100];
    unsigned number;
};

LMTEST_CHILD_ROLE(share_mem_echo)
{
    MAGA::CShareMem<Sample> shared(std::wstring(argument.begin(), argument.end()).c_str());
    if (!shared.IsValid())
        return 2;
    Sample *s = shared.GetData();
    if (strcmp(s->text, "from parent") != 0 || s->number != 7)
        return 3;
    strcpy(s->text, "from child");
    s->number = 8;
    return 0;
}

TEST(CShareMem, TwoProcessesSeeTheSameBytes)
{
    const std::string name = "Global\\" + UniqueName("LmTestSM_");
    MAGA::CShareMem<Sample> shared(std::wstring(name.begin(), name.end()).c_str());
    ASSERT_TRUE(shared.IsValid());
    Sample *s = shared.GetData();
    EXPECT_EQ(0u, s->number);  // a new mapping is zeroed
    strcpy(s->text, "from parent");
    s->number = 7;

    lmtest::ChildProcess child("share_mem_echo", name);
    EXPECT_EQ(0, child.Wait());
    EXPECT_STREQ("from child", s->text);
    EXPECT_EQ(8u, s->number);
    EXPECT_TRUE(shared.Open());
}

// The client's programs, unelevated and of any user, open the product's objects with
// CreateMutexW / CreateFileMappingW while the elevated installer holds them; both ask for all
// access, and must get the existing object (error 183), not "access denied".
TEST(SharedObjects, OrdinaryUsersMayOpenThemAsTheClientDoes)
{
    const std::wstring mappingName = L"Global\\LmTestDacl" + std::to_wstring(GetCurrentProcessId());
    MAGA::CShareMem<Sample> shared(mappingName.c_str());
    ASSERT_TRUE(shared.IsValid());
    HANDLE mapping = OpenFileMappingW(READ_CONTROL, FALSE, mappingName.c_str());
    ASSERT_NE(nullptr, mapping);
    EXPECT_TRUE(lmtest::OrdinaryUserGranted(mapping, lmtest::kCreateMappingRights, lmtest::kSectionMapping));
    CloseHandle(mapping);

    const std::string mutexName = UniqueName("LmTestDaclMutex");
    MAGA::CAutoLockMutex held(mutexName.c_str());
    ASSERT_TRUE(held.locked);
    HANDLE mutex = OpenMutexA(READ_CONTROL, FALSE, mutexName.c_str());
    ASSERT_NE(nullptr, mutex);
    EXPECT_TRUE(lmtest::OrdinaryUserGranted(mutex, lmtest::kCreateMutexRights, lmtest::kMutexMapping));
    CloseHandle(mutex);

    // The calls themselves, as such a program makes them (Wine would not refuse them anyway).
    lmtest::AsOrdinaryUser user;
    ASSERT_TRUE(user.Active());
    HANDLE again = CreateMutexA(nullptr, FALSE, mutexName.c_str());
    EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
    EXPECT_NE(nullptr, again);
    CloseHandle(again);
}

}  // namespace
