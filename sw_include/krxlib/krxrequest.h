// The request records: the header every request carries and the command
// block of a controller command. In memory both hold native pointers; the
// byte layouts of 24 and 64 bytes exist for the daemon's wire protocol,
// whose pointer fields are 32 bits wide.
#pragma once

#include <cstddef>
#include <cstdint>

#include <krxlib/krxstatus.h>

// Request kinds.
enum krxRequestKind : std::uint16_t {
    krxKindDriverVersion = 1,
    krxKindOsInfo = 2,
    krxKindHostInfo = 3,
    krxKindDriverFlags = 4,
    krxKindDriverVersionText = 5,
    krxKindBusInfo = 16,
    krxKindHotPlugList = 17,
    krxKindHotPlugEntry = 18,
    krxKindDriverValue = 19,
    krxKindDriverStatistics = 20,
    krxKindEvent = 21,
    krxKindDriverRecord = 22,
    krxKindChannelScanMode = 23,
    krxKindConfigMode = 24,
    krxKindCommand = 32,
};

// Command classes of a controller command.
enum krxCommandClass : std::uint16_t {
    krxClassBlockRead = 1,
    krxClassBlockWrite = 2,  // also device pass-through, with service 3
    krxClassCommand = 5,
    krxClassRenumber = 6,
};

inline constexpr std::uint8_t krxServiceCommand = 9;
inline constexpr std::uint8_t krxServicePassThrough = 3;
inline constexpr std::uint32_t krxObjectController = 0xFFFF;

struct krxRequestHeader {
    std::uint16_t kind = 0;
    std::uint8_t dataBack = 0;  // advisory: the request fills its data area
    std::uint8_t service = 0;
    std::uint32_t value = 0;    // argument in, answer out
    std::uint32_t reserved8 = 0;
    std::uint16_t length = 0;   // bytes of the data area (64 for a command)
    std::uint16_t reserved14 = 0;
    void* data = nullptr;       // the data area (a command: its krxCommandBlock)
    std::uint32_t reserved20 = 0;
};

struct krxCommandBlock {
    std::uint32_t reserved0 = 0;  // passed through from the builder's caller
    std::uint32_t reserved4 = 0;
    std::uint16_t commandClass = 0;
    std::uint16_t dataLength = 0;
    std::uint32_t opcode = 0;
    std::uint32_t object = 0;
    void* data = nullptr;         // the command's data buffer of dataLength bytes
    std::uint8_t extra[40] = {};  // bytes 24..63, used only by device pass-through
};

// Wire layouts.
inline constexpr std::size_t krxHeaderWireSize = 24;
inline constexpr std::size_t krxBlockWireSize = 64;
// Byte offsets of the wire layouts, for code that must patch a field in place.
inline constexpr std::size_t krxHeaderWireData = 16;
inline constexpr std::size_t krxBlockWireData = 20;
inline constexpr std::size_t krxBlockWireExtra = 24;

// Encodes a header; dataField is what goes into the 32-bit data slot.
void krxEncodeHeader(const krxRequestHeader& header, std::uint32_t dataField, std::uint8_t* out24);
// Decodes a header; the data pointer is left null and the slot's value is returned in dataField.
void krxDecodeHeader(const std::uint8_t* in24, krxRequestHeader& header, std::uint32_t& dataField);

void krxEncodeBlock(const krxCommandBlock& block, std::uint32_t dataField, std::uint8_t* out64);
void krxDecodeBlock(const std::uint8_t* in64, krxCommandBlock& block, std::uint32_t& dataField);
