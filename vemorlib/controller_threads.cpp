// The controller's two periodic procedures, each run in a worker process
// of its own: a full refresh, and a statistics pass.
#include <vemorlib/controller.h>

#include <cerrno>
#include <ctime>

namespace {

constexpr std::uint32_t kRefreshProcedure = 1;
constexpr std::uint32_t kStatProcedure = 2;

void SleepOneSecond() {
    timespec pause{1, 0};
    while (nanosleep(&pause, &pause) == -1 && errno == EINTR) {
    }
}

}  // namespace

void CController::SetRefreshInterval(int seconds) {
    SetInterval(refreshInterval_, refreshId_, kRefreshProcedure, seconds);
}

void CController::SetStatInterval(int seconds) { SetInterval(statInterval_, statId_, kStatProcedure, seconds); }

void CController::SetInterval(std::int32_t& interval, std::int32_t& id, std::uint32_t procedure, int seconds) {
    if (seconds < 0) seconds = 0;
    const bool wasRunning = interval != 0;
    // Stored first: the child works on its own copy and reads the interval there.
    interval = seconds;
    if (!wasRunning && seconds != 0) {
        const int index = StartThread(procedure, 0, 0);
        id = index >= 0 ? static_cast<std::int32_t>(GetThread(index).Id()) : 0;
    } else if (wasRunning && seconds == 0) {
        for (int i = 0; i < GetThreadCount(); ++i)
            if (id != 0 && GetThread(i).Id() == static_cast<std::uint32_t>(id)) StopThread(i, true);
        id = 0;
    }
}

void CController::RefreshThread(ThreadRec& record) { RunPeriodically(record, refreshInterval_, false); }

void CController::StatThread(ThreadRec& record) { RunPeriodically(record, statInterval_, true); }

void CController::RunPeriodically(ThreadRec& record, const std::int32_t& interval, bool statistics) {
    while (!record.IsStopRequested()) {
        // At least one step, so that an interval cleared in this copy never spins.
        for (std::int32_t step = 0; step < interval || step == 0; ++step) {
            if (record.IsStopRequested()) return;
            SleepOneSecond();
        }
        if (statistics)
            RefreshStatistics(0);
        else
            Refresh();
    }
}
