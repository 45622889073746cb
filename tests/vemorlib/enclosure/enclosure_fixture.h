// A controller object read from the emulated "enclosures" preset (or a
// world made from it), with its physical-device list filled the way the
// scan fills it, and the requests the emulated driver served.
#pragma once

#include "emulated_driver.h"

#include <vemorlib/controller.h>
#include <vemorlib/enclosure.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace enclosuretest {

inline constexpr std::uint16_t kFailed = 0xFFF0;

int CountOf(const std::vector<std::uint32_t>& opcodes, std::uint32_t opcode);

class Fixture : public emulated::Test {
protected:
    // Installs the world and reads controller 0.
    void Start(rqdxemu::World world);
    void Start() { Start(emulated::Preset("enclosures")); }
    // Reads every device of every channel into the controller's list.
    void ReadDevices();
    // The index of the device at channel index and target in that list, -1 none.
    int DeviceIndex(int channel, int target) const;
    // A refreshed enclosure of the controller.
    CEnclosure Enclosure(std::uint16_t kind, std::uint16_t id);
    // The opcodes of the requests served since the last call.
    std::vector<std::uint32_t> Opcodes();

    rqdxemu::World world_;
    std::unique_ptr<CController> controller_;
};

}  // namespace enclosuretest
