// The flash of an emulated controller as bytes: what a bank holds at an
// address (erased cells read 0xFF, the firmware area begins with the
// factory image until its first erase), writes that can only clear bits as
// flash cells do, and the components of the image in the firmware area.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/world.h"

namespace rqdxemu::flashimage {

inline constexpr std::uint8_t kStaged = 0;
inline constexpr std::uint8_t kFirmwareBank = 1;
inline constexpr std::uint8_t kSecondBank = 2;
inline constexpr std::uint8_t kBiosBank = 3;
inline constexpr std::uint32_t kBiosAreaSize = 64 * 1024;

// The layout of the image in the firmware area: a 52-byte header, then
// components, each a header with the distance to the next and its type.
inline constexpr std::size_t kHeaderSize = 52;
inline constexpr std::size_t kFlags = 12;        // u16, bit 2: an update has not finished
inline constexpr std::size_t kVersion = 28;      // u32, the firmware version word
inline constexpr std::uint16_t kFlagUpdating = 0x0004;
inline constexpr std::size_t kComponentHeader = 36;
inline constexpr std::size_t kNext = 0;          // u32, 0xFFFFFFFF for the last
inline constexpr std::size_t kType = 33;         // u8
inline constexpr std::uint32_t kLast = 0xFFFFFFFF;

// The image a board leaves the factory with: its version, a code component
// and the settings component (type 13) that an update keeps.
std::vector<std::uint8_t> factoryImage(const Controller& c);

// Bytes of a bank in [0, size).
std::uint32_t bankSize(const Controller& c, std::uint8_t bank);
// length bytes at address of bank; false outside the bank.
bool read(const Controller& c, std::uint8_t bank, std::uint32_t address, std::uint32_t length,
          std::vector<std::uint8_t>* out);
// Programs bytes at address: every cell keeps only the bits both had.
bool program(Controller& c, std::uint8_t bank, std::uint32_t address, const std::uint8_t* data,
             std::uint32_t length);
void erase(Controller& c, std::uint8_t bank);

// Where the component of type starts in the firmware area.
std::optional<std::uint32_t> findComponent(const Controller& c, std::uint8_t type);

}  // namespace rqdxemu::flashimage
