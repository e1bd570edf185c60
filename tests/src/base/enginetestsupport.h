// An engine that records its notifications, readers of what an installation leaves behind
// (registry values in the 32-bit view, shortcuts), and the installer's policy settings as an
// administrator sets them, for the product layer's tests.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "src/base/lmupgrade.h"

namespace lmtest {

class RecordingEngine : public LMUpgrade {
public:
    struct Status {
        int state, percent;
        std::wstring text;
        bool operator==(const Status &o) const { return state == o.state && percent == o.percent && text == o.text; }
    };
    struct Progress {
        std::wstring fileName;
        double total, now;
    };

    RecordingEngine();
    ~RecordingEngine() override;

    int OnUpgradeStatus(int state, int percent, const wchar_t *text) override;
    int OnDownProgress(const wchar_t *fileName, double total, double now) override;

    // Waits for the run's last notification and for the worker's clean-up after it.
    bool WaitForEnd(DWORD milliseconds = 120000);
    std::vector<Status> Statuses();
    std::vector<Progress> ProgressReports();

    // Called on the worker thread at each notification of that state, before it is recorded.
    std::function<void(int state)> onStatus;

private:
    std::mutex m_lock;
    std::vector<Status> m_statuses;
    std::vector<Progress> m_progress;
    HANDLE m_ended;
};

std::wstring ReadRegString(HKEY root, const std::wstring &key, const std::wstring &name);
bool ReadRegDword(HKEY root, const std::wstring &key, const std::wstring &name, DWORD *value);

struct Shortcut {
    bool exists;
    std::wstring target, workingFolder;
};
Shortcut ReadShortcut(const std::wstring &linkPath);

// One value of the installer's policy key for the scope; what was there before comes back.
class PolicyValue {
public:
    PolicyValue(const wchar_t *name, const std::string &value);
    ~PolicyValue();

private:
    const wchar_t *m_name;
    std::wstring m_previous;
};
std::wstring CommonFolder(int csidl);

}  // namespace lmtest
