// In-process and cross-process locks with their scope guards.
#pragma once

#include <windows.h>

namespace MAGA {

// Critical section: recursive for the owning thread.
class CLock {
public:
    CLock() { InitializeCriticalSection(&m_section); }
    virtual ~CLock() { DeleteCriticalSection(&m_section); }
    void Lock() { EnterCriticalSection(&m_section); }
    void Unlock() { LeaveCriticalSection(&m_section); }

private:
    CLock(const CLock &) = delete;
    CLock &operator=(const CLock &) = delete;
    CRITICAL_SECTION m_section;
};

class CAutoLock {
public:
    explicit CAutoLock(CLock *lock) : m_lock(lock) { if (m_lock) m_lock->Lock(); }
    ~CAutoLock() { if (m_lock) m_lock->Unlock(); }

private:
    CAutoLock(const CAutoLock &) = delete;
    CAutoLock &operator=(const CAutoLock &) = delete;
    CLock *m_lock;
};

// A named system mutex, opened on Lock and closed on Unlock, so no handle lingers between uses.
class CLockMutex {
public:
    static constexpr int kWaitFailed = -100;
    static constexpr DWORD kWaitMilliseconds = 10000;

    explicit CLockMutex(const char *name);
    virtual ~CLockMutex();

    bool Lock();
    void Unlock();
    int GetError() const { return m_lastError; }

private:
    CLockMutex(const CLockMutex &) = delete;
    CLockMutex &operator=(const CLockMutex &) = delete;

    int m_lastError;
    char m_name[520];
    HANDLE m_mutex;
};

// Holds the product's shared-record mutex for its scope; test locked before using the record.
class CAutoLockMutex {
public:
    explicit CAutoLockMutex(const char *name = "LumoraSM_Mutex") : m_lock(name) { locked = m_lock.Lock(); }
    ~CAutoLockMutex() { m_lock.Unlock(); }

    bool locked;

private:
    CAutoLockMutex(const CAutoLockMutex &) = delete;
    CAutoLockMutex &operator=(const CAutoLockMutex &) = delete;
    CLockMutex m_lock;
};

}  // namespace MAGA
