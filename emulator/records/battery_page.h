// The battery backup unit page (opcode 0x85, 174 bytes), in the layout of
// <rqdx/records/battery_info.h>.
#pragma once

#include <rqdx/records/battery_info.h>

#include <array>
#include <cstdint>

#include "model/world.h"

namespace rqdxemu::batterypage {

// The status texts the unit reports.
inline constexpr const char* kCharging = "Charging";
inline constexpr const char* kFull = "Fully charged";
inline constexpr const char* kReady = "Ready";
inline constexpr const char* kNoFault = "No fault";
inline constexpr const char* kOverTemperature = "Over temperature";
inline constexpr const char* kLowCharge = "Low charge";

// From this temperature on, and below this charge, the unit reports a fault.
inline constexpr std::int16_t kHotCelsius = 60;
inline constexpr std::uint16_t kLowPercent = 10;

std::array<std::uint8_t, rqdx::batteryinfo::kSize> encode(const Controller& controller);

}  // namespace rqdxemu::batterypage
