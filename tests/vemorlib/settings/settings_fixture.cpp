/*
 * Runs a controller object against an emulated world held in a state store, whose path comes from
 * the RQDX_DRIVER environment variable. Reading a controller installs the given world first,
 * builds the object on it and throws away the trace this leaves, so later steps belong to the
 * test. Current copies the world out in a transaction, while Change edits it in place. The driver
 * requests are drained from the trace and turned into short words, so reading them uses them up.
 */
#include "settings_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "driver/trace.h"
#include "model/changes.h"
#include "store/state_store.h"

namespace settings {

namespace {

std::shared_ptr<rqdxemu::StateStore> Store() {
    // getenv gives null when the variable is unset; that fails the expectation, and an empty path
    // goes on instead of the null.
    const char* path = std::getenv("RQDX_DRIVER");
    EXPECT_NE(path, nullptr);
    auto store = rqdxemu::storeFor(path ? path : "");
    EXPECT_TRUE(store);
    return store;
}

}  // namespace

std::vector<std::string> Steps() {
    std::vector<std::string> steps;
    for (const std::string& line : emulated::TakeTrace()) {
        rqdxemu::TraceEntry e;
        if (!rqdxemu::parseTraceLine(line, e)) continue;
        char word[32];
        if (e.ioctl == 0x4A00)
            std::snprintf(word, sizeof word, "op:%X", static_cast<unsigned>(e.opcode));
        else if (e.ioctl == 0x4A0D)
            std::snprintf(word, sizeof word, "mode:%u", static_cast<unsigned>(e.object));
        else if (e.ioctl == 0x4A06)
            std::snprintf(word, sizeof word, "%s", e.length == 4 ? "hp-entry" : "hp-list");
        else
            std::snprintf(word, sizeof word, "io:%X", static_cast<unsigned>(e.ioctl));
        steps.push_back(word);
    }
    return steps;
}

// Steps drains the whole trace, so the words dropped here are gone for a later call too. Repeated
// words stay.
std::vector<std::string> StepsAmong(const std::vector<std::string>& wanted) {
    std::vector<std::string> steps = Steps();
    steps.erase(std::remove_if(steps.begin(), steps.end(),
                               [&](const std::string& s) {
                                   return std::find(wanted.begin(), wanted.end(), s) == wanted.end();
                               }),
                steps.end());
    return steps;
}

rqdxemu::World Current() {
    rqdxemu::World copy;
    EXPECT_EQ(Store()->transact([&](rqdxemu::World& w) {
        copy = w;
        return false;
    }),
              0);
    return copy;
}

void Change(const std::function<void(rqdxemu::World&)>& change) {
    EXPECT_EQ(Store()->transact([&](rqdxemu::World& w) {
        change(w);
        return true;
    }),
              0);
}

void Plug(int channel, int target, std::uint64_t capacity, std::uint32_t sectorSize) {
    rqdxemu::PhysicalDevice d;
    d.target = static_cast<std::uint8_t>(target);
    d.capacity = capacity;
    d.sectorSize = sectorSize;
    d.vendor = "KESTREL";
    d.product = "KS3607LW";
    d.serial = "HP-TEST";
    Change([&](rqdxemu::World& w) { EXPECT_EQ(rqdxemu::plugDisk(w, 0, static_cast<std::uint8_t>(channel), d), ""); });
}

CController Test::Read(const rqdxemu::World& world, int n) {
    // The world must be in place before the constructor runs, because the object reads its
    // controller there.
    emulated::Install(world);
    CController c(n, 0, HostInfoBlock());
    EXPECT_EQ(c.GetError(), 0u) << std::hex << c.GetError();
    emulated::TakeTrace();
    return c;
}

}  // namespace settings
