// The service message log (opcode 0x7F), in the layout of
// <rqdx/records/service_log.h>: one block of entries from a continuation
// handle on.
#pragma once

#include <rqdx/records/service_log.h>

#include <cstdint>
#include <span>

#include "model/world.h"

namespace rqdxemu::servicelog {

// The handle names the first message of the block (0: the oldest).
// Fills the block's answer over the caller's request: as many whole
// entries as fit both the block and the room the request gives, the
// handle of the next block and whether there is more.
void encodeBlock(const Controller& controller, std::uint32_t handle, std::uint32_t room, std::span<std::uint8_t> block);

// Bytes one message takes as an entry.
std::size_t entrySize(const ServiceMessage& message);

}  // namespace rqdxemu::servicelog
