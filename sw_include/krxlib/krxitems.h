// Item tables: the self-describing block of typed values (information pages)
// a controller gives about one physical device (opcode 0x20000061), and the
// bounded look-ups of single items in it.
#pragma once

#include <cstddef>
#include <cstdint>

#include <krxlib/krxstatus.h>
#include <rqdx/records/item_table.h>

namespace krxItemTableLayout = rqdx::itemtable;

enum krxItemType : std::uint32_t {
    krxItemU16 = rqdx::itemtable::kTypeU16,
    krxItemU32 = rqdx::itemtable::kTypeU32,
    krxItemBlob = rqdx::itemtable::kTypeBlob,
};

// The blob items the physical device's readers ask for.
enum krxInfoItem : std::uint32_t {
    krxInfoVendor = rqdx::itemtable::kItemVendor,
    krxInfoProduct = rqdx::itemtable::kItemProduct,
    krxInfoName = rqdx::itemtable::kItemName,
    krxInfoSerialNumber = rqdx::itemtable::kItemSerialNumber,
    krxInfoFirmwareRevision = rqdx::itemtable::kItemFirmwareRevision,
    krxInfoWwid = rqdx::itemtable::kItemWwid,
};

// The physical device object reads its pages into a buffer of this size.
inline constexpr std::size_t krxInfoPagesBufferSize = 256;

struct krxItemDescriptor {
    std::uint32_t identifier = 0;
    std::uint32_t type = 0;
    std::uint32_t unused = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// Reads a device's item table into table (capacity bytes). The caller
// presets the table's length to at most capacity - 8; the command's data
// length is that preset + 8, kept within the buffer. The device is named
// by its address (the high 16 bits of its channel's address or'ed with its
// device value) or by channel index and target index.
krxStatus krxReadInfoPagesAddr(std::uint16_t controller, std::uint32_t deviceAddress, std::uint8_t* table,
                               std::size_t capacity);
krxStatus krxReadInfoPages(std::uint16_t controller, std::uint16_t channel, std::uint16_t target,
                           std::uint8_t* table, std::size_t capacity);

// The look-ups never read outside the table: its length is taken as the
// smaller of what the controller wrote and what the buffer holds, and every
// offset and size is checked in 64-bit arithmetic.
//
// -1 malformed (the descriptors alone exceed the length, or capacity below
// 8), 1 absent, 0 with the first descriptor of that identifier.
int krxFindItem(const std::uint8_t* table, std::size_t capacity, std::uint32_t identifier,
                krxItemDescriptor* descriptor);
// The blob's first byte inside the table (null on failure).
krxStatus krxGetItemBlob(const std::uint8_t* table, std::size_t capacity, std::uint32_t identifier,
                         const std::uint8_t** value, std::uint32_t* size = nullptr);
krxStatus krxGetItemU32(const std::uint8_t* table, std::size_t capacity, std::uint32_t identifier,
                        std::uint32_t* value);
krxStatus krxGetItemU16(const std::uint8_t* table, std::size_t capacity, std::uint16_t identifier,
                        std::uint16_t* value);
// A blob as text: at most its size, up to its first NUL, terminated in out
// (cut to outSize - 1). An empty out on failure.
krxStatus krxGetItemText(const std::uint8_t* table, std::size_t capacity, std::uint32_t identifier,
                         char* out, std::size_t outSize);
