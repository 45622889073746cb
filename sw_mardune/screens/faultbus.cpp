// The intelligent fault bus (its settings, the channels' states and the LED
// tests), the cluster channels and the removal of the stored enclosure
// configurations, all from the controller configuration menu.
#include "faultbus.h"

#include <cstring>

#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_info.h>
#include <rqdx/records/controller_record.h>
#include <rqdx/records/controller_settings.h>
#include <vemorlib/controller.h>
#include <vemorlib/host_drive.h>

#include "error_display.h"
#include "messages.h"
#include "my_menu.h"

namespace {

namespace blk = rqdx::settings::block;
namespace fb = rqdx::settings::faultbus;
namespace cr = rqdx::controllerrecord;

// Tags 0 to 2 of the settings menu are the three switches, and channel ch has tag 3 + ch, so
// channel 2 is tag 5.
constexpr int kFirstChannelTag = 3;
// The first rows of the state list hold fixed legend text; channel ch is on row 6 + ch.
constexpr int kLegendLines = 6;
// Cuts the swap counter to its last five digits: 123456 is shown as 23456.
constexpr long kCounterModulo = 100000;
// A channel's 16 codes are shown as two pages of eight.
constexpr int kIdsPerPage = 8;
// Sizes the flag array of ClusterChannels and bounds the menu tags it hides, so the two stay in
// step.
constexpr int kMaxClusterChannels = 6;

void ShowMenuError() { MBoxAnyKey(MyGetMessage("M4000"), 0, 1); }

// Clamps the reported count to 0..blk::kChannels. The arrays of this file are sized by
// blk::kChannels and indexed in loops up to this count, so the clamp keeps those loops inside
// them.
int ChannelCount(const CController& c) {
    int n = c.GetSummary().channelCount;
    if (n > static_cast<int>(blk::kChannels)) n = static_cast<int>(blk::kChannels);
    return n < 0 ? 0 : n;
}

// Doubles as the range check: a channel outside 0..kFaultBusChannels - 1 gives false before the
// record is touched, and FaultBusChannelValue and FaultBusStateOf rely on that.
bool HasFaultBus(const CController& c, int channel) {
    const std::uint8_t* record = c.GetInfoArea() + ControllerInfoArea::kControllerRecord;
    return channel >= 0 && channel < static_cast<int>(cr::kFaultBusChannels) &&
           record[cr::kFaultBusPresent + static_cast<std::size_t>(channel)] != 0;
}

// Does not check the channel; callers test it with HasFaultBus or bound it by blk::kChannels
// first.
std::uint8_t EnableByte(const std::uint8_t* block, int channel) {
    return block[blk::kFaultBusEnable + static_cast<std::size_t>(channel)];
}

// The order of the texts follows the enum FaultBusChannelValue, so a new enum value needs a text
// here and a wider range check. A value outside 0..3 reads as "Disabled".
const char* FaultBusValueText(int value) {
    static const char* const kTexts[] = {"Disabled", "Enabled", "Not available", "Not installed"};
    return value >= 0 && value <= 3 ? kTexts[value] : kTexts[0];
}

// The three switches hold 0 or 1, while channels holds FaultBusChannelValue values and can
// therefore also be 2 or 3.
struct FaultBusSettings {
    int autoHotPlug = 0;
    int shelfMonitoring = 0;
    int shelfAlarm = 0;
    int channels[blk::kChannels] = {};
};

// Takes a working copy that FaultBusConfig edits. Channels beyond ChannelCount keep 0.
FaultBusSettings ReadFaultBusSettings(const CController& c) {
    const std::uint8_t* block = c.GetConfigBlock();
    FaultBusSettings s;
    // The switch numbers do not follow the menu order: hot plug is switch 2, shelf monitoring 0,
    // shelf alarm 1. BuildFaultBusRecord uses the same pairing, so change both together.
    s.autoHotPlug = block[blk::kFaultBusSwitch2] != 0;
    s.shelfMonitoring = block[blk::kFaultBusSwitch0] != 0;
    s.shelfAlarm = block[blk::kFaultBusSwitch1] != 0;
    for (int ch = 0; ch < ChannelCount(c); ++ch) s.channels[ch] = FaultBusChannelValue(c, ch);
    return s;
}

void FillFaultBusMenu(CTagMenu& menu, const CController& c, const FaultBusSettings& s) {
    menu.SetMenuEntryByTag(0, ValueText(MenuEnDis, s.autoHotPlug));
    menu.SetMenuEntryByTag(1, ValueText(MenuOnOff, s.shelfMonitoring));
    menu.SetMenuEntryByTag(2, ValueText(MenuOnOff, s.shelfAlarm));
    for (int ch = 0; ch < ChannelCount(c); ++ch)
        menu.SetMenuEntryByTag(kFirstChannelTag + ch, c.GetChannel(ch).name, FaultBusValueText(s.channels[ch]));
}

void FillStateLines(CHRollMenu& list, const CController& c, const FaultBusChannelState* states, int page) {
    for (int ch = 0; ch < ChannelCount(c); ++ch) {
        const FaultBusChannelState& s = states[ch];
        // Page 0 starts at codes[0], page 1 at codes[8]; a page above 1 would read past the 16
        // codes.
        const int* codes = s.codes + kIdsPerPage * page;
        list.SetMenuEntry(kLegendLines + ch, c.GetChannel(ch).name, s.state, s.counter, s.shelf, codes[0], codes[1],
                          codes[2], codes[3], codes[4], codes[5], codes[6], codes[7]);
    }
}

// Reads every channel's states; false after a refused read (shown).
bool ReadChannelStates(CController& c, FaultBusChannelState* states) {
    for (int ch = 0; ch < ChannelCount(c); ++ch) {
        // A channel without a fault bus is not asked; the null answer makes its line "Not
        // installed".
        if (!HasFaultBus(c, ch)) {
            states[ch] = FaultBusStateOf(c, ch, nullptr);
            continue;
        }
        // One buffer carries both request and answer: byte 0 names the channel, and after the call
        // FaultBusStateOf reads the states from it. It is declared inside the loop so that each
        // channel starts from zeros.
        std::uint8_t record[fb::kStatesSize] = {};
        record[0] = static_cast<std::uint8_t>(ch);
        if (!c.GetFaultBusStates(record)) {
            Error(c.GetError());
            return false;
        }
        states[ch] = FaultBusStateOf(c, ch, record);
    }
    return true;
}

}  // namespace

// ---- the rules, apart from the screens ---------------------------------------

int FaultBusChannelValue(const CController& c, int channel) {
    // Tested first, because comparing the enable bytes has a meaning just for a channel that
    // exists.
    if (!HasFaultBus(c, channel)) return kFbNotInstalled;
    const std::uint8_t current = EnableByte(c.GetConfigBlock(), channel);
    // Compares the raw bytes, not their truth: 1 and 2 count as different though both are nonzero.
    // With 1 here and 0 in the second block the channel is "Not available", not "Enabled".
    if (current != EnableByte(c.GetConfigBlock2(), channel)) return kFbNotAvailable;
    return current != 0 ? kFbEnabled : kFbDisabled;
}

// The record must have room for fb::kConfigSize bytes, and values at least as many entries as
// channels says.
void BuildFaultBusRecord(const CController& c, int autoHotPlug, int shelfMonitoring, int shelfAlarm,
                         const int* values, int channels, std::uint8_t* record) {
    // Words of channels that the loop below does not reach go out as 0.
    std::memset(record, 0, fb::kConfigSize);
    le::put32(record, fb::kConfigSwitch2, static_cast<std::uint32_t>(autoHotPlug));
    le::put32(record, fb::kConfigSwitch0, static_cast<std::uint32_t>(shelfMonitoring));
    le::put32(record, fb::kConfigSwitch1, static_cast<std::uint32_t>(shelfAlarm));
    for (int ch = 0; ch < channels && ch < static_cast<int>(blk::kChannels); ++ch) {
        const int v = values[ch];
        // Values 2 and 3 are display states and must not reach the controller as enable words. A
        // channel shown as "Not available" whose current enable byte is 1 sends 1, so saving
        // another setting leaves it alone.
        const std::uint32_t word = v == kFbDisabled || v == kFbEnabled ? static_cast<std::uint32_t>(v)
                                                                       : EnableByte(c.GetConfigBlock(), ch);
        // Each channel takes a 32-bit little-endian word, so channel 3 lies 12 bytes after
        // kConfigEnable.
        le::put32(record, fb::kConfigEnable + 4 * static_cast<std::size_t>(ch), word);
    }
}

// Starts from the line of a missing channel and overwrites it step by step; the order matters, as
// a later step can replace the state text of an earlier one.
FaultBusChannelState FaultBusStateOf(const CController& c, int channel, const std::uint8_t* answer) {
    FaultBusChannelState s{"Not installed", 0, "NA", {}};
    if (answer == nullptr || !HasFaultBus(c, channel)) return s;
    const bool active = answer[fb::kHeadActive] != 0;
    s.state = active ? "Enabled" : "Disabled";
    // An inactive channel keeps counter and codes at 0, whatever the answer holds there.
    if (active) {
        s.counter = static_cast<long>(le::get32(answer, fb::kHeadSwapCounter) % kCounterModulo);
        for (std::size_t slot = 0; slot < fb::kSlots; ++slot)
            s.codes[slot] = static_cast<int>(le::get32(answer, fb::kStates + 4 * slot));
    }
    // Overrides "Enabled" or "Disabled" but leaves the counter and the codes as read.
    if (EnableByte(c.GetConfigBlock(), channel) != EnableByte(c.GetConfigBlock2(), channel)) s.state = "Not available";
    // The shelf is judged just while shelf monitoring (switch 0) is on in the second configuration
    // block; otherwise it stays "NA", also for an active channel.
    if (c.GetConfigBlock2()[blk::kFaultBusSwitch0] != 0) s.shelf = answer[fb::kHeadShelf] == 0 ? "OK" : "Not OK";
    return s;
}

// ---- the screens ----------------------------------------------------------------

void DECFaultBus(CController* controller) {
    if (controller == nullptr) return;
    CController& c = *controller;
    const std::uint8_t* info = c.GetInfoArea() + ControllerInfoArea::kControllerInfo;
    // Without the fault-bus mark in the controller information the menu is not offered at all.
    if (info[rqdx::controllerinfo::kFaultBus] == 0) {
        MBoxAnyKey(MyGetMessage("M5016"), 0, 1);
        return;
    }
    MBoxAnyKey(MyGetMessage("M5015"), 0, 1);
    CTagMenu menu(&MenuFaultbus, 0);
    if (!menu.IsValid() || !menu.SetUp()) return ShowMenuError();
    int last = 0;
    for (;;) {
        const int tag = menu.Select(last);
        if (tag == kModalEscape || tag == kModalNoWindow) return;
        // Remembered so that the bar is back on the same entry after the sub-screen returns.
        last = tag;
        if (tag == 0) FaultBusConfig(&c);
        if (tag == 1) FaultBusStates(&c);
        if (tag == 2) FaultBusLedTests(&c);
    }
}

// Edits a local copy; the controller sees nothing until the question at the end is answered with
// yes. The result tells that an entry was edited, so it is true also when the user then declines
// or the write is refused.
bool FaultBusConfig(CController* controller) {
    if (controller == nullptr) return false;
    CController& c = *controller;
    FaultBusSettings s = ReadFaultBusSettings(c);
    const int channels = ChannelCount(c);
    CTagMenu menu(&MenuFbConfig, 0);
    // With two channels, tags 3 and 4 stay and tags from 5 on are hidden.
    for (int tag = kFirstChannelTag + channels; tag < kFirstChannelTag + static_cast<int>(blk::kChannels); ++tag)
        menu.HideEntry(tag);
    // A channel that is "Not available" stays selectable: choosing a value replaces the 2 by 0 or
    // 1, and BuildFaultBusRecord then sends that choice instead of the current byte.
    for (int ch = 0; ch < channels; ++ch)
        if (s.channels[ch] == kFbNotInstalled) menu.DisableEntry(kFirstChannelTag + ch);
    bool changed = false;
    int last = 0;
    for (;;) {
        // Filled and set up again on each round, so that the value just chosen shows.
        FillFaultBusMenu(menu, c, s);
        if (!menu.IsValid() || !menu.SetUp()) {
            ShowMenuError();
            return false;
        }
        const int tag = menu.Select(last);
        if (tag == kModalEscape || tag == kModalNoWindow) break;
        last = tag;
        // Maps the tag to the field it edits, so that one piece of code below serves switches and
        // channels alike.
        int* value = tag == 0 ? &s.autoHotPlug
                     : tag == 1 ? &s.shelfMonitoring
                     : tag == 2 ? &s.shelfAlarm
                     : tag >= kFirstChannelTag && tag < kFirstChannelTag + channels ? &s.channels[tag - kFirstChannelTag]
                                                                                     : nullptr;
        if (value == nullptr) continue;
        // Values 2 and 3 have no entry in the choice list, so it opens on 0 for them.
        int chosen = *value == kFbEnabled ? 1 : 0;
        if (!SelectEntry(tag == 1 || tag == 2 ? &MenuOnOff : &MenuEnDis, &chosen)) continue;
        *value = chosen;
        changed = true;
    }
    if (changed && MBoxYesNo(MyGetMessage("M3001"), 0)) {
        std::uint8_t record[fb::kConfigSize];
        BuildFaultBusRecord(c, s.autoHotPlug, s.shelfMonitoring, s.shelfAlarm, s.channels, channels, record);
        if (!c.SetFaultBusConfig(record)) Error(c.GetError());
    }
    return changed;
}

void FaultBusStates(CController* controller) {
    if (controller == nullptr) return;
    CController& c = *controller;
    FaultBusChannelState states[blk::kChannels];
    if (!ReadChannelStates(c, states)) return;
    // A local copy, because the headline count is changed below and the shared definition must
    // keep its own.
    RollMenuDef def = MenuFbStates;
    def.headlineCount = 2;
    const int channels = ChannelCount(c);
    CHRollMenu list(&def, kLegendLines + channels, 0);
    int page = 0;
    char second[kEntryTextSize];
    // The second headline points into the buffer that fillHead rewrites, so fillHead has to run
    // before SetUp is given the headlines.
    const char* headlines[2] = {MenuFbStates.headline, second};
    auto fillHead = [&] {
        // Page 1 gives the column numbers 8 to 15, matching the codes that FillStateLines picks.
        const int b = kIdsPerPage * page;
        FormatBuffer(second, FbStatesSecondHeadline, b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7);
    };
    fillHead();
    for (int i = 0; i < kLegendLines; ++i) list.SetMenuEntryString(i, MenuFbStates.formats[i]);
    FillStateLines(list, c, states, page);
    if (!list.IsValid() || !list.SetUp(nullptr, nullptr, headlines)) return ShowMenuError();
    static const int kKeys[] = {kF2, kF4, kF10, -1};
    int line = 0;
    for (;;) {
        int key = 0;
        const int result = list.Select(line, kKeys, &key);
        if (result == kModalEscape || result == kModalNoWindow) return;
        line = result;
        // F10 reads the states anew; if a read is refused, the error has been shown and the screen
        // closes rather than mix old and new lines.
        if (key == kF10 && !ReadChannelStates(c, states)) return;
        // With two pages both keys do the same: 0 becomes 1 and 1 becomes 0.
        if (key == kF2 || key == kF4) page = 1 - page;
        fillHead();
        FillStateLines(list, c, states, page);
        list.Redraw();
    }
}

void FaultBusLedTests(CController* controller) {
    if (controller == nullptr) return;
    CController& c = *controller;
    CTagMenu menu(&MenuLedTest, 0);
    if (!menu.IsValid() || !menu.SetUp()) return ShowMenuError();
    int last = 0;
    for (;;) {
        const int tag = menu.Select(last);
        if (tag == kModalEscape || tag == kModalNoWindow) return;
        last = tag;
        // The tag itself is the argument of the test, so the tags in MenuLedTest must be values
        // that FaultBusLedTest takes. A refused test shows its error and the menu stays open.
        if (!c.FaultBusLedTest(tag)) Error(c.GetError());
    }
}

void ClusterChannels(CController* controller) {
    if (controller == nullptr) return;
    CController& c = *controller;
    const int channels = ChannelCount(c) < kMaxClusterChannels ? ChannelCount(c) : kMaxClusterChannels;
    const std::uint8_t mask = c.GetConfigBlock()[blk::kClusterMask];
    int enabled[kMaxClusterChannels] = {};
    // Bit ch of the mask belongs to channel ch: a mask of 5 enables channels 0 and 2.
    for (int ch = 0; ch < channels; ++ch) enabled[ch] = (mask >> ch) & 1;
    CTagMenu menu(&MenuClusterChn, 0);
    for (int tag = channels; tag < kMaxClusterChannels; ++tag) menu.HideEntry(tag);
    auto fill = [&] {
        for (int ch = 0; ch < channels; ++ch)
            menu.SetMenuEntryByTag(ch, c.GetChannel(ch).name, ValueText(MenuEnDis, enabled[ch]));
    };
    bool changed = false;
    int last = 0;
    for (;;) {
        fill();
        if (!menu.IsValid() || !menu.SetUp()) return ShowMenuError();
        const int tag = menu.Select(last);
        if (tag == kModalEscape || tag == kModalNoWindow) break;
        if (tag < 0 || tag >= channels) continue;
        last = tag;
        // Just fibre channels can be changed here; for another one the message appears and its
        // flag keeps the value from the mask.
        if (!c.IsFibreChannel(tag)) {
            MBoxAnyKey(MyGetMessage("M4062"), 0, 1);
            continue;
        }
        if (!SelectEntry(&MenuEnDis, &enabled[tag])) continue;
        changed = true;
    }
    if (!changed || !MBoxYesNo(MyGetMessage("M3001"), 0)) return;
    // Sized for CController::kChannels, not for the channels shown; entries beyond those go out as
    // 0.
    std::uint32_t flags[CController::kChannels] = {};
    for (int ch = 0; ch < channels; ++ch) flags[ch] = static_cast<std::uint32_t>(enabled[ch]);
    // The host drives' caches follow only a cluster setting the controller took.
    if (!c.SetClusterChannels(flags)) return Error(c.GetError());
    MBoxAnyKey(MyGetMessage("M4037"), 0, 1);
    for (CHostDrive& h : c.GetHostDrives()) {
        std::uint32_t cluster = 0;
        // The flag starts at 0, so a drive for which the call leaves it alone is treated as no
        // cluster drive. Write-back caching is turned off for cluster drives and on for the
        // others.
        h.IsClusterDrive(&cluster);
        h.SetWriteBackCache(cluster == 0, false);
    }
    c.SetFlags(CController::kFlagChanged);
}

void RemoveEnclosureConfig(CController* controller) {
    if (controller == nullptr) return;
    CController& c = *controller;
    CTagMenu menu(&MenuRemoveEnclCfg, 0);
    if (!menu.IsValid() || !menu.SetUp()) return ShowMenuError();
    // Makes one choice per call, with the bar on tag 1 at first. Tags 1 and 2 are passed on as the
    // argument of the removal; any other result, Escape included, leaves without asking.
    const int tag = menu.Select(1);
    if (tag != 1 && tag != 2) return;
    if (!MBoxYesNo(MyGetMessage("M3080"), 1)) return;
    if (!c.RemoveEnclosureConfig(static_cast<std::uint8_t>(tag))) Error(c.GetError());
}
