/*
 * Edits a controller's cache tuning set as plain integers. One table drives both directions: the
 * record read from the controller is unpacked into an array of ints, changed in the dialog loop,
 * and packed back into the same record before it is written as set 1 and activated. Record bytes
 * that no table row covers therefore go back as they were read. Edits reach the controller only
 * after the operator confirms on leaving, but loading the defaults changes the controller at once.
 */
#include "ctr_cache.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <rqdx/le_bytes.h>
#include <rqdx/records/cache_tuning.h>
#include <vemorlib/controller.h>

#include "colors.h"
#include "error_display.h"
#include "messages.h"
#include "my_menu.h"
#include "prog_title.h"

namespace {

namespace ct = rqdx::cachetuning;

// Entries 0 to 3 are on/off flags chosen from a list, and the entries from 4 up are typed numbers.
// The table has to keep its flags first for this split to hold.
constexpr int kFlagValues = 4;
constexpr std::uint64_t kMillionths = 1000000;

// One parameter of the dialog: where it stands in the set, how wide it is,
// by what the dialog divides it, and the range its prompt shows.
struct CacheParameter {
    const char* name;
    std::size_t offset;
    // 1 selects a single byte; any other width is read and written as 32 bits.
    std::size_t width;
    // Divisor when reading, factor when writing. With kMillionths a stored 1500000 shows as 1, and
    // saving writes 1000000, because the fraction is dropped.
    std::uint64_t scale;
    const char* range;
};

// In the order of the dialog's entries; MIN_PERCENT_DIRTY stands last in
// the set but before the flush strategies here.
constexpr CacheParameter kParameters[kAdvCacheValues] = {
    {"DO_EVENT_HIT", ct::kEventHit, 1, 1, ""},
    {"READ_AHEAD", ct::kReadAhead, 1, 1, ""},
    {"ADD_FLUSH_PROCS", ct::kAddFlushProcs, 1, 1, ""},
    {"USE_XOR_ENGINE", ct::kUseXorEngine, 1, 1, ""},
    {"NUM_SETS", ct::kNumSets, 4, 1, "(2,4,8,16): "},
    {"BLOCK_SIZE", ct::kBlockSize, 4, 1, "(2,4,8,16,32): "},
    {"PARITY_FRACTION", ct::kParityFraction, 4, 1, "(2,3,..,102): "},
    {"MAX_RD_AHD_PROCS", ct::kMaxReadAheadProcs, 4, 1, "(1,2,..,20): "},
    {"MIN_RD_AHD_DEPTH", ct::kMinReadAheadDepth, 4, 1, "(32,64,..,512): "},
    {"MAX_RD_AHD_DEPTH", ct::kMaxReadAheadDepth, 4, 1, "(32,64,..,8192): "},
    {"RD_AHD_FTR", ct::kReadAheadFactor, 4, 1, "(1,2,..,20): "},
    {"MAX_NUM_BLOCKS", ct::kMaxBlocks, 4, 1, "(1,2,..,128): "},
    {"FLUSH_START_RATE", ct::kFlushStartRate, 4, 1, "(1,2,..,20): "},
    {"MAX_TIME_F_STOPPED", ct::kMaxTimeStopped, 4, kMillionths, "(1,2,..,20): "},
    {"MAX_AGE_DIRTY_BUF", ct::kMaxAgeDirty, 4, kMillionths, "(1,2,..,1200): "},
    {"MIN_PERCENT_DIRTY", ct::kMinPercentDirty, 4, 1, "(0,1,..,100): "},
    {"FSTRAT1_THRESHOLD", ct::kStrategy1Threshold, 4, 1, "(1,2,..,20): "},
    {"FSTRAT2_TX_LENGTH", ct::kStrategy2Length, 4, 1, "(1,2,..,20): "},
    {"FSTRAT2_DCNT", ct::kStrategy2Count, 4, 1, "(1,2,3,..,32): "},
};

// More than the 10 digits of INT_MAX need; the text buffer adds one byte for the terminator.
constexpr std::size_t kEditLength = 20;
// The parameter's own input record; the dialog supplies its prompt.
InputDef MenuAdvCacheValue = {1, 11, kSetMenu, nullptr, static_cast<int>(kEditLength)};

// Set 1 reset to the controller's defaults, made the active set and read
// back into the record; false with the error shown.
bool LoadDefaults(CController* c, std::uint8_t* record) {
    // The chain stops at the first failure, so a false result can leave set 1 already reset
    // although it was not activated or read back.
    MBoxBusyOn(MyGetMessage("M2000"), 0);
    const bool loaded = c->LoadDefaultCacheConfig(1) && c->ActivateCacheConfig(1) && c->ReadCacheConfig(1, record);
    MBoxBusyOff();
    if (!loaded) Error(c->GetError());
    return loaded;
}

// Refusing the question leaves both the record and the controller as they are. Set 1 is activated
// only if the write succeeded.
void SaveValues(CController* c, const int* values, std::uint8_t* record) {
    if (!MBoxYesNo(MyGetMessage("M3001"), 0)) return;
    int2ccnf(values, record);
    MBoxBusyOn(MyGetMessage("M2000"), 0);
    const bool saved = c->WriteCacheConfig(1, record) && c->ActivateCacheConfig(1);
    MBoxBusyOff();
    if (!saved) Error(c->GetError());
}

}  // namespace

// Expects a complete record of ct::kSize bytes, since the table's offsets are used without a
// check. A scaled field yields at most 4294, from 0xFFFFFFFF / 1000000.
void ccnf2int(const std::uint8_t* record, int values[kAdvCacheValues]) {
    for (int i = 0; i < kAdvCacheValues; ++i) {
        const CacheParameter& p = kParameters[i];
        const std::uint32_t stored = p.width == 1 ? le::get8(record, p.offset) : le::get32(record, p.offset);
        values[i] = static_cast<int>(stored / p.scale);
    }
}

void int2ccnf(const int values[kAdvCacheValues], std::uint8_t* record) {
    for (int i = 0; i < kAdvCacheValues; ++i) {
        const CacheParameter& p = kParameters[i];
        if (p.width == 1) {
            // Keeps the low byte only: 1 stays 1, while 256 would be stored as 0.
            le::put8(record, p.offset, static_cast<std::uint8_t>(values[i]));
        } else if (p.scale == 1) {
            le::put32(record, p.offset, static_cast<std::uint32_t>(values[i]));
        } else {
            // Whole units of a dialog value may not fit the field in millionths.
            const std::uint64_t units = static_cast<std::uint64_t>(std::max(values[i], 0));
            // The product is formed in 64 bits so that it cannot wrap before the limit applies. A
            // value of 5000 gives 5000000000, is stored as 0xFFFFFFFF and reads back as 4294; a
            // negative value is stored as 0.
            le::put32(record, p.offset, static_cast<std::uint32_t>(std::min<std::uint64_t>(units * p.scale, 0xFFFFFFFFu)));
        }
    }
}

// Negative values become 0 before the unsigned conversion, which would otherwise turn -1 into
// 4294967295.
char* myitoa(int value, char* buf) { return MyLtoa(value < 0 ? 0u : static_cast<unsigned>(value), buf); }

int myatoi(const char* text) {
    if (text == nullptr) return 0;
    while (*text == ' ') ++text;
    long long value = 0;
    const char* digits = text;
    // Limiting after each digit keeps the sum far from overflow however long the text is:
    // "99999999999" gives 2147483647.
    for (; *text >= '0' && *text <= '9'; ++text) value = std::min<long long>(value * 10 + (*text - '0'), INT_MAX);
    // "12a", "-5" and an empty text all give 0, so a caller cannot tell them from an entered "0".
    if (text == digits || *text != '\0') return 0;
    return static_cast<int>(value);
}

int AdvCacheNewValue(int index, int current, int* value) {
    if (value == nullptr) return 0;
    // An index outside 4 to 18 still opens the input field, but without a range or a parameter
    // name, and the table is not touched.
    const bool known = index >= kFlagValues && index < kAdvCacheValues;
    char prompt[64];
    FormatBuffer(prompt, "New value %s", known ? kParameters[index].range : "");
    CWinput input(&MenuAdvCacheValue);
    if (!input.IsValid() || !input.SetUp(prompt, known ? kParameters[index].name : "", 0)) return 0;
    char text[kEditLength + 1];
    myitoa(current, text);
    // On Escape or a failed input *value is left unchanged, so the caller must look at the result
    // first.
    if (!input.Do(text) || input.GetLastKey() == kKeyEscape) return 0;
    // The range is only shown: the controller limits the value when the set is written.
    const long entered = std::strtol(text, nullptr, 10);
    *value = static_cast<int>(std::clamp<long>(entered, 0, INT_MAX));
    return 1;
}

void AdvCacheConfig(CController* c) {
    if (c == nullptr) return;
    std::uint8_t record[ct::kSize] = {};
    // The dialog starts from set 0, whereas the defaults and the saved values go through set 1.
    if (!c->ReadCacheConfig(0, record)) return Error(c->GetError());
    int values[kAdvCacheValues];
    ccnf2int(record, values);
    bool changed = false;
    int last = 0;
    static const int kKeys[] = {kF2, kF4, -1};
    CTagMenu menu(&MenuAdvCache, 0);
    for (;;) {
        // The entries are filled again on each pass, so a changed value or freshly loaded defaults
        // appear when the menu is set up next.
        for (int i = 0; i < kAdvCacheValues; ++i) {
            if (i < kFlagValues)
                menu.SetMenuEntry(i, MenuOnOff.entries[values[i] != 0 ? 1 : 0].text);
            else
                menu.SetMenuEntry(i, values[i]);
        }
        if (!menu.IsValid() || !menu.SetUp(nullptr, MyGetMessage("M1025"))) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return;
        }
        const int result = menu.Select(last, kKeys);
        if (result == kF2 || result == kF4) {
            // A failure has already been shown by the helper; the dialog ends here without
            // offering to save.
            if (!LoadDefaults(c, record)) return;
            ccnf2int(record, values);
            // The defaults are already active, yet leaving still asks to save, because further
            // edits may follow.
            changed = true;
            continue;
        }
        if (result < 0 || result >= kAdvCacheValues) break;
        last = result;
        if (result < kFlagValues) {
            // Reduced to 0 or 1 because it serves as the position in the two-entry list.
            int flag = values[result] != 0 ? 1 : 0;
            if (SelectEntry(&MenuOnOff, &flag)) {
                values[result] = flag;
                changed = true;
            }
        } else if (int entered = 0; AdvCacheNewValue(result, values[result], &entered)) {
            values[result] = entered;
            changed = true;
        }
    }
    if (changed) SaveValues(c, values, record);
}
