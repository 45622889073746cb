// The item table a controller answers opcode 0x20000061 with: the
// information pages of one physical device as typed items.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::itemtable {

inline constexpr std::size_t kLength = 0;       // u32: bytes that follow the first 8
inline constexpr std::size_t kCount = 4;        // u32: number of item descriptors
inline constexpr std::size_t kDescriptors = 8;  // the descriptors; value offsets count from here
inline constexpr std::size_t kHead = 8;
// An item descriptor, 20 bytes.
inline constexpr std::size_t kDescriptorSize = 20;
inline constexpr std::size_t kIdentifier = 0;    // u32
inline constexpr std::size_t kType = 4;          // u32
inline constexpr std::size_t kUnused = 8;        // u32
inline constexpr std::size_t kValueOffset = 12;  // u32, from table offset 8
inline constexpr std::size_t kValueSize = 16;    // u32

// Value types.
inline constexpr std::uint32_t kTypeU16 = 1;
inline constexpr std::uint32_t kTypeU32 = 2;
inline constexpr std::uint32_t kTypeBlob = 3;

// Items of a device's pages. The blobs hold texts terminated within their size.
inline constexpr std::uint32_t kItemVendor = 1;
inline constexpr std::uint32_t kItemProduct = 2;
inline constexpr std::uint32_t kItemName = 3;
inline constexpr std::uint32_t kItemSerialNumber = 4;
inline constexpr std::uint32_t kItemFirmwareRevision = 5;
inline constexpr std::uint32_t kItemWwid = 6;
inline constexpr std::uint32_t kItemSectorSize = 0x10;   // u32, bytes
inline constexpr std::uint32_t kItemDeviceValue = 0x11;  // u16, LUN << 8 | target

}  // namespace rqdx::itemtable
