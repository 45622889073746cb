// Maintenance mode, exclusive access and hot plug.
#pragma once

#include <cstddef>
#include <cstdint>

#include <krxlib/krxstatus.h>

inline constexpr std::uint16_t krxScanRecordSize = 4;        // u8 channel, u8 target (0xFF all), u8 lun, u8 0
inline constexpr std::uint16_t krxHotPlugTargetsSize = 20;   // u8 channel, u8 count, u8 used, 16-byte bitmap
inline constexpr std::uint16_t krxHotPlugInfoSize = 172;

// The record of opcode 0x24: its length is 12 + 4 * its u16 at 4.
namespace krxFinishHotPlugRecord {
inline constexpr std::size_t kEntryCount = 4;  // u16
inline constexpr std::size_t kHead = 12;
inline constexpr std::size_t kEntrySize = 4;
}  // namespace krxFinishHotPlugRecord

krxStatus krxBeginMaintenance(std::uint16_t controller, std::uint32_t object);
krxStatus krxEndMaintenance(std::uint16_t controller, std::uint32_t object);
krxStatus krxCmd_0x70(std::uint16_t controller, std::uint32_t object);
krxStatus krxCmd_0x71(std::uint16_t controller, std::uint32_t object);
// word4: the drive number, -1 for all drives.
krxStatus krxBeginMaintenanceTimed(std::uint16_t controller, std::uint32_t object, std::uint8_t* word4);
krxStatus krxEndMaintenanceTimed(std::uint16_t controller, std::uint32_t object, std::uint8_t* word4);
krxStatus krxScanTarget(std::uint16_t controller, std::uint32_t object, std::uint8_t* scan4);
krxStatus krxGetHotPlugTargets(std::uint16_t controller, std::uint32_t object, std::uint8_t* targets20);
krxStatus krxBeginHotPlug(std::uint16_t controller);
krxStatus krxEndHotPlug(std::uint16_t controller);
krxStatus krxCmd_0x22(std::uint16_t controller);
krxStatus krxGetHotPlugInfo(std::uint16_t controller, std::uint8_t* info172);
// A record that claims more than capacity is refused with krxErrMalformed.
krxStatus krxFinishHotPlug(std::uint16_t controller, std::uint8_t* record, std::size_t capacity);
