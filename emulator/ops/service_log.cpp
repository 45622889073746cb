// The service message log, block by block from a continuation handle.
#include <rqdx/le_bytes.h>

#include "ops/ops.h"
#include "records/service_log.h"

namespace rqdxemu {

namespace {

namespace sl = rqdx::servicelog;

void readServiceLog(CommandContext& ctx) {
    const auto data = ctx.data();
    // The size is tested first, so the request words are read only from a buffer that reaches up
    // to the entries.
    if (data.size() < sl::kEntries || le::get32(data.data(), sl::kRequestKind) != sl::kRequestKindValue)
        return ctx.setStatus(kStatusInvalidRequest);
    const std::uint32_t handle = le::get32(data.data(), sl::kHandle);
    // A handle equal to the number of messages is accepted, so a caller that has read everything
    // still gets a block and no error.
    if (handle > ctx.controller().serviceMessages.size()) return ctx.setStatus(kStatusInvalidRequest);
    servicelog::encodeBlock(ctx.controller(), handle, le::get32(data.data(), sl::kRoom), data);
}

constexpr OpEntry kServiceLogOps[] = {
    {0x7F, "service message log", readServiceLog},
};

}  // namespace

std::span<const OpEntry> serviceLogOps() { return kServiceLogOps; }

}  // namespace rqdxemu
