// Encodes what a controller says about its channels: the channel entry of
// the channel description (0x5D) and a channel's device list (0x20000006)
// in the layout of the controller's parameter version, both laid out in
// rqdx/records/channel_records.h.
#pragma once

#include <rqdx/records/channel_records.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/world.h"

namespace rqdxemu::channelrecords {

std::array<std::uint8_t, rqdx::channels::entry::kSize> encodeEntry(const Channel& channel);

// The device list as a buffer of room bytes can take it: the channel's own
// number, for every version but 262 the count of values that follow, and
// as many device values as fit.
std::vector<std::uint8_t> encodeDeviceList(const Channel& channel, std::uint32_t parameterVersion, std::size_t room);

}  // namespace rqdxemu::channelrecords
