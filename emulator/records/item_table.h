// Encodes a physical device's information pages as the item table of
// opcode 0x20000061, laid out in rqdx/records/item_table.h.
#pragma once

#include <rqdx/records/item_table.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/world.h"

namespace rqdxemu::itemtable {

// The device's world wide identifier: 16 hexadecimal digits, the same for
// the disk wherever it is plugged in.
std::string wwid(const PhysicalDevice& device);

// The whole table; its length word counts what follows the first 8 bytes.
// Blobs are texts terminated within their size; an empty text is left out.
std::vector<std::uint8_t> encode(const PhysicalDevice& device);

}  // namespace rqdxemu::itemtable
