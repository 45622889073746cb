/*
 * Builds the emulated worlds for the drive-link tests and ties a controller object to them.
 * MakeWorld returns a plain value that AddMirror and AddArray extend in memory, so a world has to
 * be complete before the test installs it. Open then creates the controller object and fills its
 * lists by a rescan; Array and Mirror search those lists and need Open to have run. Now goes the
 * other way and reads the stored world, so that a test can compare it with what the controller
 * object reports.
 */
#include "links_fixture.h"

#include <cstdlib>

#include "presets/builders.h"
#include "presets/presets.h"
#include "records/array_record.h"
#include "store/state_store.h"

namespace links {

rqdxemu::World MakeWorld(std::uint8_t minor) {
    rqdxemu::World w = rqdxemu::buildPreset("enclosures");
    rqdxemu::Controller& c = Ctl(w);
    c.firmware.level = static_cast<std::uint16_t>(0x200 | minor);
    // The mask clears bits 16 to 23 and the minor version goes in there; for 40 that is
    // 0x00280000, matching a level of 0x228.
    c.firmware.version = (c.firmware.version & 0xFF00FFFFu) | (static_cast<std::uint32_t>(minor) << 16);
    for (std::uint8_t t = 0; t < 4; ++t) rqdxemu::preset::addDiskDrive(c, t, {0, t, 0});
    for (std::uint8_t t = 0; t < 4; ++t) rqdxemu::preset::addDiskDrive(c, static_cast<std::uint16_t>(4 + t), {2, t, 0});
    w.clock.mode = rqdxemu::ClockMode::manual;
    w.clock.manualNow = 1000000;
    return w;
}

rqdxemu::Controller& Ctl(rqdxemu::World& w) { return w.controllers.front(); }

void AddMirror(rqdxemu::World& w, const std::vector<std::uint16_t>& components) {
    rqdxemu::preset::addMirror(Ctl(w), components);
}

void AddArray(rqdxemu::World& w, std::uint8_t level, const std::vector<std::uint16_t>& members) {
    rqdxemu::Controller& c = Ctl(w);
    rqdxemu::preset::addArray(c, level, members);
    rqdxemu::ArrayDrive& a = c.arrayDrives.back();
    // Gives each member one state entry, so the list must be as long as members.
    a.componentStates.assign(members.size(), 0);
    a.capacity = rqdxemu::arrayrecord::possibleCapacity(c, level, members);
    rqdxemu::preset::addHostDrive(c, a.number);
}

rqdxemu::World Raid10World() {
    rqdxemu::World w = MakeWorld();
    AddMirror(w, {0, 4});
    AddMirror(w, {1, 7});
    AddArray(w, 10, {0, 1});
    return w;
}

rqdxemu::World ArrayAndMirrorWorld() {
    rqdxemu::World w = MakeWorld();
    AddArray(w, 5, {0, 1, 2});
    AddMirror(w, {4, 5});
    return w;
}

CController& Test::Open() {
    controller_ = std::make_unique<CController>(0, 0, HostInfoBlock());
    EXPECT_TRUE(controller_->Rescan()) << std::hex << controller_->GetError();
    // Drops the requests of the rescan, so that a later look at the trace shows only what the test
    // caused.
    emulated::TakeOpcodes();
    return *controller_;
}

CArrayDrive& Test::Array(int number) {
    const int i = controller_->FindArrayDrive(number);
    EXPECT_GE(i, 0) << "no array " << number;
    // A missing number is reported above, and index 0 stands in so that the list is not indexed
    // with -1.
    return controller_->GetArrayDrives()[i < 0 ? 0 : i];
}

CMirrorDrive& Test::Mirror(int number) {
    const int i = controller_->FindMirrorDrive(number);
    EXPECT_GE(i, 0) << "no mirror " << number;
    return controller_->GetMirrorDrives()[i < 0 ? 0 : i];
}

rqdxemu::World Test::Now() {
    rqdxemu::World copy;
    // Copies the world inside the transaction, so the caller gets a snapshot that later requests
    // leave unchanged.
    EXPECT_EQ(rqdxemu::storeFor(std::getenv("RQDX_DRIVER"))->transact([&](rqdxemu::World& w) {
        copy = w;
        return false;
    }),
              0);
    return copy;
}

}  // namespace links
