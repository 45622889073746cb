// The fault-bus summary (opcode 0x20023, 12 bytes). Asked for the address
// of all non-intelligent enclosures (kind 3, id 0) it tells how many the
// controller's fault bus has and on how many channels the bus runs; both are
// non-zero exactly when a fault bus is present. An enclosure's own address
// (kind 3, its id) is answered the same way while that enclosure exists.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::faultbus {

inline constexpr std::size_t kAddress = 0;         // u32, sent: kind << 16 | id
inline constexpr std::size_t kEnclosureCount = 4;  // u32 (fits u16): non-intelligent enclosures
inline constexpr std::size_t kChannelCount = 8;    // u32: channels with a fault bus
inline constexpr std::size_t kSize = 12;

inline constexpr std::uint32_t kKindShift = 16;
inline constexpr std::uint32_t kNonIntelligentKind = 3;
inline constexpr std::uint32_t kAllNonIntelligent = kNonIntelligentKind << kKindShift;

}  // namespace rqdx::faultbus
