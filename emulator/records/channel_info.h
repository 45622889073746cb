// Encodes what a channel reports of its hardware: the channel information
// (0x2000003E, rqdx/records/channel_info.h) and, on a Fibre Channel
// channel, its two records (0x20000080 and 0x20000081,
// rqdx/records/fibre_channel.h).
#pragma once

#include <rqdx/records/channel_info.h>
#include <rqdx/records/fibre_channel.h>

#include <array>
#include <cstdint>

#include "model/world.h"

namespace rqdxemu::channelinfo {

// The I/O chip of a channel of this kind and bus type.
std::uint8_t chipCode(const Channel& channel);

std::array<std::uint8_t, rqdx::channelinfo::kSize> encode(const Channel& channel);
std::array<std::uint8_t, rqdx::fibrechannel::capabilities::kSize> encodeFibre(const Controller& controller,
                                                                               const Channel& channel);
std::array<std::uint8_t, rqdx::fibrechannel::state::kSize> encodeFibreState(const Channel& channel);

}  // namespace rqdxemu::channelinfo
