#include "records/cache_tuning.h"

#include <rqdx/le_bytes.h>

namespace rqdxemu::cachetuning {

namespace r = rqdx::cachetuning;

std::array<std::uint8_t, r::kSize> encode(const CacheTuning& t, std::uint8_t selector, std::uint8_t setNumber) {
    std::array<std::uint8_t, r::kSize> b{};
    std::uint8_t* p = b.data();
    le::put8(p, r::kSetNumber, setNumber);
    le::put8(p, r::kSelector, selector);
    le::put8(p, r::kEventHit, t.eventHit);
    le::put8(p, r::kReadAhead, t.readAhead);
    le::put8(p, r::kAddFlushProcs, t.addFlushProcs);
    le::put8(p, r::kUseXorEngine, t.useXorEngine);
    const struct {
        std::size_t at;
        std::uint32_t value;
    } words[] = {
        {r::kNumSets, t.numSets},
        {r::kBlockSize, t.blockSize},
        {r::kParityFraction, t.parityFraction},
        {r::kMaxReadAheadProcs, t.maxReadAheadProcs},
        {r::kMinReadAheadDepth, t.minReadAheadDepth},
        {r::kMaxReadAheadDepth, t.maxReadAheadDepth},
        {r::kReadAheadFactor, t.readAheadFactor},
        {r::kMaxBlocks, t.maxBlocks},
        {r::kFlushStartRate, t.flushStartRate},
        {r::kMaxTimeStopped, t.maxTimeStopped},
        {r::kMaxAgeDirty, t.maxAgeDirty},
        {r::kStrategy1Threshold, t.strategy1Threshold},
        {r::kStrategy2Length, t.strategy2Length},
        {r::kStrategy2Count, t.strategy2Count},
        {r::kMinPercentDirty, t.minPercentDirty},
    };
    for (const auto& w : words) le::put32(p, w.at, w.value);
    return b;
}

}  // namespace rqdxemu::cachetuning
