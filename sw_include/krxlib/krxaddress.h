// Device addressing: the object model names a physical device by
// (controller, channel index, target index); the controller's device
// commands take a device address, the high 16 bits of the channel's address
// or'ed with the 16-bit device value the channel's device list holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include <krxlib/krxstatus.h>

// A channel entry as krxGetChannelAddress returns it: 8 bytes.
namespace krxChannelEntryLayout {
inline constexpr std::size_t kAddress = 0;  // u32
inline constexpr std::size_t kByte4 = 4;    // u8
inline constexpr std::size_t kNumber = 5;   // u8, the controller's own number of the channel
inline constexpr std::size_t kWord6 = 6;    // u16
inline constexpr std::size_t kSize = 8;
// What a controller that cannot describe its channels is taken to have.
inline constexpr std::uint32_t kFallbackAddress = 0x20000;
}  // namespace krxChannelEntryLayout

// The device request, the caller record of the device functions: 8 bytes,
// then the command's data where it has any. Resolution overwrites the first
// 8 bytes with the device value and the channel address.
namespace krxDeviceRequestLayout {
inline constexpr std::size_t kController = 0;  // u16
inline constexpr std::size_t kReserved = 2;    // u16, the command block's first word
inline constexpr std::size_t kChannel = 4;     // u16, only the low byte counts
inline constexpr std::size_t kTarget = 6;      // u16
inline constexpr std::size_t kData = 8;
// After resolution:
inline constexpr std::size_t kDeviceValue = 0;     // u32
inline constexpr std::size_t kChannelAddress = 4;  // u32
}  // namespace krxDeviceRequestLayout

// Channel commands take the channel address with its low 16 bits set.
inline constexpr std::uint32_t krxChannelObject(std::uint32_t channelAddress) { return channelAddress | 0xFFFF; }

// Always 0: a controller that refuses the question gives the fallback entry
// {0x20000, 0, channel, 0}.
krxStatus krxGetChannelAddress(std::uint16_t controller, std::uint8_t channel, std::uint8_t* entry8);

// Resolves the request's channel and target (a target at or beyond the
// channel's device count is refused with 0x0200FFFF).
krxStatus krxResolveDevice(std::uint8_t* request8);

// Resolution in one call: the device address of (channel, target).
krxStatus krxDeviceAddress(std::uint16_t controller, std::uint16_t channel, std::uint16_t target,
                           std::uint32_t* address);
