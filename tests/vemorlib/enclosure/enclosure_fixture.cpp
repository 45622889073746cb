/*
 * Sets up a controller for the enclosure tests and reads back the requests it caused. Start
 * installs a world and reads controller 0, ReadDevices fills that controller's drive list from the
 * same world, and Enclosure returns a refreshed object. Each of the three empties the trace when
 * it is done, so a later Opcodes call sees what the test itself asked for. Start has to come
 * first, because the others work on controller_ and world_.
 */
#include "enclosure_fixture.h"

#include <vemorlib/phys_drive.h>

#include <algorithm>
#include <cstdlib>

namespace enclosuretest {

void Fixture::Start(rqdxemu::World world) {
    // Copied before the move below empties the argument; ReadDevices counts the devices from this
    // copy.
    world_ = world;
    emulated::Install(std::move(world));
    controller_ = std::make_unique<CController>(0, 0, HostInfoBlock());
    ASSERT_EQ(controller_->GetNumber(), 0) << std::hex << controller_->GetError();
    emulated::TakeTrace();
}

void Fixture::ReadDevices() {
    KRXArray<CPhysDrive>& list = controller_->GetPhysDrives();
    const rqdxemu::Controller& c = world_.controllers[0];
    int n = 0;
    for (const rqdxemu::Channel& ch : c.channels) n += static_cast<int>(ch.devices.size());
    ASSERT_TRUE(list.SetSize(0));
    ASSERT_TRUE(list.SetSize(n));
    int i = 0;
    for (std::uint32_t ch = 0; ch < c.channels.size(); ++ch)
        for (std::uint32_t t = 0; t < c.channels[ch].devices.size(); ++t) {
            // The target is the device's position in its channel, and list indexes run through
            // channel 0 first.
            list[i] = CPhysDrive(0, ch, t, 0, controller_.get(), 1);
            ASSERT_EQ(list[i].GetError(), 0u) << ch << ":" << t;
            ++i;
        }
    emulated::TakeTrace();
}

int Fixture::DeviceIndex(int channel, int target) const {
    const KRXArray<CPhysDrive>& list = controller_->GetPhysDrives();
    for (int i = 0; i < list.Count(); ++i)
        if (list[i].GetChannelIndex() == channel && list[i].GetTargetId() == target) return i;
    return -1;
}

CEnclosure Fixture::Enclosure(std::uint16_t kind, std::uint16_t id) {
    CEnclosure e(0, kind, id, controller_.get());
    EXPECT_TRUE(e.Refresh()) << kind << "/" << id;
    emulated::TakeTrace();
    return e;
}

std::vector<std::uint32_t> Fixture::Opcodes() {
    std::vector<std::uint32_t> out;
    for (const std::string& line : emulated::TakeTrace()) {
        const auto at = line.find("opcode=");
        // The 7 skips the characters of "opcode=", and base 16 accepts a 0x prefix.
        if (at != std::string::npos && line.find("ioctl=0x4A00") != std::string::npos)
            out.push_back(static_cast<std::uint32_t>(std::strtoul(line.c_str() + at + 7, nullptr, 16)));
    }
    return out;
}

int CountOf(const std::vector<std::uint32_t>& opcodes, std::uint32_t opcode) {
    return static_cast<int>(std::count(opcodes.begin(), opcodes.end(), opcode));
}

}  // namespace enclosuretest
