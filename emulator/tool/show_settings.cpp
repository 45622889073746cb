/*
 * Prints the settings part of a controller's summary: the switches on one line, selected bytes of
 * the stored and the running configuration block, each set of cache tuning values, and a closing
 * line with the active set, the log word and the number of service messages. Both blocks go
 * through printBlock, so their lines can be compared byte by byte.
 */
#include "tool/show_settings.h"

#include <cinttypes>
#include <string>

#include "records/config_block.h"

namespace rqdxemu {

namespace {

const char* onOff(bool on) { return on ? "on" : "off"; }

// The byte ranges of a block the settings dialogs change: the BIOS values
// and channel bytes, the termination settable flags, the memory test and
// the BIOS flag list, the extended settings list.
struct ByteRange {
    std::size_t first;
    std::size_t last;
};
// Both ends are included: {12, 21} prints ten bytes, and the four ranges together 23. printBlock
// indexes without a check of its own, so a block must hold at least 367 bytes.
constexpr ByteRange kSettingsRanges[] = {{12, 21}, {36, 41}, {100, 103}, {364, 366}};

void printBlock(std::FILE* out, const char* which, const Controller& c, const Bytes& kept) {
    // Shows the block as configblock::answer builds it from the controller and the kept bytes.
    const Bytes block = configblock::answer(c, kept);
    std::fprintf(out, "    block %s:", which);
    for (const ByteRange& r : kSettingsRanges) {
        std::fprintf(out, " [%zu-%zu]", r.first, r.last);
        for (std::size_t i = r.first; i <= r.last; ++i) std::fprintf(out, " %02x", block.bytes[i]);
    }
    std::fprintf(out, "\n");
}

// Names and values are matched by position alone. A new value has to be added at the same place in
// the format and in the argument list, with a conversion that fits its type.
void printCacheSet(std::FILE* out, std::size_t number, const CacheTuning& t) {
    std::fprintf(out,
                 "    cache set %zu: DO_EVENT_HIT=%d READ_AHEAD=%d ADD_FLUSH_PROCS=%d USE_XOR_ENGINE=%d NUM_SETS=%" PRIu32
                 " BLOCK_SIZE=%" PRIu32 " PARITY_FRACTION=%" PRIu32 " MAX_RD_AHD_PROCS=%" PRIu32
                 " MIN_RD_AHD_DEPTH=%" PRIu32 " MAX_RD_AHD_DEPTH=%" PRIu32 " RD_AHD_FTR=%" PRIu32
                 " MAX_NUM_BLOCKS=%" PRIu32 " FLUSH_START_RATE=%" PRIu32 " MAX_TIME_F_STOPPED=%" PRIu32
                 " MAX_AGE_DIRTY_BUF=%" PRIu32 " MIN_PERCENT_DIRTY=%" PRIu32 " FSTRAT1_THRESHOLD=%" PRIu32
                 " FSTRAT2_TX_LENGTH=%" PRIu32 " FSTRAT2_DCNT=%" PRIu32 "\n",
                 number, t.eventHit, t.readAhead, t.addFlushProcs, t.useXorEngine, t.numSets, t.blockSize,
                 t.parityFraction, t.maxReadAheadProcs, t.minReadAheadDepth, t.maxReadAheadDepth, t.readAheadFactor,
                 t.maxBlocks, t.flushStartRate, t.maxTimeStopped, t.maxAgeDirty, t.minPercentDirty,
                 t.strategy1Threshold, t.strategy2Length, t.strategy2Count);
}

}  // namespace

// The Non-Build mode is printed even if the controller lacks the capability; "(not offered)" then
// follows its state.
void printSettings(std::FILE* out, const Controller& c) {
    std::fprintf(out, "    settings: alarm %s, cache %s, delayed write %s, Non-Build mode %s%s, board id 0x%" PRIX32 "\n",
                 onOff(c.audibleAlarm), onOff(c.cache.cacheOn != 0), onOff(c.cache.delayedWrite != 0),
                 onOff(c.nonBuild), c.capabilities.nonBuildMode ? "" : " (not offered)", c.hardware.boardCode);
    printBlock(out, "1 (stored)", c, c.config1);
    printBlock(out, "2 (running)", c, c.config2);
    // Sets are numbered from zero, in the order in which the controller holds them.
    for (std::size_t i = 0; i < c.advancedCache.sets.size(); ++i) printCacheSet(out, i, c.advancedCache.sets[i]);
    std::fprintf(out, "    active cache set %u; log word %" PRIu32 ", %zu service message(s)\n", c.advancedCache.active,
                 c.logWord, c.serviceMessages.size());
}

}  // namespace rqdxemu
