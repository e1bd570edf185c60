// Process-wide text logger: one file per local calendar day, one line per message.
#pragma once

#include <windows.h>
#include <stdarg.h>
#include <stdio.h>

#include <memory>
#include <string>

enum {
    LOG_ERROR = 0,
    LOG_WARN = 1,
    LOG_DEBUG = 2,
    LOG_INFO = 3,
    LOG_NONE = 5,
};

namespace MAGA {

class CLog {
public:
    // Where the logger reads the local time; replaceable so that a day change can be tested.
    typedef void (*LocalTimeSource)(SYSTEMTIME *now);

    CLog();
    virtual ~CLog();

    // path is opened by its UTF-16 name, whatever the code page; lines stay in the ANSI code page.
    bool Init(const std::wstring &path, int level);
    int Write(int level, const char *format, va_list args);
    bool _OpenFile();
    // Every line written from now on also goes to this file (created or appended), which keeps
    // its name across midnight: the log a deployment tool asked for. False when it cannot be
    // opened.
    bool AddCopy(const wchar_t *path);

    void SetTimeSource(LocalTimeSource source);

private:
    CLog(const CLog &) = delete;
    CLog &operator=(const CLog &) = delete;

    void _Now(SYSTEMTIME *now) const;

    int m_threshold;
    FILE *m_file;
    FILE *m_copy;
    SRWLOCK m_lock;
    std::wstring m_path;
    std::wstring m_name;
    std::wstring m_folder;
    char m_date[64];
    LocalTimeSource m_timeSource;
    std::unique_ptr<char[]> m_line;  // the whole line, so that it reaches the file in one write
};

CLog &GlobalLog();

}  // namespace MAGA

int WriteLog(int level, const char *format, ...)
#ifdef __GNUC__
    __attribute__((format(gnu_printf, 2, 3)))
#endif
    ;

// Every module logs through this: the line starts with the source path and line number.
#define LM_LOG(level, format, ...) WriteLog((level), "%s(%d): " format, __FILE__, __LINE__, ##__VA_ARGS__)
