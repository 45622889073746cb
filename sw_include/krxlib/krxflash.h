// Firmware flashing.
#pragma once

#include <cstdint>

#include <krxlib/krxstatus.h>

// Callers size their record with this, because the functions taking record44 get a bare pointer
// and no length to check it against.
inline constexpr std::uint16_t krxFlashRecordSize = 44;  // 0x47, 0x48, 0x4C, 0x4F
// The controller status on which the caller retries flash open once, with -1.
inline constexpr std::uint16_t krxFlashOpenRetryStatus = 0xFFF8;

// length must not exceed what buffer really holds; the two are passed separately and nothing ties
// them together.
krxStatus krxCmd_0x40(std::uint16_t controller, std::uint8_t* buffer, std::uint16_t length);
krxStatus krxCmd_0x41(std::uint16_t controller, std::uint8_t* buffer, std::uint16_t length);
krxStatus krxCmd_0x42(std::uint16_t controller, std::uint8_t* buffer, std::uint16_t length);
krxStatus krxCmd_0x46(std::uint16_t controller, std::uint8_t* buffer, std::uint16_t length);
// word4 in and back.
krxStatus krxFlashOpen(std::uint16_t controller, std::uint8_t* word4);
krxStatus krxCmd_0x45(std::uint16_t controller, std::uint8_t* buffer, std::uint16_t length);
krxStatus krxFlashWrite(std::uint16_t controller, std::uint8_t* record44);
krxStatus krxFlashClose(std::uint16_t controller, std::uint8_t* record44);
// The caller owns the storage and must have 8 writable bytes here, against 4 for krxCmd_0x4D.
krxStatus krxCmd_0x49(std::uint16_t controller, std::uint8_t* answer8);
krxStatus krxCmd_0x4C(std::uint16_t controller, std::uint8_t* record44);
krxStatus krxCmd_0x4D(std::uint16_t controller, std::uint8_t* answer4);
krxStatus krxFlashGetStatus(std::uint16_t controller, std::uint8_t* record44);
