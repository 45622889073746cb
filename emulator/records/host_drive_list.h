// Encodes and decodes host-drive lists (opcodes 0x10010001 to 0x1001000A),
// laid out in rqdx/records/host_drive_list.h, in the narrow or the wide
// entry form.
#pragma once

#include <rqdx/records/host_drive_list.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/world.h"

namespace rqdxemu::hostdrivelist {

// The list of the given host drives as a buffer of room bytes holds it,
// at most capacity entries (the caller's count word).
std::vector<std::uint8_t> encode(const std::vector<const HostDrive*>& drives, bool wide, std::size_t room,
                                 std::uint32_t capacity);

// One entry as a caller writes it.
struct Entry {
    std::uint16_t number = 0;
    std::uint16_t drive = 0;
    std::uint64_t start = 0;
    std::uint64_t sectors = 0;
    std::string name;
    std::uint8_t attributes = 0;
};

// The entries of a written list; false with the reason when its count does
// not fit the bytes given.
bool decode(std::span<const std::uint8_t> list, bool wide, std::vector<Entry>& entries, std::string& why);

}  // namespace rqdxemu::hostdrivelist
