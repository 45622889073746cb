// A controller object over an installed emulated world, what it asked of
// the driver in between, and the world as the emulated controller left it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "emulated_driver.h"

namespace settings {

// The requests since the last call, one word each: "op:72" for controller
// command 0x72, "mode:3" for a configuration-mode announcement of mode 3,
// "hp-list"/"hp-entry" for the driver's hot-plug lists, "io:4A01" for the rest.
std::vector<std::string> Steps();
// Only the steps that appear in wanted, in their order.
std::vector<std::string> StepsAmong(const std::vector<std::string>& wanted);

// The world the emulated controller holds now.
rqdxemu::World Current();
// Changes the world in place, as the control program does.
void Change(const std::function<void(rqdxemu::World&)>& change);

// Plugs a disk in at the target of channel (an index) of controller 0; the
// controller sees it once it looks at that target.
void Plug(int channel, int target, std::uint64_t capacity = 2000000, std::uint32_t sectorSize = 512);

class Test : public emulated::Test {
protected:
    // Installs the world, reads controller n of it and forgets the refresh's requests.
    CController Read(const rqdxemu::World& world, int n = 0);
};

}  // namespace settings
