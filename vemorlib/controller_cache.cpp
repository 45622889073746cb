// Cache mode, Non-Build mode and the advanced cache parameter sets. Each
// change is followed by a refresh, so the object shows what the controller
// now runs with.
#include <vemorlib/controller.h>

#include <krxlib/krxcache.h>
#include <krxlib/krxcontroller.h>
#include <krxlib/krxrequest.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/cache_info.h>
#include <rqdx/records/cache_tuning.h>
#include <rqdx/records/controller_settings.h>
#include <rqdx/records/mode_record.h>

#include <cstring>

namespace {

namespace ct = rqdx::cachetuning;
namespace ci = rqdx::cacheinfo;
namespace lim = rqdx::settings::cachelimit;
namespace mr = rqdx::moderecord;

// Replaces the lower half of a parameter word and keeps the upper half as it was: 0x00030001 with
// low 0 gives 0x00030000. The cast drops everything above bit 15 of low, so -1 becomes 0xFFFF and
// cannot spill into the upper half.
std::uint32_t WithLow16(std::uint32_t word, int low) {
    return (word & 0xFFFF0000u) | static_cast<std::uint16_t>(low);
}

}  // namespace

// Edits a copy of the parameters held in info_, so fields this call does not change go back as
// last read. A refused request returns before Refresh, and info_ itself is never patched here.
bool CController::SetCacheMode(int cache, int delayedWrite) {
    std::uint8_t params[krxCacheParamsSize];
    std::memcpy(params, info_.data() + ControllerInfoArea::kCacheInfo, sizeof params);
    le::put32(params, ci::kCacheSwitch, WithLow16(le::get32(params, ci::kCacheSwitch), cache));
    le::put32(params, ci::kDelayedWrite, WithLow16(le::get32(params, ci::kDelayedWrite), delayedWrite));
    if (!Keep(krxSetCacheParams(Address(), krxObjectController, params))) return false;
    return Refresh();
}

bool CController::SetNonBuildMode(bool on) {
    std::uint8_t record[mr::kSize] = {};
    le::put32(record, mr::kSelector, mr::kSelectorValue);
    // The same record serves both directions: the write byte stays 1, and switching the mode off
    // means sending a flags byte of 0.
    le::put8(record, mr::kWrite, 1);
    le::put8(record, mr::kFlags, on ? mr::kNonBuild : 0);
    if (!Keep(krxCmd_0x6E(Address(), record, sizeof record))) return false;
    return Refresh();
}

// RAID firmware names its parameter sets with an offset.
static std::uint8_t SetSelector(const CController& c, int set) {
    const std::uint8_t offset = c.GetSummary().typeCode != 0 ? ct::kSetOffset : 0;
    return static_cast<std::uint8_t>(set + offset);
}

// The selector byte of the caller's record is overwritten before the request; the other bytes go
// in as the caller left them.
bool CController::ReadCacheConfig(int set, std::uint8_t* record) {
    if (!record) return Fail(vemorErrInvalidParameter);
    record[ct::kSelector] = SetSelector(*this, set);
    return Keep(krxGetAdvCacheConfig(Address(), record));
}

// The record is in-out: the parity fraction, both cache mode bytes and the selector may differ
// from the caller's values afterwards.
bool CController::WriteCacheConfig(int set, std::uint8_t* record) {
    if (!record) return Fail(vemorErrInvalidParameter);
    std::uint8_t limits[lim::kSize] = {};
    // The limit request takes the wanted values as input, and the third word is read back as the
    // highest parity fraction allowed with them.
    le::put32(limits, lim::kFirst, le::get32(record, ct::kNumSets));
    le::put32(limits, lim::kSecond, le::get32(record, ct::kBlockSize));
    le::put32(limits, lim::kThird, le::get32(record, ct::kParityFraction));
    if (!Keep(krxGetAdvCacheLimit(Address(), limits))) return false;
    const std::uint32_t maximum = le::get32(limits, lim::kThird);
    // With a maximum of 4, a requested 8 is sent as 4, while 3 stays 3.
    if (le::get32(record, ct::kParityFraction) > maximum) le::put32(record, ct::kParityFraction, maximum);
    const std::uint8_t* cache = info_.data() + ControllerInfoArea::kCacheInfo;
    record[lim::kCacheSwitch] = cache[ci::kCacheSwitch];
    record[lim::kDelayedWrite] = cache[ci::kDelayedWrite];
    record[ct::kSelector] = SetSelector(*this, set);
    return Keep(krxSetAdvCacheConfig(Address(), record));
}

// The set is read first so that the write returns its own values instead of zeros. The selector
// can be replaced only after that read, which needs it to name the set.
bool CController::ActivateCacheConfig(int set) {
    std::uint8_t record[ct::kSize] = {};
    if (!ReadCacheConfig(set, record)) return false;
    // Byte 4 with the offset alone names the active set; byte 0 the one to make active.
    record[ct::kSelector] = SetSelector(*this, 0);
    // Where typeCode is 0 the offset is 0 too, so activating set 2 sends selector 0 and set number
    // 2.
    record[ct::kSetNumber] = SetSelector(*this, set);
    if (!Keep(krxSetAdvCacheConfig(Address(), record))) return false;
    return Refresh();
}

// Only the selector is filled in; the rest of the record goes out as zeros.
bool CController::LoadDefaultCacheConfig(int set) {
    std::uint8_t record[ct::kSize] = {};
    record[ct::kSelector] = SetSelector(*this, set);
    if (!Keep(krxSetAdvCacheDefaults(Address(), record))) return false;
    return Refresh();
}
