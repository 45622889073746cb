// The array drive records as the emulated controller exchanges them
// (rqdx/records/array_record.h): the 336-byte array record, the entries of
// the array list and the member-disk list.
#pragma once

#include <rqdx/records/array_record.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/world.h"

namespace rqdxemu::arrayrecord {

// The components in entry order: members, then the array's own hot fix drives.
std::array<std::uint8_t, rqdx::arrayrecord::kSize> encode(const Controller& c, const ArrayDrive& a,
                                                         std::uint8_t expandPhase);

struct Component {
    std::uint32_t identification = 0;
    std::uint8_t drive = 0;
    std::uint8_t state = 0;
};

// What a record sent to the controller asks for.
struct Request {
    std::uint8_t level = 0;
    std::uint8_t componentCount = 0;
    std::uint8_t state = 0;
    std::uint8_t number = 0;
    std::uint32_t identification = 0;
    std::uint32_t stripe = 0;
    std::string name;
    std::uint8_t flags = 0;
    std::vector<Component> entries;  // up to the entry count, or the end marker
};
// False for a buffer shorter than the record.
bool decode(std::span<const std::uint8_t> data, Request& out);

// The capacity an array of this level over these members can have: the smallest member times the data disks.
std::uint64_t possibleCapacity(const Controller& c, std::uint8_t level, const std::vector<std::uint16_t>& members);

// The 12-byte array-list entry of a drive number.
void encodeListEntry(const Controller& c, std::uint16_t number, std::uint8_t* at);

}  // namespace rqdxemu::arrayrecord
