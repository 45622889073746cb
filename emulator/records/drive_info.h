// Encodes the drive information of one logical drive (opcode 0x07), laid out
// in rqdx/records/drive_info.h: the old layout when the controller's
// parameter version is 262, the current one for every other version.
#pragma once

#include <rqdx/records/drive_info.h>

#include <array>
#include <cstdint>

#include "model/world.h"

namespace rqdxemu::driveinfo {

std::array<std::uint8_t, rqdx::driveinfo::kAnswerSize> encode(const Controller& controller, const LogicalDrive& drive);

}  // namespace rqdxemu::driveinfo
