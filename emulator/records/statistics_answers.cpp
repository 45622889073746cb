/*
 * Builds the statistics answers from running totals in the model. encodeController writes the
 * stamp and layout word, then has figures derive two sets of cache numbers, one for the main cache
 * and one for parity, which putCache places in the separate or the older layout. Totals stay 64
 * bits wide through the arithmetic and are cut to 32 when written. The drive and device functions
 * write straight into an entry the caller owns.
 */
#include "records/statistics_answers.h"

#include <rqdx/le_bytes.h>

#include <algorithm>

namespace rqdxemu::statisticsanswers {

namespace {

namespace sc = rqdx::statistics::counters;
namespace ct = rqdx::statistics::controller;

constexpr std::uint32_t kDefaultBufferBlocks = 16;
constexpr std::uint64_t kBlockBytes = 512;

// Keeps the value modulo 2^32, so 0x100000005 becomes 5.
std::uint32_t low(std::uint64_t value) { return static_cast<std::uint32_t>(value); }

struct CacheFigures {
    std::uint32_t on = 0, delayedWrite = 0, bufferBlocks = 0, maxBuffers = 0;
    std::uint64_t usedBuffers = 0, dirtyBuffers = 0;
    std::uint64_t readRequests = 0, writeRequests = 0, readHits = 0, writeHits = 0;
    std::uint64_t replacements = 0, cacheWrites = 0, flushWrites = 0;
};

// The blocks of one cache buffer: those of the parameter set in force.
std::uint32_t bufferBlocks(const Controller& c) {
    // An active index past the sets, or a set with block size 0, falls back to 16 blocks. The
    // result is therefore never 0, which encodeController needs because it divides by it.
    const auto& sets = c.advancedCache.sets;
    return c.advancedCache.active < sets.size() && sets[c.advancedCache.active].blockSize != 0
               ? sets[c.advancedCache.active].blockSize
               : kDefaultBufferBlocks;
}

// The cache's figures from its request and hit totals; the buffers in use
// hold the recent requests, a share of them dirty while writes are delayed.
struct CacheTotals {
    std::uint64_t reads = 0, writes = 0, readHits = 0, writeHits = 0, recent = 0;
};
CacheFigures figures(const Controller& c, const CacheTotals& t, std::uint32_t maxBuffers) {
    CacheFigures f;
    f.on = c.cache.cacheOn;
    f.delayedWrite = c.cache.delayedWrite;
    f.bufferBlocks = bufferBlocks(c);
    f.maxBuffers = maxBuffers;
    // Recent requests occupy one buffer each up to the maximum; a cache that is off uses none.
    f.usedBuffers = f.on ? std::min<std::uint64_t>(maxBuffers, t.recent) : 0;
    // recentDirty is a percentage. Multiplying first keeps small shares from vanishing: 300 used
    // buffers at 25 give 300 * 25 / 100 = 75, while 25 / 100 alone would be 0.
    f.dirtyBuffers = f.delayedWrite ? f.usedBuffers * c.statisticsLoad.recentDirty / 100 : 0;
    f.readRequests = t.reads;
    f.writeRequests = t.writes;
    // Hits are capped at the requests so that the subtraction for replacements cannot wrap below
    // zero: 130 hits on 100 reads count as 100 and leave 0 replacements.
    f.readHits = std::min(t.readHits, t.reads);
    f.writeHits = std::min(t.writeHits, t.writes);
    f.replacements = t.reads - f.readHits;
    f.cacheWrites = f.delayedWrite ? t.writes : 0;
    // Delayed writes that missed the cache: 80 writes with 30 hits give 50. Without delayed writes
    // cacheWrites is 0, and the inner minimum keeps this at 0 as well.
    f.flushWrites = f.cacheWrites - std::min(f.writeHits, f.cacheWrites);
    return f;
}

// base shifts every offset, so the same field constants serve the main and the parity section. The
// first six words have the same place in both forms; the older one has no request words and puts
// the remaining five elsewhere.
void putCache(std::uint8_t* a, std::size_t base, const CacheFigures& f, bool separate) {
    le::put32(a, base + ct::kCacheOn, f.on);
    le::put32(a, base + ct::kDelayedWrite, f.delayedWrite);
    le::put32(a, base + ct::kBufferBlocks, f.bufferBlocks);
    le::put32(a, base + ct::kMaxBuffers, f.maxBuffers);
    le::put32(a, base + ct::kUsedBuffers, low(f.usedBuffers));
    le::put32(a, base + ct::kDirtyBuffers, low(f.dirtyBuffers));
    if (separate) {
        le::put32(a, base + ct::kReadRequests, low(f.readRequests));
        le::put32(a, base + ct::kWriteRequests, low(f.writeRequests));
        le::put32(a, base + ct::kReadHits, low(f.readHits));
        le::put32(a, base + ct::kWriteHits, low(f.writeHits));
        le::put32(a, base + ct::kReplacements, low(f.replacements));
        le::put32(a, base + ct::kCacheWrites, low(f.cacheWrites));
        le::put32(a, base + ct::kFlushWrites, low(f.flushWrites));
    } else {
        le::put32(a, base + ct::kOldReadHits, low(f.readHits));
        le::put32(a, base + ct::kOldWriteHits, low(f.writeHits));
        le::put32(a, base + ct::kOldReplacements, low(f.replacements));
        le::put32(a, base + ct::kOldCacheWrites, low(f.cacheWrites));
        le::put32(a, base + ct::kOldFlushWrites, low(f.flushWrites));
    }
}

}  // namespace

std::uint32_t stamp(const Controller& c, std::int64_t now) {
    // At 100 units a second, second 50 with base 7 gives 5007. The sum is formed in 64 bits and
    // then wraps at 32.
    return low(static_cast<std::uint64_t>(now) * c.statisticsClock + c.statisticsLoad.stampBase);
}

std::array<std::uint8_t, ct::kSize> encodeController(const Controller& c, std::int64_t now, bool separate) {
    std::array<std::uint8_t, ct::kSize> a{};
    le::put32(a.data(), ct::kStamp, stamp(c, now));
    le::put32(a.data(), ct::kLayout, separate ? 1 : 0);
    const IoCounters& io = c.statistics;
    const StatisticsLoad& load = c.statisticsLoad;
    // Whole buffers that fit the cache: 16 blocks of 512 bytes make 8192, so a cache of 8 MiB has
    // 1024.
    const auto maxBuffers = low(c.cacheSize / (bufferBlocks(c) * kBlockBytes));
    putCache(a.data(), 0,
             figures(c, {io.readCommands, io.writeCommands, load.readHits, load.writeHits, load.recentRequests},
                     maxBuffers),
             separate);
    // Parity has a single request total, used for both reads and writes, and an eighth of the
    // buffer maximum, so 1024 becomes 128.
    putCache(a.data(), ct::kParity,
             figures(c, {load.parityRequests, load.parityRequests, load.parityReadHits, load.parityWriteHits,
                         load.recentParity},
                     maxBuffers / 8),
             separate);
    return a;
}

// Writes four words and leaves the rest of the entry as the caller had it.
void putDriveCounters(std::uint8_t* at, const IoCounters& io) {
    le::put32(at, sc::kReadRequests, low(io.readCommands));
    le::put32(at, sc::kWriteRequests, low(io.writeCommands));
    le::put32(at, sc::kReadBlocks, low(io.sectorsRead));
    le::put32(at, sc::kWriteBlocks, low(io.sectorsWritten));
}

// Extends the drive counters with three words, so at must have room for both groups.
void putDeviceCounters(std::uint8_t* at, const PhysicalDevice& d) {
    putDriveCounters(at, d.io);
    le::put32(at, sc::kBlockSize, d.sectorSize);
    le::put32(at, sc::kRetries, d.errors.retries);
    le::put32(at, sc::kReassigns, d.errors.mediaErrors);
}

}  // namespace rqdxemu::statisticsanswers
