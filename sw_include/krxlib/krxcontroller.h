// Controller information and settings, and the fault bus. Every builder
// takes the controller number first and returns the status word; buffers are
// the caller's and receive the answer in place. Sizes below are the buffer
// sizes each builder needs.
#pragma once

#include <cstddef>
#include <cstdint>

#include <krxlib/krxstatus.h>
#include <rqdx/records/controller_info.h>

inline constexpr std::uint16_t krxControllerInfoSize = rqdx::controllerinfo::kSize;  // 84
inline constexpr std::uint16_t krxControllerConfigSize = 380;
inline constexpr std::uint16_t krxAdvancedSettingsSize = 44;   // 0x2E
inline constexpr std::uint16_t krxConfigSelectorSize = 16;     // 0x4E
inline constexpr std::uint16_t krxControllerRecordSize = 244;  // 0x5F
inline constexpr std::uint16_t krxEditionSourceSize = 748;     // 0x84
inline constexpr std::uint16_t krxBbuInfoSize = 174;           // 0x85

// The 52-byte parameter block of opcode 0x86.
namespace krxParamBlock {
inline constexpr std::size_t kLength = 0;   // u8, 52
inline constexpr std::size_t kZero = 1;     // u8
inline constexpr std::size_t kOne = 2;      // u8, 1
inline constexpr std::size_t kSubKind = 3;  // u8: 1, 2, 3, 4, 6, 7, 8 or 9
inline constexpr std::size_t kValue = 8;    // u32, sub-kinds 1 to 4
inline constexpr std::size_t kSize = 52;
}  // namespace krxParamBlock

// The 8-byte record of opcode 0x81.
namespace krxCmd81Record {
inline constexpr std::size_t kLength = 0;  // u16, 8
inline constexpr std::size_t kFirst = 2;   // u8
inline constexpr std::size_t kSecond = 3;  // u8
inline constexpr std::size_t kValue = 4;   // u32
inline constexpr std::size_t kSize = 8;
}  // namespace krxCmd81Record

// Records whose own fields give their length.
namespace krxCmd80Record {
inline constexpr std::size_t kPayloadLength = 6;  // u16; the record is this + 8 bytes
inline constexpr std::size_t kHead = 8;
}  // namespace krxCmd80Record
namespace krxCmd89Record {
inline constexpr std::size_t kEntryCount = 43;  // u8
inline constexpr std::size_t kBaseSize = 100;   // with one entry
inline constexpr std::size_t kEntrySize = 20;   // each further entry
}  // namespace krxCmd89Record

krxStatus krxCmd_0x15(std::uint16_t controller, std::uint32_t object, std::uint8_t* answer4);
krxStatus krxGetAlarmState(std::uint16_t controller, std::uint8_t* state1);
krxStatus krxSetAlarmState(std::uint16_t controller, std::uint8_t* state1);  // 0 = off

// Also records whether the controller is wide (see krxIsWideController).
krxStatus krxGetControllerInfo(std::uint16_t controller, std::uint8_t* info84);
// Whether the last successful controller information of this controller had
// a capability level of 42 or more; false for a controller never asked.
// Process-wide; the array and host-drive commands choose their forms by it.
bool krxIsWideController(std::uint16_t controller);

krxStatus krxGetControllerConfig(std::uint16_t controller, std::uint8_t* config380);
krxStatus krxGetControllerConfig2(std::uint16_t controller, std::uint8_t* config380);
krxStatus krxSetControllerConfig(std::uint16_t controller, std::uint8_t* config380);
krxStatus krxCmd_0x2C(std::uint16_t controller, std::uint8_t* word4);
krxStatus krxCmd_0x2D(std::uint16_t controller, std::uint8_t* word4);
krxStatus krxCmd_0x2E(std::uint16_t controller, std::uint8_t* settings44);
krxStatus krxCmd_0x2F(std::uint16_t controller, std::uint8_t* answer4);
// The selector (1 or 2) goes in byte 0.
krxStatus krxCmd_0x4E(std::uint16_t controller, std::uint8_t* record16);
krxStatus krxCmd_0x52(std::uint16_t controller, std::uint8_t* answer8);
krxStatus krxCmd_0x5F(std::uint16_t controller, std::uint8_t* record244);
krxStatus krxCmd_0x6E(std::uint16_t controller, std::uint8_t* record, std::uint16_t length);
krxStatus krxCmd_0x7E(std::uint16_t controller, std::uint8_t* word4);
krxStatus krxCmd_0x7F(std::uint16_t controller, std::uint8_t* buffer, std::uint16_t length);
// Sends u16 at 6 + 8 bytes of the record; a record that claims more than
// capacity is refused with krxErrMalformed before anything is sent.
krxStatus krxCmd_0x80(std::uint16_t controller, std::uint8_t* record, std::size_t capacity);
// The answer lands in the builder's own copy; nothing reaches the caller.
krxStatus krxCmd_0x81(std::uint16_t controller, std::uint8_t first, std::uint8_t second, std::uint32_t value);
krxStatus krxCmd_0x84(std::uint16_t controller, std::uint8_t* record748);
krxStatus krxGetBbuInfo(std::uint16_t controller, std::uint8_t* info174);
// Presets block52 as the parameter block of the sub-kind and sends it; the
// answer comes back into it.
krxStatus krxCmd_0x86(std::uint16_t controller, std::uint8_t subKind, std::uint32_t value, std::uint8_t* block52);
krxStatus krxCmd_0x86_1(std::uint16_t controller, std::uint32_t value);
krxStatus krxCmd_0x86_2(std::uint16_t controller, std::uint32_t value);
krxStatus krxCmd_0x86_3(std::uint16_t controller, std::uint32_t value);
krxStatus krxCmd_0x86_4(std::uint16_t controller, std::uint32_t value);
krxStatus krxCmd_0x86_6(std::uint16_t controller);
krxStatus krxCmd_0x86_7(std::uint16_t controller);
krxStatus krxCmd_0x86_8(std::uint16_t controller);
krxStatus krxCmd_0x86_9(std::uint16_t controller);
// Sends 100 bytes, or 100 + 20 * (n - 1) when byte 43 holds n > 1; a
// record that claims more than capacity is refused with krxErrMalformed.
krxStatus krxCmd_0x89(std::uint16_t controller, std::uint8_t* record, std::size_t capacity);

// Fault bus.
krxStatus krxGetFaultBusStates(std::uint16_t controller, std::uint8_t* buffer, std::uint16_t length);
krxStatus krxFaultBusLedTest(std::uint16_t controller, std::uint8_t* record, std::uint16_t length);
