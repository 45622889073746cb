// Cache commands.
#include "ops/ops.h"
#include "records/cache_info.h"

namespace rqdxemu {

namespace {

// The record is encoded in full first; answer() then copies only as much as the request's buffer
// holds.
void getCacheInfo(CommandContext& ctx) { ctx.answer(cacheinfo::encode(ctx.controller())); }

constexpr OpEntry kCacheOps[] = {
    {0x04, "cache information", getCacheInfo},
};

}  // namespace

std::span<const OpEntry> cacheOps() { return kCacheOps; }

}  // namespace rqdxemu
