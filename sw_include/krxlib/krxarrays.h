// Array drive commands (the 0x1000xxxx family). Every builder takes the
// controller number first and returns the status word; buffers are the
// caller's and receive the answer in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include <krxlib/krxstatus.h>

inline constexpr std::uint16_t krxArrayRecordSize = 336;  // krxArrayRecord
inline constexpr std::uint16_t krxArrayListSize = 420;    // the narrow array list
inline constexpr std::uint16_t krxArrayNameSize = 8;
inline constexpr std::uint16_t krxArrayReplaceSize = 16;  // 0x10000018
inline constexpr std::size_t krxArrayOptionSize = 8;      // the caller's array option value

// Progress and control words: 4 bytes sent, the answer comes back in them.
namespace krxArrayProgressWord {
inline constexpr std::size_t kPercent = 2;  // u8
// Parity verification: the request in byte 0.
inline constexpr std::size_t kRequest = 0;
inline constexpr std::uint8_t kStart = 0;
inline constexpr std::uint8_t kStop = 2;
inline constexpr std::uint8_t kQuery = 3;
}  // namespace krxArrayProgressWord

// The member-disk list of opcode 0x10000032: 36 + 12 * (n - 1) bytes.
namespace krxArrayMemberList {
inline constexpr std::size_t kCount = 4;     // u16
inline constexpr std::size_t kEntries = 24;  // 12-byte entries
inline constexpr std::size_t kEntrySize = 12;
inline constexpr std::size_t size(std::size_t members) { return kEntries + kEntrySize * (members ? members : 1); }
}  // namespace krxArrayMemberList

// The hot-plug disk records of 0x10000002 and 0x10000003: byte 3 + 5 bytes.
namespace krxHotPlugDiskRecord {
inline constexpr std::size_t kPayloadLength = 3;  // u8
inline constexpr std::size_t kHead = 5;
}  // namespace krxHotPlugDiskRecord
// The hot-plug replace record of 0x10000004: 12 + 4 * its u16 at 4.
namespace krxHotPlugReplaceRecord {
inline constexpr std::size_t kEntryCount = 4;  // u16
inline constexpr std::size_t kHead = 12;
inline constexpr std::size_t kEntrySize = 4;
}  // namespace krxHotPlugReplaceRecord

// Array lists: the narrow one below capability level 25, the wide one above.
krxStatus krxGetArrayList(std::uint16_t controller, std::uint32_t object, std::uint8_t* list, std::uint16_t length);
krxStatus krxGetArrayListWide(std::uint16_t controller, std::uint32_t object, std::uint8_t* list,
                              std::uint16_t length);

krxStatus krxCreateArrayDrive(std::uint16_t controller, std::uint32_t array, std::uint8_t* record336);
krxStatus krxRemoveArrayDrive(std::uint16_t controller, std::uint32_t array);
krxStatus krxGetArrayInfo(std::uint16_t controller, std::uint32_t array, std::uint8_t* record336);
krxStatus krxSetArrayName(std::uint16_t controller, std::uint32_t array, std::uint8_t* name8);
krxStatus krxCmd_0x10000014(std::uint16_t controller, std::uint32_t array, std::uint8_t* data8);
krxStatus krxAddArrayHotFix(std::uint16_t controller, std::uint32_t array, std::uint8_t* list, std::uint16_t length);
krxStatus krxRemoveArrayHotFix(std::uint16_t controller, std::uint32_t array, std::uint8_t* list,
                               std::uint16_t length);
krxStatus krxReplaceArrayComponent(std::uint16_t controller, std::uint32_t array, std::uint8_t* record16);
krxStatus krxCmd_0x10000019(std::uint16_t controller, std::uint32_t object, std::uint8_t* word4);

// Progress words (krxArrayProgressWord).
krxStatus krxGetArrayBuildProgress(std::uint16_t controller, std::uint32_t array, std::uint8_t* word4);
krxStatus krxGetArrayExpandProgress(std::uint16_t controller, std::uint32_t array, std::uint8_t* word4);
krxStatus krxArrayParityVerify(std::uint16_t controller, std::uint32_t array, std::uint8_t* word4);
// Also for mirror drives.
krxStatus krxGetRebuildProgress(std::uint16_t controller, std::uint32_t drive, std::uint8_t* word4);
krxStatus krxGetArrayProgressExt(std::uint16_t controller, std::uint32_t array, std::uint8_t* word4);

krxStatus krxEnableArrayPoolAccess(std::uint16_t controller, std::uint32_t array);
krxStatus krxDisableArrayPoolAccess(std::uint16_t controller, std::uint32_t array);
krxStatus krxGetArrayPoolAccess(std::uint16_t controller, std::uint32_t array, std::uint8_t* word4);

krxStatus krxWriteArrayInfo(std::uint16_t controller, std::uint32_t array, std::uint8_t* record336);
krxStatus krxCmd_0x1000002A(std::uint16_t controller, std::uint32_t array, std::uint8_t* record336);
krxStatus krxCmd_0x1000002B(std::uint16_t controller, std::uint32_t array, std::uint8_t* answer4);
// The array option: 8 bytes in the caller's memory, all 8 exchanged with a
// wide controller, the low 4 with the others (a narrow read stores a zero
// high half, and only when the command succeeds).
krxStatus krxCmd_0x1000002C(std::uint16_t controller, std::uint32_t array, std::uint8_t* value8);
krxStatus krxCmd_0x1000002D(std::uint16_t controller, std::uint32_t array, std::uint8_t* value8);
krxStatus krxCmd_0x1000002E(std::uint16_t controller, std::uint32_t array, std::uint8_t* record336);
krxStatus krxCmd_0x1000002F(std::uint16_t controller, std::uint32_t array);
krxStatus krxCmd_0x10000030(std::uint16_t controller, std::uint32_t array);
krxStatus krxCmd_0x10000031(std::uint16_t controller, std::uint32_t array);
krxStatus krxGetArrayMemberList(std::uint16_t controller, std::uint32_t array, std::uint8_t* list,
                                std::uint16_t length);

// Records that carry their own length; one that claims more than capacity
// (or than a command can carry) is refused with krxErrMalformed unsent.
krxStatus krxCmd_0x10000002(std::uint16_t controller, std::uint32_t object, std::uint8_t* record,
                            std::size_t capacity);
krxStatus krxCmd_0x10000003(std::uint16_t controller, std::uint32_t object, std::uint8_t* record,
                            std::size_t capacity);
krxStatus krxHotPlugReplaceDrive(std::uint16_t controller, std::uint32_t object, std::uint8_t* record,
                                 std::size_t capacity);
