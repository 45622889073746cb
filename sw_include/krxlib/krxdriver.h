// Builders of the driver requests (every kind but 32).
#pragma once

#include <cstddef>
#include <cstdint>

#include <krxlib/krxstatus.h>

// Operating-system information (kind 2): 69 bytes on the wire.
namespace krxOsInfoLayout {
inline constexpr std::size_t kType = 0;   // u8
inline constexpr std::size_t kMajor = 1;  // u8
inline constexpr std::size_t kMinor = 2;  // u8
inline constexpr std::size_t kThird = 3;  // u16
inline constexpr std::size_t kName = 5;   // char[64]
inline constexpr std::size_t kNameSize = 64;
inline constexpr std::size_t kSize = 69;
// What the local transport reports for this host.
inline constexpr std::uint8_t kTypeValue = 6;
inline constexpr const char* kNameValue = "SCO OpenServer";
}  // namespace krxOsInfoLayout

struct krxOsInfo {
    std::uint8_t type = 0;
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint16_t third = 0;
    char name[krxOsInfoLayout::kNameSize] = {};
};

// Host information (kind 3) as the transport returns it: an 8-byte head and
// entries of 7 bytes; the caller's record keeps the head and 6 bytes an entry.
namespace krxHostInfoLayout {
inline constexpr std::size_t kHead = 8;
inline constexpr std::size_t kWireEntry = 7;
inline constexpr std::size_t kCallerEntry = 6;
inline constexpr std::size_t wireSize(unsigned n) { return 15 + kWireEntry * (n - 1); }
inline constexpr std::size_t callerSize(unsigned n) { return kHead + kCallerEntry * n; }
}  // namespace krxHostInfoLayout

// Bus information as krxGetControllerBusInfo returns it: 17 bytes.
namespace krxBusInfoLayout {
inline constexpr std::size_t kController = 0;  // u16, in
inline constexpr std::size_t kSize = 17;
inline constexpr std::size_t kAnswerSize = 16;  // the kind-16 data area
}  // namespace krxBusInfoLayout

krxStatus krxGetDriverVersion(std::uint16_t controller, std::uint16_t* version);
krxStatus krxGetDriverVersionAny(std::uint16_t* version);
krxStatus krxGetOsInfo(krxOsInfo* info);
// record receives krxHostInfoLayout::callerSize(max(capacity, 1)) bytes.
krxStatus krxGetHostInfo(std::uint8_t* record, std::uint8_t capacity);
krxStatus krxDriverRequest_4(std::uint8_t* flag);
krxStatus krxGetDriverVersionText(std::uint16_t controller, std::uint8_t* record24);
krxStatus krxGetControllerBusInfo(std::uint8_t* record17);
krxStatus krxSetDriverHotPlugList(std::uint16_t controller, std::uint8_t code, std::uint16_t count,
                                  const std::uint16_t* identifiers);
krxStatus krxSetDriverHotPlugEntry(std::uint16_t controller, std::uint8_t code, std::uint16_t identifier);
krxStatus krxDriverRequest_19(std::uint16_t controller, std::uint8_t* record8);
// record: u8 selector at 0, three bytes at 1..3, u16 at 4, 16 bytes out at 6 (22 bytes).
krxStatus krxGetDriverStatistics(std::uint16_t controller, std::uint8_t* record22);
krxStatus krxDriverRequest_22(std::uint16_t controller, const std::uint8_t* record28);
krxStatus krxSetChannelScanMode(std::uint16_t controller, std::uint16_t drive, std::uint8_t mode);
krxStatus krxSetDriverConfigMode(std::uint16_t controller, std::uint8_t mode, std::uint16_t timeout,
                                 std::uint16_t callerValue);

// Configuration-mode codes the object model announces (bit 7: the mode ends).
inline constexpr std::uint8_t krxConfigModeLock = 1;
inline constexpr std::uint8_t krxConfigModeHotPlug = 2;
inline constexpr std::uint8_t krxConfigModeDriveLock = 3;
inline constexpr std::uint8_t krxConfigModeEnd = 0x80;
