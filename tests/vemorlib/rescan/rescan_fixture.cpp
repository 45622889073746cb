/*
 * Sets up the emulated world the rescan tests run on and opens a controller object over it. The
 * list helpers go through that object, so Open() has to run before them. They copy each list into
 * a plain vector in its own order, which lets a test compare it with a literal.
 */
#include "rescan_fixture.h"

#include "presets/builders.h"

namespace rescantest {

rqdxemu::World MakeWorld(std::uint8_t minor) {
    using namespace rqdxemu::preset;
    rqdxemu::Controller c = makeController("RX-RESCAN", 0x00BEEF01, {2, minor, 1, 0x10}, 64);
    setPciSlot(c, {1, 4, 0x0201, 0x6528, 11});
    addChannel(c, rqdxemu::kChannelScsi, 12);
    addChannel(c, rqdxemu::kChannelScsi, 12);
    for (std::uint8_t t = 0; t < 8; ++t)
        addDevice(c, 0, makeDisk(t, "KESTREL", "KS3607LW", 8000000, "A" + std::to_string(t)));
    for (std::uint8_t t = 0; t < 4; ++t)
        addDevice(c, 1, makeDisk(t, "TALLIS", "TL7300UW", 8000000, "B" + std::to_string(t)));
    rqdxemu::World w = worldOf({c});
    w.clock.mode = rqdxemu::ClockMode::manual;
    w.clock.manualNow = 1000000;
    return w;
}

void AddDiskDrive(rqdxemu::World& w, std::uint16_t number, std::uint8_t channel, std::uint8_t target) {
    rqdxemu::preset::addDiskDrive(w.controllers[0], number, {channel, target, 0});
}

CController& Test::Open(int number) {
    // The previous object is destroyed once its successor is built, so a reference from an earlier
    // Open() is dead after this line.
    controller_ = std::make_unique<CController>(number, 0, HostInfoBlock());
    TakeOpcodes();
    return *controller_;
}

std::vector<int> Test::LogNumbers(const KRXArray<int>& indexes) const {
    std::vector<int> out;
    // An index outside the list becomes -1 instead of being skipped, so the result keeps the
    // length and positions of the input.
    for (int i : indexes) out.push_back(i >= 0 && i < C().GetLogDrives().Count() ? C().GetLogDrives()[i].GetNumber() : -1);
    return out;
}

std::vector<int> Test::HostNumbers() const {
    std::vector<int> out;
    for (const CHostDrive& h : C().GetHostDrives()) out.push_back(h.GetNumber());
    return out;
}

std::vector<int> Test::FreeNumbers() const {
    std::vector<int> out;
    for (const CLogDriveBuilder& b : C().GetLogDriveBuilders()) out.push_back(b.GetNumber());
    return out;
}

}  // namespace rescantest
