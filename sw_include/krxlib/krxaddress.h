// Device addressing: the object model names a physical device by
// (controller, channel index, target index); the controller's device
// commands take a device address, the high 16 bits of the channel's address
// or'ed with the 16-bit device value the channel's device list holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include <krxlib/krxstatus.h>
#include <rqdx/records/channel_records.h>

// A channel entry as krxGetChannelAddress returns it: 8 bytes.
namespace krxChannelEntryLayout {
inline constexpr std::size_t kAddress = 0;  // u32
inline constexpr std::size_t kByte4 = 4;    // u8, the channel type (3 Fibre Channel, 4 SATA)
inline constexpr std::size_t kNumber = 5;   // u8, the controller's own number of the channel
inline constexpr std::size_t kWord6 = 6;    // u16, the channel word
inline constexpr std::size_t kSize = 8;
// What a controller that cannot describe its channels is taken to have.
inline constexpr std::uint32_t kFallbackAddress = rqdx::channels::kUndescribedAddress;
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
// A device address: the high half of its channel's address, the low half
// its device value; neither may spill into the other's half.
inline constexpr std::uint32_t krxJoinDeviceAddress(std::uint32_t channelAddress, std::uint32_t deviceValue) {
    return (channelAddress & 0xFFFF0000u) | (deviceValue & 0xFFFFu);
}

// The channel table krxEnumChannels writes: 4 bytes a channel from offset 0
// (over the controller number it reads there).
namespace krxChannelTableLayout {
inline constexpr std::size_t kController = 0;   // u16 in
inline constexpr std::size_t kDeviceCount = 0;  // u16, the channel's devices (at most 0xFFFF)
inline constexpr std::size_t kOwnId = 2;        // u8, the controller's own target ID on the channel
inline constexpr std::size_t kFlag = 3;         // u8
inline constexpr std::size_t kEntrySize = 4;
}  // namespace krxChannelTableLayout

// The record of krxLocateDevice.
namespace krxLocateLayout {
inline constexpr std::size_t kController = 0;  // u16 in
inline constexpr std::size_t kAddress = 2;     // u32 in
inline constexpr std::size_t kChannel = 0;     // u16 out, the channel index
inline constexpr std::size_t kPosition = 2;    // u16 out, the place in the channel's device list
inline constexpr std::size_t kSize = 6;
}  // namespace krxLocateLayout

// Always 0: a controller that refuses the question gives the fallback entry
// {0x20000, 0, channel, 0}.
krxStatus krxGetChannelAddress(std::uint16_t controller, std::uint8_t channel, std::uint8_t* entry8);

// The number of channels: in, the controller number; out, the count. A
// controller that does not describe its channels is counted by the channel
// numbers it gives a device count for (from 0, at most 255); a refusal for
// channel 0 is returned.
krxStatus krxGetChannelCount(std::uint16_t* controllerInCountOut);

// record: u16 controller at 0 in; the channel table out
// (krxChannelTableLayout), one entry per channel as far as capacity bytes
// hold. The first failing device count is returned.
krxStatus krxEnumChannels(std::uint8_t* record, std::size_t capacity);

// Resolves the request's channel and target (a target at or beyond the
// channel's device count is refused with 0x0200FFFF): the device value
// goes to the first u32, the channel address to the second.
krxStatus krxResolveDevice(std::uint8_t* request8);

// Finds the channel index and list position of a device address
// (krxLocateLayout). An address no channel lists gives 0 with the record
// unchanged.
krxStatus krxLocateDevice(std::uint8_t* record6);
// The same look-up with the outcome told apart from the record.
struct krxDevicePlace {
    bool found = false;
    std::uint16_t channel = 0;   // the channel index
    std::uint16_t position = 0;  // in the channel's device list
};
krxStatus krxFindDevice(std::uint16_t controller, std::uint32_t address, krxDevicePlace* place);

// Resolution in one call: the device address of (channel, target).
krxStatus krxDeviceAddress(std::uint16_t controller, std::uint16_t channel, std::uint16_t target,
                           std::uint32_t* address);
