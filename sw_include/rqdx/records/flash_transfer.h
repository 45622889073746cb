// The records of the flash commands. Every flash read and write (opcodes
// 0x40, 0x41, 0x42, 0x46) carries a 44-byte prefix and its data at offset
// 43; the erase (0x4C), commit (0x47), close (0x48) and status (0x4F)
// requests carry the 44-byte prefix alone, the handle record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::flashtransfer {

inline constexpr std::size_t kLength = 0;       // u32: data length + kPrefix; its low 16 bits are the request length
inline constexpr std::size_t kOne = 4;          // u32 1
inline constexpr std::size_t kLogWord = 8;      // u32, the controller's log word
inline constexpr std::size_t kDataOffset = 12;  // u32 kData
inline constexpr std::size_t kComponent = 16;   // u32, component type of a component read
inline constexpr std::size_t kTarget = 24;      // u32: bank 1 or 2, or the flash handle
inline constexpr std::size_t kAddress = 28;     // u32
inline constexpr std::size_t kDataLength = 32;  // u32
inline constexpr std::size_t kByteSum = 36;     // u32, byte sum of the data
inline constexpr std::size_t kFlag = 40;        // u8 1
inline constexpr std::size_t kData = 43;
inline constexpr std::size_t kPrefix = 44;
inline constexpr std::size_t kMaxData = 2048;
inline constexpr std::size_t kMaxSize = kPrefix + kMaxData;

static_assert(kFlag < kData && kData < kPrefix);
static_assert(kMaxSize == 2092);

}  // namespace rqdx::flashtransfer

namespace rqdx::flashhandle {

inline constexpr std::size_t kLength = 0;   // u32 kSize
inline constexpr std::size_t kOne = 4;      // u32 1
inline constexpr std::size_t kLogWord = 8;  // u32
inline constexpr std::size_t kHandle = 24;  // u32, the flash handle (erase: the bank)
inline constexpr std::size_t kSize = 44;

}  // namespace rqdx::flashhandle

namespace rqdx::flash {

// The word flash open sends to take over a flash that another session holds.
inline constexpr std::uint32_t kTakeOver = 0xFFFFFFFF;
// Controller statuses of the flash commands.
inline constexpr std::uint16_t kStatusBusy = 0xFFF8;        // another session holds the flash
inline constexpr std::uint16_t kStatusWriteError = 0xFFF2;  // -14
inline constexpr std::uint16_t kStatusFull = 0xFFF4;        // -12
inline constexpr std::uint8_t kBank1 = 1;
inline constexpr std::uint8_t kBank2 = 2;

}  // namespace rqdx::flash
