/*
 * Writes formatted lines to a daily log file named after the local date and, optionally, to one
 * extra copy. Init splits the given path into folder and name; _OpenFile prefixes the name with
 * the date, and Write reopens the file when the date changes. Each Write takes the exclusive SRW
 * lock, stamps the line with time and level tag, builds it in one shared buffer and writes it to
 * both streams, flushing each. The time source decides both the stamp and the file's date.
 */
#include "pblib/common/clog.h"

#include <share.h>
#include <string.h>

#include <initializer_list>

#include "pblib/common/cfileutil.h"

namespace MAGA {

namespace {

// Default time source; SetTimeSource falls back to it when given null.
void SystemLocalTime(SYSTEMTIME *now) { GetLocalTime(now); }

const char *LevelTag(int level)
{
    switch (level) {
    case LOG_ERROR: return "[ERROR]";
    case LOG_WARN: return "[WARN]";
    case LOG_DEBUG: return "[DEBUG]";
    case LOG_INFO: return "[INFO]";
    default: return "";
    }
}

void FormatDate(const SYSTEMTIME &t, char (&out)[64])
{
    _snprintf_s(out, sizeof out, _TRUNCATE, "%04d%02d%02d", t.wYear, t.wMonth, t.wDay);
}

const size_t kMessageSize = 40960;
const size_t kStampSize = 64;
// Holds stamp and tag, the message and the closing CR LF: with a 17-character stamp and the
// 9-character "[ERROR]  " used is 26, the message adds at most 40959, and CR LF end at byte 40987
// of 41026.
const size_t kLineSize = kStampSize + kMessageSize + 2;

}  // namespace

CLog::CLog()
    : m_threshold(LOG_DEBUG), m_file(nullptr), m_copy(nullptr), m_date(),
      m_timeSource(SystemLocalTime), m_line(new char[kLineSize])
{
    InitializeSRWLock(&m_lock);
}

CLog::~CLog()
{
    if (m_file)
        fclose(m_file);
    if (m_copy)
        fclose(m_copy);
}

void CLog::SetTimeSource(LocalTimeSource source)
{
    m_timeSource = source ? source : SystemLocalTime;
}

void CLog::_Now(SYSTEMTIME *now) const { m_timeSource(now); }

bool CLog::Init(const std::wstring &path, int level)
{
    if (path.empty())
        return false;
    m_threshold = level;

    // Either separator works, and a backslash wins: "logs/a\b.txt" gives folder "logs/a" and name
    // "b.txt".
    size_t sep = path.rfind(L'\\');
    if (sep == std::wstring::npos)
        sep = path.rfind(L'/');
    m_folder = sep == std::wstring::npos ? std::wstring() : path.substr(0, sep);
    m_name = sep == std::wstring::npos ? path : path.substr(sep + 1);
    return _OpenFile();
}

bool CLog::_OpenFile()
{
    if (m_file) {
        fclose(m_file);
        m_file = nullptr;
    }
    SYSTEMTIME now;
    _Now(&now);
    FormatDate(now, m_date);
    // m_date holds only ASCII digits, so widening it byte by byte is exact.
    const std::wstring dated = std::wstring(m_date, m_date + strlen(m_date)) + L"_" + m_name;
    m_path = m_folder.empty() ? dated : m_folder + L"\\" + dated;
    // Shared so that support staff can read today's log while the installer still writes it.
    m_file = _wfsopen(Win32Path(m_path).c_str(), L"ab+", _SH_DENYNO);
    return m_file != nullptr;
}

bool CLog::AddCopy(const wchar_t *path)
{
    if (!path || !*path)
        return false;
    // Opened before taking the lock, so a slow open does not hold up writers; only the swap
    // happens under it.
    FILE *copy = _wfsopen(Win32Path(path).c_str(), L"ab", _SH_DENYNO);
    if (!copy)
        return false;
    AcquireSRWLockExclusive(&m_lock);
    if (m_copy)
        fclose(m_copy);
    m_copy = copy;
    ReleaseSRWLockExclusive(&m_lock);
    return true;
}

int CLog::Write(int level, const char *format, va_list args)
{
    // Filtered before locking, so a level above the threshold costs no lock.
    if (level == LOG_NONE || level > m_threshold)
        return 0;

    AcquireSRWLockExclusive(&m_lock);
    SYSTEMTIME now;
    _Now(&now);
    char today[64];
    FormatDate(now, today);
    // The daily file is checked under the lock: a failed reopen at midnight leaves it closed,
    // and no other thread may write to it meanwhile.
    if (m_file && _stricmp(today, m_date) != 0)
        _OpenFile();
    // A closed daily file does not stop the copy: the line still goes there when it is open.
    if (!m_file && !m_copy) {
        ReleaseSRWLockExclusive(&m_lock);
        return 0;
    }

    char *line = m_line.get();
    _Now(&now);
    int used = _snprintf_s(line, kStampSize, _TRUNCATE, "%04d%02d%02d %02d%02d%02d  ", now.wYear,
                           now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    const char *tag = LevelTag(level);
    if (*tag)
        used += _snprintf_s(line + used, kStampSize - used, _TRUNCATE, "%s  ", tag);

    char *message = line + used;
    int length = vsnprintf(message, kMessageSize, format ? format : "", args);
    // vsnprintf returns the full length even when it cuts the text, so the length is clamped to
    // what the buffer holds; a formatting error leaves an empty message.
    if (length < 0)
        length = 0;
    else if (static_cast<size_t>(length) >= kMessageSize)
        length = kMessageSize - 1;
    used += length;
    line[used++] = '\r';
    line[used++] = '\n';

    int written = 0;
    // written ends as the count for the last open stream, the copy when there is one.
    for (FILE *stream : {m_file, m_copy}) {
        if (!stream)
            continue;
        written = static_cast<int>(fwrite(line, 1, used, stream));
        fflush(stream);
    }
    ReleaseSRWLockExclusive(&m_lock);
    return written;
}

CLog &GlobalLog()
{
    // A function-local static, built on first use; C++11 makes its initialization thread-safe.
    static CLog log;
    return log;
}

}  // namespace MAGA

// Variadic entry point: the arguments are passed on as one va_list to the global log.
int WriteLog(int level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int written = MAGA::GlobalLog().Write(level, format, args);
    va_end(args);
    return written;
}
