// Installs a package from lmserve with the engine and prints the time, the time of the move
// phase (from "downloads complete" to the end: the transaction), the time the engine's fixed
// pauses account for, and the peak working set.
//   bench_install.exe <package url> <ca file> <install parent folder>
#include <stdio.h>

#include <string>

#include "bench/benchsupport.h"
#include "pblib/common/ctransfer.h"
#include "src/base/lmupgrade.h"

namespace {

class TimedEngine : public LMUpgrade {
public:
    TimedEngine() : m_ended(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~TimedEngine() override
    {
        Shutdown();
        CloseHandle(m_ended);
    }
    int OnUpgradeStatus(int state, int, const wchar_t *) override
    {
        if (state == US_DOWN_ITEM)
            ++items;
        if (state == US_INSTALL)
            movesStarted = lmbench::Seconds();
        if (IsFinalStatus(state)) {
            movesEnded = lmbench::Seconds();
            lastState = state;
            SetEvent(m_ended);
        }
        return 1;
    }
    void WaitForEnd() { WaitForSingleObject(m_ended, INFINITE); }

    int items = 0;
    int lastState = -1;
    double movesStarted = 0, movesEnded = 0;

private:
    HANDLE m_ended;
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: bench_install <package url> <ca file> <install parent folder>\n");
        return 2;
    }
    curl_global_init(CURL_GLOBAL_ALL);
    MAGA::SetTrustedCaFile(argv[2]);
    TimedEngine engine;
    if (!engine.SetInfo(argv[1], argv[3]))
        return 1;
    const double start = lmbench::Seconds();
    engine.Start();
    engine.WaitForEnd();
    const double seconds = lmbench::Seconds() - start;
    // 5 ms after each listed entry and 10 ms after each moved file.
    const double pauses = engine.items * (0.005 + 0.010);
    printf("install_seconds=%.3f move_seconds=%.3f pause_seconds=%.3f files=%d state=%d peak_working_set_mib=%.1f\n",
           seconds, engine.movesEnded - engine.movesStarted, pauses, engine.items, engine.lastState,
           lmbench::PeakWorkingSetMiB());
    return engine.lastState == US_COMPLETE ? 0 : 1;
}
