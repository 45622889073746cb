// The channel information (opcode 0x2000003E, 20 bytes) of one channel:
// its I/O chip, bus kind, connectors and termination. The request names the
// channel by its own number in byte 0 and goes to the channel's address
// with its low 16 bits set. The emulated controller encodes it; the object
// model keeps it in its channel table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::channelinfo {

inline constexpr std::size_t kChannel = 0;       // u8, sent: the channel's own number
inline constexpr std::size_t kChipCode = 1;      // u8, the I/O chip
inline constexpr std::size_t kBusKind = 2;       // u8: 4..12 the SCSI speed classes, 65 single-port SATA
inline constexpr std::size_t kChipRevision = 3;  // u8
// Connector states: internal 68-pin, internal 50-pin, external 68-pin, external 50-pin.
inline constexpr std::size_t kConnectors = 4;
inline constexpr std::size_t kConnectorCount = 4;
inline constexpr std::size_t kNarrowTermination = 12;  // u8
inline constexpr std::size_t kWideTermination = 13;    // u8
inline constexpr std::size_t kSize = 20;

inline constexpr std::uint8_t kNotConnected = 0;
inline constexpr std::uint8_t kConnected = 1;
inline constexpr std::uint8_t kInactive = 0;
inline constexpr std::uint8_t kActive = 1;
inline constexpr std::uint8_t kNotAvailable = 0xFF;  // connector or termination the channel lacks

static_assert(kConnectors + kConnectorCount <= kNarrowTermination);

}  // namespace rqdx::channelinfo
