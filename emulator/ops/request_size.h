// The first check of a command's handler: the caller's buffer holds at
// least the record the command exchanges; a shorter one is refused as an
// invalid request.
#pragma once

#include <cstddef>

#include "ops/ops.h"

namespace rqdxemu {

inline bool sized(CommandContext& ctx, std::size_t size) {
    if (ctx.data().size() >= size) return true;
    ctx.setStatus(kStatusInvalidRequest);
    return false;
}

}  // namespace rqdxemu
