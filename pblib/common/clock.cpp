#include "pblib/common/clock.h"

#include <string.h>

#include "pblib/common/csecurity.h"

namespace MAGA {

CLockMutex::CLockMutex(const char *name) : m_lastError(0), m_name(), m_mutex(nullptr)
{
    strncpy_s(m_name, name ? name : "", _TRUNCATE);
}

CLockMutex::~CLockMutex() { Unlock(); }

bool CLockMutex::Lock()
{
    m_lastError = 0;
    if (!m_mutex) {
        // The client's programs, unelevated, open the same mutex while the installer holds it.
        CSharedObjectSecurity security;
        m_mutex = CreateMutexA(security.Attributes(), FALSE, m_name);
    }
    if (!m_mutex) {
        m_lastError = static_cast<int>(GetLastError());
        return false;
    }
    // An abandoned mutex counts as a failure: the record it guards may be half-written.
    if (WaitForSingleObject(m_mutex, kWaitMilliseconds) != WAIT_OBJECT_0) {
        m_lastError = kWaitFailed;
        return false;
    }
    return true;
}

void CLockMutex::Unlock()
{
    if (!m_mutex)
        return;
    ReleaseMutex(m_mutex);  // fails harmlessly when this thread does not own it
    CloseHandle(m_mutex);
    m_mutex = nullptr;
}

}  // namespace MAGA
