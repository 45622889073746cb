// The extended commands, opcode 0x40000000 + sub-command, data always sent.
#pragma once

#include <cstdint>

#include <krxlib/krxstatus.h>

// The base is added to the sub-command, so sub 12 goes out as opcode 0x4000000C; callers of
// krxExtCmd pass the bare number, not the full opcode.
inline constexpr std::uint32_t krxExtendedBase = 0x40000000;

krxStatus krxExtCmd(std::uint16_t controller, std::uint32_t object, std::uint8_t* data, std::uint16_t length,
                    std::uint32_t sub);
// No length travels with the pointer, so a short buffer cannot be noticed: the caller must provide
// all 312 bytes, and likewise the size in each fixed-size parameter name below.
krxStatus krxExtCmd_1(std::uint16_t controller, std::uint8_t* data312);
krxStatus krxExtCmd_2(std::uint16_t controller, std::uint32_t object);
krxStatus krxExtCmd_3(std::uint16_t controller, std::uint8_t* data736);
krxStatus krxExtCmd_4(std::uint16_t controller, std::uint32_t object, std::uint8_t* data200);
krxStatus krxExtCmd_5(std::uint16_t controller, std::uint32_t object, std::uint8_t* data500);
// The size is the caller's here; being 16 bits wide it ends at 65535, and 65540 would wrap to 4.
krxStatus krxExtCmd_6(std::uint16_t controller, std::uint8_t* data, std::uint16_t length);
krxStatus krxExtCmd_7(std::uint16_t controller, std::uint32_t object, std::uint8_t* data1972);
krxStatus krxExtCmd_8(std::uint16_t controller, std::uint32_t object, std::uint8_t* data84);
krxStatus krxExtCmd_10(std::uint16_t controller, std::uint32_t object, std::uint8_t* data12);
krxStatus krxExtCmd_11(std::uint16_t controller, std::uint32_t object, std::uint8_t* data8);
krxStatus krxExtCmd_12(std::uint16_t controller, std::uint32_t object, std::uint8_t* data300);
