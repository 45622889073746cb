// The records of the extended commands, made from the controller's state:
// the summary, a channel's record, a device's entry record, the item list
// (the logical drives) and an item's record.
#pragma once

#include <cstdint>
#include <vector>

#include "model/world.h"

namespace rqdxemu::extendeddata {

std::vector<std::uint8_t> encodeSummary(const Controller& c);
std::vector<std::uint8_t> encodeChannel(const Controller& c, std::uint32_t index);
std::vector<std::uint8_t> encodeEntry(const Controller& c, std::uint32_t object);
std::vector<std::uint8_t> encodeList(const Controller& c);
std::vector<std::uint8_t> encodeItem(const LogicalDrive& d);

}  // namespace rqdxemu::extendeddata
