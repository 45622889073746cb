/*
 * Gives the tests both ends of the emulated world: the stored state that the emulator works on,
 * and a controller object whose lists mirror it. A test takes a world from ManualWorld, changes it
 * and installs it; from then on the state is read and changed through the store that RQDX_DRIVER
 * names, so that variable must be set first. Time moves only by AdvanceClock, which keeps stamps
 * and counters predictable.
 */
#include "statistics_world.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "store/state_store.h"

namespace stats {

namespace {

std::shared_ptr<rqdxemu::StateStore> Store() { return rqdxemu::storeFor(std::getenv("RQDX_DRIVER")); }

}  // namespace

rqdxemu::World ManualWorld(const char* preset) {
    rqdxemu::World w = emulated::Preset(preset);
    w.clock.mode = rqdxemu::ClockMode::manual;
    w.clock.manualNow = kClock;
    return w;
}

rqdxemu::World Current() {
    rqdxemu::World out;
    // Returning false leaves the stored state as it is, where Change returns true to have its
    // change kept.
    EXPECT_EQ(Store()->transact([&](rqdxemu::World& w) {
        out = w;
        return false;
    }),
              0);
    return out;
}

void Change(void (*change)(rqdxemu::World&, std::int64_t), std::int64_t value) {
    EXPECT_EQ(Store()->transact([&](rqdxemu::World& w) {
        change(w, value);
        return true;
    }),
              0);
}

void AdvanceClock(std::int64_t seconds) {
    // Change takes a plain function pointer, so the lambda captures nothing and gets the seconds
    // as an argument.
    Change([](rqdxemu::World& w, std::int64_t s) { w.clock.manualNow += s; }, seconds);
}

void FillLists(CController& c, const rqdxemu::Controller& world) {
    int devices = 0;
    for (const auto& ch : world.channels) devices += static_cast<int>(ch.devices.size());
    // A failed ASSERT leaves this function alone, and the calling test runs on.
    ASSERT_TRUE(c.GetPhysDrives().SetSize(devices));
    int i = 0;
    for (std::size_t ch = 0; ch < world.channels.size(); ++ch)
        for (const auto& d : world.channels[ch].devices)
            c.GetPhysDrives()[i++] = CPhysDrive(0, static_cast<std::uint32_t>(ch), d.target, 1, &c, 0);
    ASSERT_TRUE(c.GetLogDrives().SetSize(static_cast<int>(world.logicalDrives.size())));
    for (std::size_t n = 0; n < world.logicalDrives.size(); ++n)
        c.GetLogDrives()[static_cast<int>(n)] = CLogDrive(0, world.logicalDrives[n].number, 0, 0, 0, &c, 0);
    ASSERT_TRUE(c.GetHostDrives().SetSize(static_cast<int>(world.hostDrives.size())));
    for (std::size_t n = 0; n < world.hostDrives.size(); ++n) {
        std::uint8_t entry[CHostDrive::kEntrySize] = {};
        entry[rqdx::hostdrivelist::wide::kNumber] = static_cast<std::uint8_t>(world.hostDrives[n].number);
        c.GetHostDrives()[static_cast<int>(n)] =
            CHostDrive(0, entry, HostDriveGeometry(), HostDriveCluster(), 0, &c);
    }
    // Comes last, when all three lists have their final size and content.
    c.AdoptObjects();
}

std::vector<std::string> Requests() {
    std::vector<std::string> lines;
    // Taking the trace empties it, so each call starts where the last ended. A line with
    // "length=20 errno=0 status=0x0001" becomes "length=20 status=0x0001".
    for (std::string line : emulated::TakeTrace()) {
        const auto at = line.find(" errno=");
        const auto status = line.find(" status=");
        if (at != std::string::npos && status != std::string::npos) line.erase(at, status - at);
        lines.push_back(line);
    }
    return lines;
}

int RunTool(const std::vector<std::string>& arguments) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        std::string state = std::getenv("RQDX_DRIVER");
        argv.push_back(const_cast<char*>(RQDXEMU_TOOL));
        argv.push_back(const_cast<char*>("--state"));
        argv.push_back(state.data());
        // execv wants writable pointers, so the arguments are copied; the copies live until the
        // call.
        std::vector<std::string> copy = arguments;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(RQDXEMU_TOOL, argv.data());
        // Reached if execv fails. It ends the child at once, so the test program does not run on
        // in two processes.
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace stats
