// The controller's service message log (opcode 0x7F): screen service
// messages and asynchronous events, read in blocks of kBlockSize bytes. The
// caller puts the request into the block's head and the continuation handle
// of the previous block (0 for the first); the controller answers over the
// block with the handle of the next one, a more-data byte and the entries.
// The emulated controller encodes it; the object model reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rqdx::servicelog {

inline constexpr std::size_t kBlockSize = 2048;

// The request.
inline constexpr std::size_t kRequestKind = 0;   // u32, kRequestKindValue
inline constexpr std::size_t kHeadSize = 4;      // u32, kEntries
inline constexpr std::size_t kRoom = 8;          // u32, kRoomValue: bytes the entries may take
inline constexpr std::size_t kHandle = 12;       // u32, in: continuation handle; out: the next one
inline constexpr std::size_t kSelect = 16;       // u16, kSelectAll
inline constexpr std::size_t kRequestSize = 18;
inline constexpr std::uint32_t kRequestKindValue = 0x10000;
inline constexpr std::uint32_t kRoomValue = 0x7B3;
inline constexpr std::uint16_t kSelectAll = 0xFF;

// The answer.
inline constexpr std::size_t kMoreData = 19;     // u8, non-zero: ask again with the handle
inline constexpr std::size_t kCount = 32;        // u32, entries in this block
inline constexpr std::size_t kEntries = 36;

// One entry, kEntryAlign-aligned; its length counts the whole entry.
inline constexpr std::size_t kEntryLength = 0;   // u32
inline constexpr std::size_t kEntryKind = 4;     // u16
inline constexpr std::size_t kEntryTime = 8;     // u32, seconds since the epoch
inline constexpr std::size_t kEntryText = 12;    // char[], the source, terminated before the detail
inline constexpr std::size_t kEntryDetail = 40;  // char[], terminated within the entry
inline constexpr std::size_t kEntryDetailKind3 = 44;
inline constexpr std::uint16_t kKindAsyncEvent = 3;
inline constexpr std::size_t kEntryAlign = 4;

inline constexpr std::size_t detailOffset(std::uint16_t kind) {
    return kind == kKindAsyncEvent ? kEntryDetailKind3 : kEntryDetail;
}

static_assert(kSelect + 2 == kRequestSize);
static_assert(kRequestSize < kMoreData && kMoreData < kCount);
static_assert(kEntries + kRoomValue <= kBlockSize);

}  // namespace rqdx::servicelog
