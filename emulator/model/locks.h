// The controller statuses and look-ups that the maintenance, hot-plug and
// settings commands share.
#pragma once

#include <cstdint>

#include "model/world.h"

namespace rqdxemu {

inline constexpr std::uint16_t kStatusIllegalOperation = 0xFFFA;  // -6: refused in this state
inline constexpr std::uint16_t kStatusNotReady = 0xFFF9;          // -7: try again
inline constexpr std::uint16_t kStatusStoreThroughFlash = 0xFFF4; // -12: stage the block in the flash first
inline constexpr std::int32_t kAllDrives = -1;

// The index of the channel with the controller's own number, or -1.
int channelIndexByNumber(const Controller& c, std::uint32_t number);
// The index of the channel a channel object (its address with the low 16 bits set) names, or -1.
int channelIndexByObject(const Controller& c, std::uint32_t object);

}  // namespace rqdxemu
