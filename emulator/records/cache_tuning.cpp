/*
 * Converts a cache parameter set to its record and back. Both directions handle four switches as
 * single bytes and the remaining parameters through a table that pairs a record offset with a
 * 32-bit field. The set number and selector aren't part of the parameter set, so encoding takes
 * them as arguments and decoding passes over them.
 */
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
    // Offsets and values are paired here so one loop can write them. A parameter added to this
    // table also needs a row in the table in decode, or it is lost when a set is written.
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

// No length is passed in, so the caller must make sure a whole record is there before calling.
CacheTuning decode(const std::uint8_t* p) {
    CacheTuning t;
    // Any nonzero byte switches a setting on: a 2 sent here goes out as 1 when the set is encoded
    // again.
    t.eventHit = le::get8(p, r::kEventHit) != 0;
    t.readAhead = le::get8(p, r::kReadAhead) != 0;
    t.addFlushProcs = le::get8(p, r::kAddFlushProcs) != 0;
    t.useXorEngine = le::get8(p, r::kUseXorEngine) != 0;
    // This table holds member pointers instead of values, so the loop can assign to the fields of
    // the new set.
    const struct {
        std::size_t at;
        std::uint32_t CacheTuning::*field;
    } words[] = {
        {r::kNumSets, &CacheTuning::numSets},
        {r::kBlockSize, &CacheTuning::blockSize},
        {r::kParityFraction, &CacheTuning::parityFraction},
        {r::kMaxReadAheadProcs, &CacheTuning::maxReadAheadProcs},
        {r::kMinReadAheadDepth, &CacheTuning::minReadAheadDepth},
        {r::kMaxReadAheadDepth, &CacheTuning::maxReadAheadDepth},
        {r::kReadAheadFactor, &CacheTuning::readAheadFactor},
        {r::kMaxBlocks, &CacheTuning::maxBlocks},
        {r::kFlushStartRate, &CacheTuning::flushStartRate},
        {r::kMaxTimeStopped, &CacheTuning::maxTimeStopped},
        {r::kMaxAgeDirty, &CacheTuning::maxAgeDirty},
        {r::kStrategy1Threshold, &CacheTuning::strategy1Threshold},
        {r::kStrategy2Length, &CacheTuning::strategy2Length},
        {r::kStrategy2Count, &CacheTuning::strategy2Count},
        {r::kMinPercentDirty, &CacheTuning::minPercentDirty},
    };
    for (const auto& w : words) t.*(w.field) = le::get32(p, w.at);
    return t;
}

}  // namespace rqdxemu::cachetuning
