/*
 * Packs service messages into the caller's block as aligned entries of varying length. The handle
 * is an index into serviceMessages: encodeBlock starts there, stops at the first message that does
 * not fit and returns that message's index for the next call. entrySize and putEntry cut the
 * detail text through the same helper, so the size checked is the size written.
 */
#include "records/service_log.h"

#include <rqdx/le_bytes.h>

#include <algorithm>

namespace rqdxemu::servicelog {

namespace {

namespace sl = rqdx::servicelog;

// The source text ends one byte before the detail; the detail is cut here.
constexpr std::size_t kMaxDetail = 255;

std::size_t detailLength(const ServiceMessage& m) { return std::min(m.text.size(), kMaxDetail); }

// Rounds up to a multiple of kEntryAlign: with an alignment of 4, 13 becomes 16 and 16 stays.
std::size_t align(std::size_t n) { return (n + sl::kEntryAlign - 1) / sl::kEntryAlign * sl::kEntryAlign; }

void putEntry(std::uint8_t* entry, std::size_t size, const ServiceMessage& m) {
    const std::size_t detail = sl::detailOffset(m.kind);
    std::fill(entry, entry + size, 0);
    le::put32(entry, sl::kEntryLength, static_cast<std::uint32_t>(size));
    le::put16(entry, sl::kEntryKind, m.kind);
    le::put32(entry, sl::kEntryTime, static_cast<std::uint32_t>(m.time));
    le::putText(entry, sl::kEntryText, detail - sl::kEntryText, m.source.c_str());
    le::putText(entry, detail, detailLength(m) + 1, m.text.c_str());
}

}  // namespace

std::size_t entrySize(const ServiceMessage& m) { return align(sl::detailOffset(m.kind) + detailLength(m) + 1); }

void encodeBlock(const Controller& c, std::uint32_t handle, std::uint32_t room, std::span<std::uint8_t> block) {
    if (block.size() < sl::kEntries) return;
    // The room counts only the bytes after the head, so the head is added before comparing it with
    // the block.
    const std::size_t limit = std::min<std::size_t>(block.size(), sl::kEntries + static_cast<std::size_t>(room));
    std::size_t at = sl::kEntries;
    std::size_t next = handle;
    std::uint32_t count = 0;
    while (next < c.serviceMessages.size()) {
        const std::size_t size = entrySize(c.serviceMessages[next]);
        // Entries are never split. If even the first does not fit, the count is 0 and the handle
        // comes back unchanged.
        if (at + size > limit) break;
        putEntry(block.data() + at, size, c.serviceMessages[next]);
        at += size;
        ++next;
        ++count;
    }
    // Clears only what follows the entries; head bytes other than the three fields below keep what
    // the request held.
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(at), block.end(), 0);
    le::put32(block.data(), sl::kHandle, static_cast<std::uint32_t>(next));
    le::put8(block.data(), sl::kMoreData, next < c.serviceMessages.size() ? 1 : 0);
    le::put32(block.data(), sl::kCount, count);
}

}  // namespace rqdxemu::servicelog
