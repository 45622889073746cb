// The configuration block a controller keeps (opcodes 0x29 and 0x2A),
// laid out in rqdx/records/config_block.h: the stored block and the
// running one are kept as written; a controller that never had one written
// answers its defaults.
#pragma once

#include <rqdx/records/config_block.h>

#include <cstdint>

#include "model/world.h"

namespace rqdxemu::configblock {

// The block version the firmware writes into its blocks.
std::uint32_t blockVersion(const Controller& controller);
// The block as the controller's defaults make it: its length and version,
// the BIOS enabled, the controller's own ID on each channel with its
// termination settable (not on a board of bus code 0xFD) and on, and two bytes in each option list.
Bytes defaults(const Controller& controller);
// Marks each channel's termination settable, unless the board (bus code
// 0xFD) terminates its channels itself. The block has the block's size.
void markTerminationSettable(const Controller& controller, Bytes& block);
// The block to answer: the stored one when it has the block's size, else the defaults.
Bytes answer(const Controller& controller, const Bytes& stored);

}  // namespace rqdxemu::configblock
