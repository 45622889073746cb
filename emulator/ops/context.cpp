/*
 * Carries a handler's results out of the command: record bytes go into the caller's buffer, while
 * events and long operations go into the world, stamped with the command's time.
 */
#include <algorithm>
#include <cstring>

#include "model/events.h"
#include "model/longops.h"
#include "ops/ops.h"

namespace rqdxemu {

std::size_t CommandContext::answer(std::span<const std::uint8_t> record) {
    // A 100-byte record for a 64-byte buffer is cut to 64; after a shorter record the caller's
    // remaining bytes stay unchanged.
    const std::size_t n = std::min(record.size(), command_.data.size());
    if (n) std::memcpy(command_.data.data(), record.data(), n);
    return n;
}

const Event& CommandContext::raise(Event event) {
    markDirty();
    return raiseEvent(world_, std::move(event), now_);
}

LongOperation* CommandContext::startOperation(std::string_view kind, std::uint32_t object, std::int64_t duration,
                                              std::uint32_t argument) {
    LongOperation* op = startLongOperation(world_, kind, command_.controller, object, duration, now_, argument);
    // A null operation changes nothing here, so the context is not marked dirty.
    if (op) markDirty();
    return op;
}

}  // namespace rqdxemu
