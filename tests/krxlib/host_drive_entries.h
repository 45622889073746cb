// Host-drive list entries written in either form, for expectations.
#pragma once

#include <rqdx/le_bytes.h>
#include <rqdx/records/host_drive_list.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Builds and reads entries of a host-drive list so that tests can state expected buffers byte by
// byte. One HostEntry serves both forms: the wide one stores sectors and start in 64 bits, the
// narrow one in 32. The writers place entry i by the entry size of their form and check no bounds,
// so the caller's buffer must already be large enough.
struct HostEntry {
    std::string name;
    std::uint64_t sectors;
    std::uint64_t start;
    std::uint8_t number;
    std::uint8_t drive;
    std::uint8_t attributes;
    bool operator==(const HostEntry&) const = default;
};

// Clears the entry first, so a short name is padded with zeros and bytes that belong to no field
// are 0. A name longer than kNameSize is cut.
inline void putWideEntry(std::uint8_t* list, std::size_t i, const HostEntry& e) {
    namespace hl = rqdx::hostdrivelist;
    std::uint8_t* p = list + hl::entryAt(i, hl::wide::kEntrySize);
    std::memset(p, 0, hl::wide::kEntrySize);
    std::memcpy(p + hl::wide::kName, e.name.data(), std::min(e.name.size(), hl::kNameSize));
    le::put64(p, hl::wide::kSectors, e.sectors);
    le::put64(p, hl::wide::kStart, e.start);
    le::put8(p, hl::wide::kNumber, e.number);
    le::put8(p, hl::wide::kDrive, e.drive);
    le::put8(p, hl::wide::kAttributes, e.attributes);
}

inline void putNarrowEntry(std::uint8_t* list, std::size_t i, const HostEntry& e) {
    namespace hl = rqdx::hostdrivelist;
    std::uint8_t* p = list + hl::entryAt(i, hl::narrow::kEntrySize);
    std::memset(p, 0, hl::narrow::kEntrySize);
    std::memcpy(p + hl::narrow::kName, e.name.data(), std::min(e.name.size(), hl::kNameSize));
    // The cast drops the upper half without notice: 0x100000000 sectors would be stored as 0.
    le::put32(p, hl::narrow::kSectors, static_cast<std::uint32_t>(e.sectors));
    le::put32(p, hl::narrow::kStart, static_cast<std::uint32_t>(e.start));
    le::put8(p, hl::narrow::kNumber, e.number);
    le::put8(p, hl::narrow::kDrive, e.drive);
    le::put8(p, hl::narrow::kAttributes, e.attributes);
}

// Sets two words of the head and leaves its other bytes as the caller filled them.
inline void putListHead(std::uint8_t* list, std::uint32_t count) {
    namespace hl = rqdx::hostdrivelist;
    le::put32(list, hl::kCount, count);
    le::put32(list, hl::kEntryOffset, hl::kEntries);
}

// The fields both forms carry, read from a wide entry.
inline HostEntry readWideEntry(const std::uint8_t* list, std::size_t i) {
    namespace hl = rqdx::hostdrivelist;
    const std::uint8_t* p = list + hl::entryAt(i, hl::wide::kEntrySize);
    const auto* name = reinterpret_cast<const char*>(p + hl::wide::kName);
    // The name may fill its field without a terminator, so its length is bounded by kNameSize. The
    // values follow the order of HostEntry's members.
    return {std::string(name, le::textLength(p, hl::wide::kName, hl::kNameSize)),
            le::get64(p, hl::wide::kSectors),
            le::get64(p, hl::wide::kStart),
            le::get8(p, hl::wide::kNumber),
            le::get8(p, hl::wide::kDrive),
            le::get8(p, hl::wide::kAttributes)};
}
