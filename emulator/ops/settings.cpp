// Settings the controller keeps and reports: the audible alarm (0x16,
// 0x17), the stored and running configuration blocks (0x29, 0x2A), the
// flash areas (0x4E), the mode record (0x6E), the advanced cache parameter
// sets (0x31) and the position of its log (0x2000002F).
#include <rqdx/le_bytes.h>
#include <rqdx/records/flash_area.h>
#include <rqdx/records/mode_record.h>

#include "ops/ops.h"
#include "records/cache_tuning.h"
#include "records/config_block.h"
#include "records/controller_summary.h"

namespace rqdxemu {

namespace {

namespace fa = rqdx::flasharea;
namespace mr = rqdx::moderecord;
namespace ct = rqdx::cachetuning;

constexpr std::uint32_t kObjectLog = 0x2FFFF;
constexpr std::uint32_t kKb = 1024;

// The byte sent back is 0 or 1, because setAlarm reduces whatever it gets to a truth value.
void getAlarm(CommandContext& ctx) {
    const std::uint8_t on = ctx.controller().audibleAlarm;
    ctx.answer(std::span<const std::uint8_t>(&on, 1));
}

void setAlarm(CommandContext& ctx) {
    // The size check has to come before the first byte is read; an empty request leaves the alarm
    // as it is.
    if (ctx.data().empty()) return ctx.setStatus(kStatusInvalidRequest);
    ctx.controller().audibleAlarm = ctx.data()[0] != 0;
    ctx.markDirty();
}

// Common to 0x29 and 0x2A. The reply is built by configblock::answer from the controller and the
// chosen block. 0x2B writes config2 and 0x2C copies it to config1, so the two commands can differ
// between a write and the store that follows.
void answerBlock(CommandContext& ctx, const Bytes& stored) {
    if (ctx.data().size() < rqdx::configblock::kSize) return ctx.setStatus(kStatusInvalidRequest);
    ctx.answer(configblock::answer(ctx.controller(), stored).bytes);
}

void getStoredConfig(CommandContext& ctx) { answerBlock(ctx, ctx.controller().config1); }
void getRunningConfig(CommandContext& ctx) { answerBlock(ctx, ctx.controller().config2); }

// Area 1 is the firmware area in the base flash; area 2 lies in the
// extension flash, which not every board has.
void getFlashArea(CommandContext& ctx) {
    const auto data = ctx.data();
    if (data.size() < fa::kSize) return ctx.setStatus(kStatusInvalidRequest);
    const Flash& flash = ctx.controller().flash;
    // Zeroed first, so a field the selected area does not fill goes out as 0, such as
    // kSeparateBios for the second area.
    std::uint8_t record[fa::kSize] = {};
    const std::uint8_t selector = data[fa::kSelector];
    le::put8(record, fa::kSelector, selector);
    if (selector == fa::kFirmwareArea) {
        // The model keeps flash sizes in KB and the record wants bytes: 1024 KB becomes 1048576.
        le::put32(record, fa::kBytes, flash.baseKb * kKb);
        le::put32(record, fa::kBase, flash.firmwareBase);
        le::put32(record, fa::kSeparateBios, flash.separateBios);
    } else if (selector == fa::kSecondArea) {
        // A known selector whose flash is absent gets "no such object", while an unknown selector
        // gets "invalid request".
        if (flash.extensionKb == 0) return ctx.setStatus(kStatusNoSuchObject);
        le::put32(record, fa::kBytes, flash.extensionKb * kKb);
        le::put32(record, fa::kBase, flash.secondBase);
    } else {
        return ctx.setStatus(kStatusInvalidRequest);
    }
    ctx.answer(record);
}

// Serves reading and writing: a non-zero kWrite byte changes the mode first, and both cases then
// fall through to the same answer, which shows the state after the change.
void modeRecord(CommandContext& ctx) {
    const auto data = ctx.data();
    if (data.size() < mr::kSize || le::get32(data.data(), mr::kSelector) != mr::kSelectorValue)
        return ctx.setStatus(kStatusInvalidRequest);
    Controller& c = ctx.controller();
    if (data[mr::kWrite] != 0) {
        // Without the capability a write is refused before anything changes, yet a plain read
        // still succeeds and reports a mode word of 0.
        if (!c.capabilities.nonBuildMode) return ctx.setStatus(kStatusInvalidRequest);
        c.nonBuild = (data[mr::kFlags] & mr::kNonBuild) != 0;
        ctx.markDirty();
    }
    std::uint8_t record[mr::kSize] = {};
    le::put32(record, mr::kSelector, mr::kSelectorValue);
    le::put32(record, mr::kModeWord, c.capabilities.nonBuildMode ? 1 : 0);
    le::put8(record, mr::kFlags, c.capabilities.nonBuildMode && c.nonBuild ? mr::kNonBuild : 0);
    ctx.answer(record);
}

// RAID firmware names its sets with an offset.
std::uint8_t setOffset(const Controller& c) { return summary::typeCode(c) != 0 ? ct::kSetOffset : 0; }

void getCacheTuning(CommandContext& ctx) {
    const auto data = ctx.data();
    if (data.size() < ct::kSize) return ctx.setStatus(kStatusInvalidRequest);
    const Controller& c = ctx.controller();
    const std::uint8_t selector = data[ct::kSelector];
    const std::uint8_t offset = setOffset(c);
    // Tested before the subtraction, since a negative result would turn into a huge index and be
    // reported as a missing set instead of an invalid request.
    if (selector < offset) return ctx.setStatus(kStatusInvalidRequest);
    const std::size_t set = selector - offset;
    if (set >= c.advancedCache.sets.size()) return ctx.setStatus(kStatusNoSuchObject);
    // The active set is reported in the host's numbering, with the same offset added that was
    // taken off the selector.
    ctx.answer(cachetuning::encode(c.advancedCache.sets[set], selector,
                                   static_cast<std::uint8_t>(c.advancedCache.active + offset)));
}

// Writes the log word straight into the request buffer, so the buffer must hold four bytes. This
// is the value that acknowledgeLog and stageInFlash compare with what the host sends.
void getLogWord(CommandContext& ctx) {
    if (ctx.command().object != kObjectLog || ctx.data().size() < 4) return ctx.setStatus(kStatusInvalidRequest);
    le::put32(ctx.data().data(), 0, ctx.controller().logWord);
}

constexpr OpEntry kSettingsOps[] = {
    {0x16, "audible alarm", getAlarm},
    {0x17, "set audible alarm", setAlarm},
    {0x29, "stored configuration block", getStoredConfig},
    {0x2A, "running configuration block", getRunningConfig},
    {0x31, "advanced cache parameters", getCacheTuning},
    {0x4E, "flash area", getFlashArea},
    {0x6E, "mode record", modeRecord},
    {0x2000002F, "log position", getLogWord},
};

}  // namespace

std::span<const OpEntry> settingsOps() { return kSettingsOps; }

}  // namespace rqdxemu
