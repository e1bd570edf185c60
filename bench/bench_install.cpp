// Installs a package from lmserve (or from a layout of it) with the engine and prints the time,
// the time of the move phase (from "downloads complete" to the end: the transaction), the time
// the engine's fixed pauses account for, and the peak working set. With --layout it writes the
// package into a layout folder instead and prints the time that took.
//   bench_install.exe <package url> <ca file> <install parent folder> [<layout to install from>]
//   bench_install.exe --layout <package url> <ca file> <layout folder>
#include <stdio.h>

#include <string>

#include "bench/benchsupport.h"
#include "pblib/common/cstrutil.h"
#include "pblib/common/ctransfer.h"
#include "src/base/lmlayout.h"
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

int MakeLayout(const char *packageUrl, const char *folder)
{
    LMAppVersionInfo version;
    version.versionCode = 1;
    version.versionName = "bench";
    version.url = packageUrl;
    const double start = lmbench::Seconds();
    const LMLayout::Result result = LMLayout(MAGA::MultiByteToWide(folder, CP_ACP), version).Run();
    printf("layout_seconds=%.3f peak_working_set_mib=%.1f\n", lmbench::Seconds() - start,
           lmbench::PeakWorkingSetMiB());
    return result == LMLayout::Result::Complete ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    const bool layout = argc == 5 && std::string(argv[1]) == "--layout";
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: bench_install <package url> <ca file> <install parent folder> [<layout folder>]\n"
                        "       bench_install --layout <package url> <ca file> <layout folder>\n");
        return 2;
    }
    curl_global_init(CURL_GLOBAL_ALL);
    MAGA::SetTrustedCaFile(argv[layout ? 3 : 2]);
    if (layout)
        return MakeLayout(argv[2], argv[4]);
    TimedEngine engine;
    if (!engine.SetInfo(argv[1], MAGA::MultiByteToWide(argv[3], CP_ACP)))
        return 1;
    if (argc == 5)
        engine.SetSource(MAGA::MultiByteToWide(argv[4], CP_ACP));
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
