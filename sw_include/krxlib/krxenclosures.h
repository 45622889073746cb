// Enclosure commands. Object 0xFFFF except for the enclosure information,
// whose object the caller names. Every builder returns the status word.
#pragma once

#include <cstddef>
#include <cstdint>

#include <krxlib/krxstatus.h>

inline constexpr std::uint16_t krxEnclosureInfoSize = 51;     // krxEnclosureInfo
inline constexpr std::uint16_t krxEnclosureRecord1Size = 10;  // 0x20001
inline constexpr std::uint16_t krxEnclosureDeviceBlockSize = 53;  // 0x20011
inline constexpr std::uint16_t krxEnclosureStatusSize = 8;    // 0x20022
inline constexpr std::uint16_t krxFaultBusCountSize = 12;     // 0x20023

// The automatic hot plug table of 0x20028: 32 + 8 * its byte at 2.
namespace krxAutoHotPlugTable {
inline constexpr std::size_t kEntryCount = 2;  // u8
inline constexpr std::size_t kHead = 32;
inline constexpr std::size_t kEntrySize = 8;
}  // namespace krxAutoHotPlugTable

krxStatus krxGetEnclosureInfo(std::uint16_t controller, std::uint32_t object, std::uint8_t* info51);
krxStatus krxCmd_0x20001(std::uint16_t controller, std::uint8_t* record10);
// Sent; the answer comes back in the record.
krxStatus krxCmd_0x20002(std::uint16_t controller, std::uint8_t* record, std::uint16_t length);
krxStatus krxCmd_0x20010(std::uint16_t controller, std::uint8_t* record, std::uint16_t length);
krxStatus krxCmd_0x20012(std::uint16_t controller, std::uint8_t* record, std::uint16_t length);
krxStatus krxCmd_0x20011(std::uint16_t controller, std::uint8_t* block, std::uint16_t length);
krxStatus krxSetEnclosureConfig(std::uint16_t controller, std::uint8_t* record, std::uint16_t length);
krxStatus krxGetEnclosureConfig(std::uint16_t controller, std::uint8_t* record, std::uint16_t length);
krxStatus krxGetEnclosureStatus(std::uint16_t controller, std::uint8_t* record8);
krxStatus krxCmd_0x20023(std::uint16_t controller, std::uint8_t* record12);
krxStatus krxCmd_0x20024(std::uint16_t controller, std::uint8_t* record, std::uint16_t length);
krxStatus krxRemoveEnclosureConfig(std::uint16_t controller, std::uint8_t* selector1);
krxStatus krxCmd_0x20026(std::uint16_t controller, std::uint8_t* byte1);
krxStatus krxCmd_0x20027(std::uint16_t controller, std::uint8_t* byte1);
// A table that claims more than capacity (or than a command can carry) is
// refused with krxErrMalformed unsent.
krxStatus krxCmd_0x20028(std::uint16_t controller, std::uint8_t* table, std::size_t capacity);
krxStatus krxCmd_0x20030(std::uint16_t controller, std::uint8_t* buffer, std::uint16_t length);
