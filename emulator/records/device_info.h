// Encodes the device information of one physical device (opcode
// 0x20000000), laid out in rqdx/records/device_info.h, in the layout the
// controller's parameter version chooses.
#pragma once

#include <rqdx/records/device_info.h>

#include <array>
#include <cstdint>

#include "model/world.h"

namespace rqdxemu::deviceinfo {

using Record = std::array<std::uint8_t, rqdx::deviceinfo::kSize>;

// The transfer flags a device on the channel runs with when nobody set them.
std::uint8_t negotiatedFlags(const Channel& channel);
// The newest layout.
Record encode(const Channel& channel, const PhysicalDevice& device);
// As a controller of this parameter version sends it: versions 262, 263
// and 512 pack their fields at the start and leave the rest zero.
Record encodeFor(std::uint32_t parameterVersion, const Channel& channel, const PhysicalDevice& device);

}  // namespace rqdxemu::deviceinfo
