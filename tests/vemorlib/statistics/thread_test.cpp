// The controller's periodic procedures: an interval setter forks the worker,
// the worker does its work against the emulated controller, and clearing the
// interval ends it with SIGTERM and collects it.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "statistics_world.h"

namespace {

using Setter = void (CController::*)(int);

struct Procedure {
    const char* name;
    Setter set;
    std::uint32_t opcode;  // a request the procedure sends
};

const Procedure kProcedures[] = {
    {"refresh", &CController::SetRefreshInterval, 0x28},
    {"statistics", &CController::SetStatInterval, 0x3E},
};

pid_t RunningChild(const CController& c) {
    for (int i = 0; i < c.GetThreadCount(); ++i)
        if (c.GetThread(i).ChildPid() != 0) return c.GetThread(i).ChildPid();
    return 0;
}

// Waits until the worker has taken the one-time fault its request meets.
bool FaultTaken() {
    for (int tries = 0; tries < 60; ++tries) {
        if (stats::Current().faults.empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class Periodic : public emulated::Test {};

TEST_F(Periodic, TheIntervalStartsAndStopsTheWorker) {
    for (const Procedure& p : kProcedures) {
        rqdxemu::World world = stats::ManualWorld("single");
        emulated::Install(world);
        CController c(0, 0, HostInfoBlock());
        ASSERT_EQ(c.GetError(), 0u);
        ASSERT_EQ(RunningChild(c), 0);
        world.faults.push_back(emulated::CommandFault(p.opcode, 0xFFFC, true));
        emulated::Install(world);

        (c.*p.set)(1);
        const pid_t child = RunningChild(c);
        ASSERT_GT(child, 0) << p.name;
        (c.*p.set)(3);
        EXPECT_EQ(RunningChild(c), child) << "only the interval changes, " << p.name;
        EXPECT_TRUE(FaultTaken()) << "the worker asks the controller, " << p.name;

        (c.*p.set)(0);
        EXPECT_EQ(RunningChild(c), 0) << p.name;
        EXPECT_EQ(kill(child, 0), -1) << "stopped and collected, " << p.name;
        EXPECT_EQ(errno, ESRCH) << p.name;
        (c.*p.set)(0);
        EXPECT_EQ(RunningChild(c), 0) << p.name;
    }
}

TEST_F(Periodic, ANegativeIntervalStartsNothing) {
    emulated::Install(stats::ManualWorld("single"));
    CController c(0, 0, HostInfoBlock());
    c.SetStatInterval(-5);
    EXPECT_EQ(c.GetStatInterval(), 0);
    EXPECT_EQ(RunningChild(c), 0);
}

}  // namespace
