/*
 * Runs the configure-controller menu and screens behind it: controller settings, advanced
 * settings, periodic tasks, the hot fix test, the BBU page and clearing the log. The settings
 * screens share a pattern: unpack the configuration block into local values, edit those, compare
 * them with the starting values and ask, then fetch a configuration record, change the bytes
 * concerned and send it back. ConfigureController finds each screen in kConfigureEntries, while
 * firmware and block versions decide which entries can be chosen. The public helpers pack flag
 * bytes, map dialog lines to channels and pick termination texts for these screens.
 */
#include "ctr.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <rqdx/le_bytes.h>
#include <rqdx/records/cache_info.h>
#include <rqdx/records/config_block.h>
#include <rqdx/records/controller_record.h>
#include <rqdx/records/controller_settings.h>
#include <rqdx/records/mode_record.h>
#include <vemorlib/bbuinfo.h>
#include <vemorlib/controller.h>

#include "console_options.h"
#include "ctr_cache.h"
#include "faultbus.h"
#include "error_display.h"
#include "firmware.h"
#include "messages.h"
#include "my_menu.h"
#include "prog_title.h"

namespace {

namespace rec = rqdx::settings::record;
namespace blk = rqdx::settings::block;


// Firmware versions (low 24 bits of the version word) and block versions the dialogs compare with.
constexpr std::uint32_t kClearLogFirmware = 0x1A0001;      // the log can be cleared above it
constexpr std::uint32_t kAdvancedBlock = 0x50002;          // advanced settings above it
// The first block version that passes is 0x60000.
constexpr std::uint32_t kClusterBlock = 0x5FFFF;           // cluster settings above it
constexpr std::uint32_t kRemoveEnclosureFirmware = 0x1B0002;
constexpr std::uint32_t kPeriodicFirmware = 0x1EFFFF;      // periodic tasks above it
constexpr std::uint32_t kHotFixTestFirmware = 0x26FFFF;    // the hot fix drive test above it
constexpr std::uint32_t kBiosDrivesBlock = 0x50001;        // supported BIOS drives above it
constexpr std::uint32_t kBiosDisabledBlock = 0x50000;      // BIOS "Disabled" above it
constexpr std::uint32_t kHaltFirmware = 0x1B0000;          // halt on firmware messages above it
// The first version above it is 0x1C0000, and 0x1C is the 28 that ChooseFixed puts in its refusal
// message.
constexpr std::uint32_t kImmediateStartFirmware = 0x1BFFFF;
constexpr std::uint32_t kBusSpeedFirmware = 0x260003;
constexpr std::uint32_t kTwoFlagBytesFirmware = 0x1B0000;  // two BIOS flag bytes above it
constexpr int kSafteLevel = 33;                            // SAF-TE/SES above this minor version
constexpr int kSmartLevel = 41;                            // S.M.A.R.T. above it
constexpr int kEnclosureEntriesLevel = 41;                 // enclosure entries hidden above it

// On this bus the termination is display only: TerminationText looks it up by board, and
// ChooseChannelValue does not let it be changed.
constexpr std::uint8_t kBoardTableBus = 0xFD;

// Channel kinds of the channel table.
constexpr std::uint8_t kKindScsi1 = 1;
constexpr std::uint8_t kKindScsi2 = 2;
constexpr std::uint8_t kKindSata = 4;

// The fixed entries of the controller settings dialog, by tag.
enum SettingsTag {
    // The values serve as entry positions, as cursor positions and as results of the dialog's
    // Select. kFixedEntries comes out as 13, the position of the first channel line, so a new
    // fixed entry must go before it and into the menu definitions as well.
    kTagCache = 0,
    kTagDelayedWrite,
    kTagBios,
    kTagBiosWarning,
    kTagFlashSetup,
    kTagCtrlG,
    kTagBiosDrives,
    kTagCdromBoot,
    kTagMemoryTest,
    kTagHalt,
    kTagSafte,
    kTagImmediateStart,
    kTagSmart,
    kFixedEntries
};

// BIOS values of block byte 12.
constexpr int kBiosRemoved = 0;
constexpr int kBiosEnabled = 1;
constexpr int kBiosDisabled = 3;

// Bits of the first option list (bytes 102 and 103) and of the second (365 and 366).
constexpr std::uint8_t kShrinkOn = 0x01;
constexpr std::uint8_t kShrinkSet = 0x02;
constexpr std::uint8_t kRamOlder = 0x04;
// Bits named Off or Disabled hold the opposite of what the dialog shows: a set bit means the
// feature is off, so readers turn them round with 1 - Bit.
constexpr std::uint8_t kCtrlGOff = 0x10;
constexpr std::uint8_t kFlashSetupDisabled = 0x20;
constexpr std::uint8_t kDpmemKeep = 0x40;
constexpr std::uint8_t kCdromEnabled = 0x80;
constexpr std::uint8_t kHaltOff = 0x01;
constexpr std::uint8_t kImmediateOff = 0x01;
constexpr std::uint8_t kParityRepair = 0x02;
constexpr std::uint8_t kSafteDisabled = 0x10;
constexpr std::uint8_t kSmartDisabled = 0x20;
constexpr unsigned kHotFixShift = 5;
constexpr std::uint8_t kHotFixMask = 0x60;
constexpr std::uint8_t kPeriodMask = 0x07;
constexpr unsigned kHourShift = 3;
constexpr int kLastHour = 23;
constexpr std::uint8_t kExtendedCount = 2;

// Where the option bytes stand in the block and in the settings record.
constexpr std::size_t kBlockFlags = blk::kFirstOptions;       // 102, 103 follows
constexpr std::size_t kBlockExtended = blk::kSecondOptions;   // 365, 366 follows
constexpr std::size_t kRecordFlags = rec::kFirstOptions;
constexpr std::size_t kRecordExtended = rec::kSecondOptions;

// Array drives the periodic parity verification may start on.
constexpr std::uint8_t kRaid4 = 4;
constexpr std::uint8_t kRaid5 = 5;
constexpr std::uint8_t kArrayReady = 4;
// The mask is 0x13; any one of these bits keeps a drive out of the periodic verification's start
// list.
constexpr std::uint8_t kArrayBusyFlags = 0x01 | 0x02 | 0x10;

constexpr std::int64_t kSecondsPerDay = 86400;

// The top byte of the version word is dropped so that it cannot disturb the comparisons with the
// limits above.
std::uint32_t FirmwareOf(const CController& c) { return c.GetFirmwareVersion() & 0xFFFFFF; }
std::uint32_t BlockVersionOf(const CController& c) {
    return le::get32(c.GetConfigBlock(), rqdx::configblock::kVersion);
}
int Bit(std::uint8_t byte, std::uint8_t mask) { return (byte & mask) != 0 ? 1 : 0; }

void ShowMenuError() { MBoxAnyKey(MyGetMessage("M4000"), 0, 1); }

// Shows why the controller refused; false.
bool Failed(const CController* c) {
    // Returning false from here lets a writer report the error and leave in one statement.
    Error(c->GetError());
    return false;
}

// A question in the console's colours; yes is 1.
int Ask(const char* id, int isError = 0) { return MBoxYesNo(MyGetMessage(id), isError); }

// ---- the controller settings dialog's values ------------------------------------

struct ChannelValues {
    int termination = 0;  // 0 off, 1 on, 2 not settable
    int scsiId = 0;
    int domainValidation = 0;
    int busSpeed = 0;  // 0 320 MB/s, 1 160 MB/s
    // SaveSettings finds changes through these defaulted comparisons, so a field added to a group
    // takes part without further code. A field that is only displayed would wrongly count as a
    // change and does not belong here.
    bool operator==(const ChannelValues&) const = default;
};

// The settings group: written by the cache switch and the settings record.
struct SettingsGroup {
    int cache = 0;
    int delayedWrite = 0;
    int bios = 0;
    int biosWarning = 0;
    int biosDrives = 0;
    int memoryTest = 0;
    int immediateStart = 0;
    int safte = 0;
    int smart = 0;
    std::array<ChannelValues, CController::kChannels> channels{};
    bool operator==(const SettingsGroup&) const = default;
};

// The BIOS flag group: written as the first option list.
struct FlagGroup {
    int flashSetup = 0;
    int ctrlG = 0;
    int cdromBoot = 0;
    int halt = 0;
    bool operator==(const FlagGroup&) const = default;
};

struct SettingsValues {
    // The groups stay apart because different controller calls write them: a change in one does
    // not cause the other to be written.
    SettingsGroup settings;
    FlagGroup flags;
};

SettingsValues ReadSettingsValues(const CController& c) {
    SettingsValues v;
    const std::uint8_t* cache = c.GetInfoArea() + ControllerInfoArea::kCacheInfo;
    // Only the low 16 bits of the word count, and any nonzero value there is shown as on.
    v.settings.cache = (le::get32(cache, rqdx::cacheinfo::kCacheSwitch) & 0xFFFF) != 0 ? 1 : 0;
    v.settings.delayedWrite = (le::get32(cache, rqdx::cacheinfo::kDelayedWrite) & 0xFFFF) != 0 ? 1 : 0;
    const std::uint8_t* block = c.GetConfigBlock();
    v.settings.bios = block[blk::kValueA];
    v.settings.biosWarning = block[blk::kFlagB];
    // Older blocks do not keep the number of BIOS drives; the dialog shows two.
    v.settings.biosDrives = BlockVersionOf(c) > kBiosDrivesBlock ? block[blk::kValueC] : 0;
    v.settings.memoryTest = block[blk::kValueD];
    const std::uint8_t extended = block[kBlockExtended];
    v.settings.immediateStart = 1 - Bit(extended, kImmediateOff);
    v.settings.safte = 1 - Bit(extended, kSafteDisabled);
    v.settings.smart = 1 - Bit(extended, kSmartDisabled);
    for (std::size_t n = 0; n < v.settings.channels.size(); ++n) {
        // One byte per channel packs the controller's own SCSI ID and three switches. A separate
        // byte says whether the termination switch can be set at all; when it is zero the value
        // becomes 2, whatever the switch holds.
        const std::uint8_t channelByte = block[blk::kChannelByte + n];
        ChannelValues& ch = v.settings.channels[n];
        ch.termination = block[blk::kOptionPresent + n] != 0 ? Bit(channelByte, blk::kSwitch7) : 2;
        ch.scsiId = channelByte & blk::kOwnIdMask;
        ch.domainValidation = Bit(channelByte, blk::kSwitch6);
        ch.busSpeed = Bit(channelByte, blk::kSwitch5);
    }
    const std::uint8_t flags = block[kBlockFlags];
    v.flags.flashSetup = 1 - Bit(flags, kFlashSetupDisabled);
    v.flags.ctrlG = 1 - Bit(flags, kCtrlGOff);
    v.flags.cdromBoot = Bit(flags, kCdromEnabled);
    v.flags.halt = 1 - Bit(block[kBlockFlags + 1], kHaltOff);
    return v;
}

const char* BiosText(int bios) {
    if (bios == kBiosRemoved) return ValueText(MenuBios, kBiosRemoved);
    // Any value other than removed and enabled reads as disabled, so a stored 2 shows the same
    // text as 3.
    return ValueText(MenuBios, bios == kBiosEnabled ? kBiosEnabled : kBiosDisabled);
}

// How the dialog shows the controller's channels.
struct ChannelForm {
    bool allSata = false;
    int linesPerChannel = 2;
    std::vector<int> scsi;  // the SCSI channels shown, in order
};

ChannelForm ClassifyChannels(const CController& c) {
    ChannelForm form;
    // The limit keeps the channel numbers collected here valid as indexes into the fixed-size
    // channel array of SettingsGroup.
    const int count = std::clamp(c.GetSummary().channelCount, 0, CController::kChannels);
    int sata = 0;
    for (int n = 0; n < count; ++n) {
        const std::uint8_t kind = c.GetChannel(n).type;
        if (kind == kKindSata) ++sata;
        // Channels of other kinds appear in neither count nor list, so they get no lines in the
        // dialog.
        if (kind == kKindScsi1 || kind == kKindScsi2) form.scsi.push_back(n);
    }
    // Without the count test a controller that reports no channels would pass for an all-SATA one.
    form.allSata = count > 0 && sata == count;
    // Channel 0 speaks for the whole controller, because the dialog has one layout for all its
    // channels.
    const std::uint8_t bus = count > 0 ? c.GetChannel(0).GetBusKind() : 0;
    const bool fastBus = bus == 0x0A || bus == 0x0B || bus == 0x0C;
    const bool speedChoice = (bus == 0x0B || bus == 0x0C) && FirmwareOf(c) > kBusSpeedFirmware;
    // Kind 0x0A gives 3 lines. Kinds 0x0B and 0x0C give 4 with firmware above 0x260003 and 3
    // otherwise. Everything else gives 2.
    form.linesPerChannel = !fastBus ? 2 : speedChoice ? 4 : 3;
    return form;
}

void FillSettings(CCombiMenu& dialog, const CController& c, const SettingsValues& v, const ChannelForm& form) {
    const SettingsGroup& s = v.settings;
    dialog.SetMenuEntry(kTagCache, ValueText(MenuOnOff, s.cache));
    dialog.SetMenuEntry(kTagDelayedWrite, ValueText(MenuOnOff, s.delayedWrite));
    dialog.SetMenuEntry(kTagBios, BiosText(s.bios));
    dialog.SetMenuEntry(kTagBiosWarning, ValueText(MenuBiosWarn, s.biosWarning));
    dialog.SetMenuEntry(kTagFlashSetup, ValueText(MenuEnDis, v.flags.flashSetup));
    dialog.SetMenuEntry(kTagCtrlG, ValueText(MenuOnOff, v.flags.ctrlG));
    dialog.SetMenuEntry(kTagBiosDrives, ValueText(MenuBiosDrives, s.biosDrives));
    dialog.SetMenuEntry(kTagCdromBoot, ValueText(MenuEnDis, v.flags.cdromBoot));
    dialog.SetMenuEntry(kTagMemoryTest, ValueText(MenuMemTest, s.memoryTest));
    dialog.SetMenuEntry(kTagHalt, ValueText(MenuOnOff, v.flags.halt));
    dialog.SetMenuEntry(kTagSafte, ValueText(MenuEnDis, s.safte));
    dialog.SetMenuEntry(kTagImmediateStart, ValueText(MenuOnOff, s.immediateStart));
    dialog.SetMenuEntry(kTagSmart, ValueText(MenuEnDis, s.smart));
    const std::uint8_t busCode = c.GetSummary().busCode;
    const std::uint32_t boardId =
        le::get32(c.GetInfoArea() + ControllerInfoArea::kControllerRecord, rqdx::controllerrecord::kBoardId);
    // Lines must be numbered the way ChannelLineOf takes them apart: the block of the k-th SCSI
    // channel shown starts at 13 + k * linesPerChannel. With 3 lines each, the second channel
    // starts at 16.
    int index = kFixedEntries;
    for (int n : form.scsi) {
        const ChannelValues& ch = s.channels[static_cast<std::size_t>(n)];
        dialog.SetMenuEntry(index++, static_cast<const char*>(c.GetChannel(n).name), TerminationText(busCode, boardId, ch.termination));
        dialog.SetMenuEntry(index++, ValueText(MenuSelId, ch.scsiId));
        // A field's number is also its place within the channel's block, so a field is shown when
        // its number is below the lines per channel.
        if (form.linesPerChannel > kFieldDomainValidation)
            dialog.SetMenuEntry(index++, ValueText(MenuOnOff, ch.domainValidation));
        if (form.linesPerChannel > kFieldBusSpeed) dialog.SetMenuEntry(index++, ValueText(MenuForceU160, ch.busSpeed));
    }
}

// Entry 2: "Removed" only after the warning is answered yes.
void ChooseBios(const CController& c, int& bios) {
    CTagMenu menu(&MenuBios, 0);
    const bool disabledOffered = BlockVersionOf(c) > kBiosDisabledBlock;
    // Older blocks cannot store "Disabled", so the entry is blocked before the menu is set up.
    if (!disabledOffered) menu.DisableEntry(kBiosDisabled);
    if (!menu.IsValid() || !menu.SetUp()) return ShowMenuError();
    int current = bios == kBiosRemoved || bios == kBiosEnabled ? bios : kBiosDisabled;
    // If the drive setting reads as disabled but that entry is blocked, the cursor starts on
    // "Enabled". Current stays at 3, so confirming "Enabled" still counts as a change and is
    // stored.
    const int shownTag = current == kBiosDisabled && !disabledOffered ? kBiosEnabled : current;
    const int chosen = menu.Select(shownTag);
    // Leaving the menu or picking the present state keeps the value untouched, including an odd
    // stored one such as 2.
    if (chosen < 0 || chosen == current) return;
    if (chosen == kBiosRemoved && !Ask("M3079", 1)) return;
    bios = chosen;
}

// A feature the firmware must know before it can be chosen: the message
// when it does not, and 0.
int FeatureOffered(bool known, const char* id, int minor = 0) {
    if (known) return 1;
    // A minor number, when given, is formatted into the message as the version the feature starts
    // with; without one the message is shown plain.
    MBoxAnyKey(minor == 0 ? MyGetMessage(id) : FormatMessageText(id, minor, 0), 1, 1);
    return 0;
}

void ChooseFixed(const CController& c, int tag, SettingsValues& v) {
    SettingsGroup& s = v.settings;
    FlagGroup& f = v.flags;
    const std::uint32_t firmware = FirmwareOf(c);
    const int level = c.GetFirmwareMinor();
    switch (tag) {
        case kTagCache: SelectEntry(&MenuOnOff, &s.cache); break;
        case kTagDelayedWrite: SelectEntry(&MenuOnOff, &s.delayedWrite); break;
        case kTagBios: ChooseBios(c, s.bios); break;
        case kTagBiosWarning: SelectEntry(&MenuBiosWarn, &s.biosWarning); break;
        case kTagFlashSetup:
            // Flash setup and Ctrl-G are tied: turning setup off turns Ctrl-G off, and turning
            // Ctrl-G on turns setup on. The dialog therefore cannot produce Ctrl-G on with setup
            // off by a choice in either entry.
            if (SelectEntry(&MenuEnDis, &f.flashSetup) && f.flashSetup == 0) f.ctrlG = 0;
            break;
        case kTagCtrlG:
            if (SelectEntry(&MenuOnOff, &f.ctrlG) && f.ctrlG == 1) f.flashSetup = 1;
            break;
        case kTagBiosDrives: SelectEntry(&MenuBiosDrives, &s.biosDrives); break;
        case kTagCdromBoot: SelectEntry(&MenuEnDis, &f.cdromBoot); break;
        case kTagMemoryTest: SelectEntry(&MenuMemTest, &s.memoryTest); break;
        case kTagHalt:
            if (FeatureOffered(firmware > kHaltFirmware, "M4046")) SelectEntry(&MenuOnOff, &f.halt);
            break;
        case kTagSafte:
            // The number in the message is the first level accepted: the test is above 33, so the
            // message says 34. S.M.A.R.T. below pairs 41 with 42 in the same way.
            if (FeatureOffered(level > kSafteLevel, "M4047", 34)) SelectEntry(&MenuEnDis, &s.safte);
            break;
        case kTagImmediateStart:
            if (FeatureOffered(firmware > kImmediateStartFirmware, "M4047", 28))
                SelectEntry(&MenuOnOff, &s.immediateStart);
            break;
        case kTagSmart:
            if (FeatureOffered(level > kSmartLevel, "M4047", 42)) SelectEntry(&MenuEnDis, &s.smart);
            break;
        default: break;
    }
}

void ChooseChannelValue(const CController& c, int line, const ChannelForm& form, SettingsGroup& s) {
    const ChannelLineRef ref =
        ChannelLineOf(line, form.linesPerChannel, form.scsi.data(), static_cast<int>(form.scsi.size()));
    // A line that belongs to no shown channel changes nothing; this also keeps -1 from being used
    // as an array index below.
    if (ref.channel < 0) return;
    ChannelValues& ch = s.channels[static_cast<std::size_t>(ref.channel)];
    switch (ref.field) {
        case kFieldTermination:
            // The board's own jumpers or circuits terminate its channels.
            if (c.GetSummary().busCode != kBoardTableBus) SelectEntry(&MenuOnOffAuto, &ch.termination);
            break;
        case kFieldScsiId: SelectEntry(&MenuSelId, &ch.scsiId); break;
        case kFieldDomainValidation: SelectEntry(&MenuOnOff, &ch.domainValidation); break;
        case kFieldBusSpeed:
            if (SelectEntry(&MenuForceU160, &ch.busSpeed)) MBoxAnyKey(MyGetMessage(ch.busSpeed ? "M5081" : "M5082"), 1, 1);
            break;
        default: break;
    }
}

void SwitchBuildMode(CController* c) {
    const std::uint8_t* mode = c->GetModeRecord();
    // With a mode word of zero the key does nothing, not even ask.
    if (le::get32(mode, rqdx::moderecord::kModeWord) == 0) return;
    const bool nonBuild = (mode[rqdx::moderecord::kFlags] & rqdx::moderecord::kNonBuild) != 0;
    if (!Ask(nonBuild ? "M3065" : "M3064")) return;
    // The switch is sent at once and is not part of the edited values, so leaving the dialog
    // without saving does not undo it.
    if (!c->SetNonBuildMode(!nonBuild)) Error(c->GetError());
}

// The settings record with the settings group's values; the extended bytes
// keep what the dialog does not show.
void FillSettingsRecord(const CController& c, const SettingsGroup& s, const ChannelForm& form, std::uint8_t* record) {
    // The record must already hold what GetConfigRecord returned: fields not set here go back to
    // the controller as they were read.
    const std::uint8_t* block = c.GetConfigBlock();
    record[rec::kValueA] = static_cast<std::uint8_t>(s.bios);
    record[rec::kValueB] = static_cast<std::uint8_t>(s.biosWarning);
    // A block that keeps no BIOS drive count keeps its byte as it was.
    record[rec::kValueC] =
        BlockVersionOf(c) > kBiosDrivesBlock ? static_cast<std::uint8_t>(s.biosDrives) : block[blk::kValueC];
    record[rec::kValueD] = static_cast<std::uint8_t>(s.memoryTest);
    // A channel whose termination is not settable keeps its termination bit.
    for (int n = 0; n < c.GetSummary().channelCount && n < CController::kChannels; ++n) {
        // The channel parts of the record have equal size, and the field offsets used with this
        // pointer count from the start of channel n's part.
        std::uint8_t* ch = record + rec::kChannelSize * static_cast<std::size_t>(n);
        if (le::get32(ch, rec::kOptionPresent) == 0)
            le::put32(ch, rec::kSwitch7, Bit(block[blk::kChannelByte + static_cast<std::size_t>(n)], blk::kSwitch7));
    }
    // Coming after the loop above, this has the last word for the SCSI channels shown. With
    // termination 2 it only clears the option and leaves the termination switch as that loop or
    // the record had it.
    for (int n : form.scsi) {
        const ChannelValues& v = s.channels[static_cast<std::size_t>(n)];
        std::uint8_t* ch = record + rec::kChannelSize * static_cast<std::size_t>(n);
        le::put8(ch, rec::kOwnId, static_cast<std::uint8_t>(v.scsiId));
        if (v.termination != 2) {
            le::put32(ch, rec::kOptionPresent, 1);
            le::put32(ch, rec::kSwitch7, static_cast<std::uint32_t>(v.termination));
        } else {
            le::put32(ch, rec::kOptionPresent, 0);
        }
        le::put32(ch, rec::kSwitch6, static_cast<std::uint32_t>(v.domainValidation));
        le::put32(ch, rec::kSwitch5, static_cast<std::uint32_t>(v.busSpeed));
    }
    std::uint8_t extended = block[kBlockExtended] & ~(kImmediateOff | kSafteDisabled | kSmartDisabled);
    if (!s.immediateStart) extended |= kImmediateOff;
    if (!s.safte) extended |= kSafteDisabled;
    if (!s.smart) extended |= kSmartDisabled;
    record[rec::kSecondOptionCount] = kExtendedCount;
    record[kRecordExtended] = extended;
    // The second extended byte holds the period and hour of the periodic tasks, which
    // PeriodicTaskConfig edits, so it is carried over unchanged.
    record[kRecordExtended + 1] = block[kBlockExtended + 1];
}

bool WriteSettingsGroup(CController* c, const SettingsGroup& s, const ChannelForm& form) {
    // The cache switches go by a command of their own, ahead of the record. If a later step fails
    // they have already been set, since nothing here turns them back.
    if (!c->SetCacheMode(s.cache, s.delayedWrite)) return Failed(c);
    std::uint8_t record[rec::kSize];
    if (!c->GetConfigRecord(record)) return Failed(c);
    FillSettingsRecord(*c, s, form, record);
    if (!c->SetConfigRecord(record)) return Failed(c);
    return true;
}

bool WriteFlagGroup(CController* c, const SettingsGroup& s, const FlagGroup& f) {
    // Only a notice: turning flash setup off while the BIOS stays installed is still written once
    // a key is pressed.
    if (s.bios != kBiosRemoved && f.flashSetup == 0)
        MBoxAnyKey(FormatMessageText("M5034", GetProgName()), 1, 1);
    std::uint8_t record[rec::kSize];
    // A record is fetched again instead of reusing the one from WriteSettingsGroup, because that
    // step runs only when its own group changed.
    if (!c->GetConfigRecord(record)) return Failed(c);
    const std::uint8_t* block = c->GetConfigBlock();
    // Older firmware gets a count of 1. The second byte is filled in below either way; the count
    // says how many bytes are meant.
    record[rec::kFirstOptionCount] = BiosFlagCount(c->GetFirmwareVersion());
    record[kRecordFlags] = BiosFlagByte(block[kBlockFlags], f.ctrlG, f.flashSetup, f.cdromBoot);
    record[kRecordFlags + 1] = HaltFlagByte(block[kBlockFlags + 1], f.halt);
    if (!c->WriteConfigBlock(record)) return Failed(c);
    return true;
}

// Both groups are asked for once; the reboot notice follows only what was written.
void SaveSettings(CController* c, const SettingsValues& before, const SettingsValues& after, const ChannelForm& form) {
    // The second group is written only if the first went through or had no changes, so a refusal
    // leaves the rest unwritten and brings up a single error.
    const bool settingsChanged = !(before.settings == after.settings);
    const bool flagsChanged = !(before.flags == after.flags);
    if (!settingsChanged && !flagsChanged) return;
    if (!Ask("M3001")) return;
    if (settingsChanged && !WriteSettingsGroup(c, after.settings, form)) return;
    if (flagsChanged && !WriteFlagGroup(c, after.settings, after.flags)) return;
    // Reached only when the writes succeeded. Just the SAF-TE/SES and S.M.A.R.T. settings bring up
    // this notice; changes to the others end without it.
    if (before.settings.safte != after.settings.safte || before.settings.smart != after.settings.smart)
        MBoxAnyKey(MyGetMessage("M4037"), 0, 1);
}

// ---- the periodic tasks ----------------------------------------------------------

struct PeriodicValues {
    int period = 0;
    int hour = 0;
    int errorHandling = 0;
    int hotFixTest = 0;
};

PeriodicValues ReadPeriodicValues(const CController& c) {
    const std::uint8_t* block = c.GetConfigBlock();
    const std::uint8_t b365 = block[kBlockExtended];
    const std::uint8_t b366 = block[kBlockExtended + 1];
    PeriodicValues v;
    // The byte packs the period into its low 3 bits and the hour into the 5 above: 0x9D gives
    // period 5 and hour 19.
    v.period = b366 & kPeriodMask;
    // Five bits can hold up to 31, and the hour is used as an index into the texts of MenuSelHour,
    // so it is limited to 23.
    v.hour = std::min(b366 >> kHourShift, kLastHour);
    v.errorHandling = Bit(b365, kParityRepair);
    v.hotFixTest = (b365 & kHotFixMask) >> kHotFixShift;
    return v;
}

// A value text without its two leading characters (a blank and the hot-key mark).
const char* PastHotKeyMark(const char* text) { return std::strlen(text) > 2 ? text + 2 : ""; }

void FillPeriodicMenu(CTagMenu& menu, const PeriodicValues& v) {
    menu.SetMenuEntryByTag(0, ValueText(MenuPeriodicVerifyDays, v.period));
    menu.SetMenuEntryByTag(1, MenuSelHour.formats[v.hour]);
    menu.SetMenuEntryByTag(2, PastHotKeyMark(ValueText(MenuPVError, v.errorHandling)));
    char hotFix[kEntryTextSize];
    // The text goes into a local buffer because the trimming below works in place and must not
    // touch the menu's shared text.
    std::snprintf(hotFix, sizeof hotFix, "%s", ValueText(MenuPeriodicHotFixTest, v.hotFixTest));
    TrimTrailingBlanks(hotFix);
    menu.SetMenuEntryByTag(3, hotFix);
}

void ChooseHour(int& hour) {
    constexpr int kHours = kLastHour + 1;
    CHRollMenu list(&MenuSelHour, kHours, 0);
    // Line h stands for hour h, which is why the chosen line number can be stored directly as the
    // hour.
    for (int h = 0; h < kHours; ++h) list.SetMenuEntry(h);
    if (!list.IsValid() || !list.SetUp()) return ShowMenuError();
    const int chosen = list.Select(hour);
    if (chosen >= 0 && chosen < kHours) hour = chosen;
}

void StartParityVerifications(CController* c) {
    // Numbers are collected first and each drive is looked up again just before its start, so no
    // index or reference into the array list has to survive the start of another verification.
    std::vector<int> numbers;
    for (const CArrayDrive& a : c->GetArrayDrives())
        if ((a.GetLevel() == kRaid4 || a.GetLevel() == kRaid5) && a.GetState() == kArrayReady &&
            (a.GetFlags() & kArrayBusyFlags) == 0 && a.HasConfigAccess())
            numbers.push_back(a.GetNumber());
    for (int number : numbers) {
        const int index = c->FindArrayDrive(number);
        // A drive that has gone from the list in the meantime is passed over quietly.
        if (index < 0) continue;
        CArrayDrive& drive = c->GetArrayDrives()[index];
        ArrayOpRequest op(ArrayOpRequest::kStart, 0);
        // An error is shown for the drive concerned, and the loop goes on with the next one.
        if (!drive.ParityVerify(op)) Error(drive.GetError());
    }
}

void OfferParityVerify(CController* c, int period) {
    // Period 0 means no verification is scheduled, and a controller without array drives has
    // nothing to verify, so no box appears.
    if (period < 1 || period > 7 || c->GetArrayDrives().Count() == 0) return;
    const int left = ParityVerifyDaysLeft(period, static_cast<std::int64_t>(std::time(nullptr)));
    if (left == 0) {
        MBoxAnyKey(FormatMessageText("M5067", 0), 0, 1);
        return;
    }
    // With days still to go the user may start a first run now; on the due day itself the notice
    // above is all that appears.
    if (MBoxYesNo(FormatMessageText("M3107", left), 0)) StartParityVerifications(c);
}

// ---- the configure-controller menu -------------------------------------------------

void AdvancedSettingsAfterWarning(CController* c) {
    // The warning needs only a key to go on; it offers no way back, which the settings menu's
    // Escape then provides.
    MBoxAnyKey(MyGetMessage("M5030"), 1, 1);
    AdvContrSettings(c);
}

void ShowBbuPage(CController* c) { ViewBBUInfo(c); }
void ShowFaultBusEnclosures(CController* c) { ZorFaultBus(c); }

struct ConfigureEntry {
    // Must equal the tag the menu returns for the entry: ConfigureController searches by this
    // value and not by position in the table.
    int tag;
    void (*screen)(CController*);
};

// Every entry leads to its screen; the controller's rules disable some.
const ConfigureEntry kConfigureEntries[] = {
    {0, ContrSettings},
    {1, [](CController* c) { FirmwareUpdate(c); }},
    {2, DECFaultBus},
    {3, AdvancedSettingsAfterWarning},
    {4, ClusterChannels},
    {5, ShowFaultBusEnclosures},
    {6, CtrClearLogBuf},
    {7, RemoveEnclosureConfig},
    {8, PeriodicTaskConfig},
    {9, ShowBbuPage},
};

void DisableConfigureEntries(CTagMenu& menu, const CController& c) {
    const std::uint32_t firmware = FirmwareOf(c);
    const std::uint32_t block = BlockVersionOf(c);
    // Clearing the log takes both admin mode and new enough firmware. The entry stays visible when
    // blocked, unlike the hidden ones further down.
    if (!(bAdminMode && firmware > kClearLogFirmware)) menu.DisableEntry(6);
    if (block <= kAdvancedBlock) menu.DisableEntry(3);
    if (!(c.HasFeatureBits() && block > kClusterBlock)) menu.DisableEntry(4);
    if (firmware <= kRemoveEnclosureFirmware) menu.DisableEntry(7);
    if (firmware <= kPeriodicFirmware) menu.DisableEntry(8);
    // An entry for hardware that is not there is hidden altogether, while one that merely needs
    // newer firmware or another block version is shown disabled.
    if (!c.HasBbu()) menu.HideEntry(9);
    if (c.GetFirmwareMinor() > kEnclosureEntriesLevel) {
        menu.HideEntry(5);
        menu.HideEntry(7);
    }
    // Keeps an entry without a screen from being chosen, which ConfigureController would otherwise
    // answer with the menu error and leave.
    for (const ConfigureEntry& e : kConfigureEntries)
        if (e.screen == nullptr) menu.DisableEntry(e.tag);
}

}  // namespace

// ---- the dialogs' rules -----------------------------------------------------------------

int ParityVerifyDaysLeft(int period, std::int64_t seconds) {
    if (period <= 0) return 0;
    // Whole days since the start of the epoch are divided into cycles of the given period, and the
    // last day of a cycle is the due day. For period 7 and a day number with remainder 3 the
    // result is 7 - (3 + 1) = 3; remainder 6 gives 0.
    const std::int64_t days = seconds / kSecondsPerDay;
    return static_cast<int>(period - (days % period + 1));
}

ChannelLineRef ChannelLineOf(int line, int linesPerChannel, const int* channels, int count) {
    if (line < 0 || linesPerChannel <= 0 || channels == nullptr || line / linesPerChannel >= count) return {-1, -1};
    return {channels[line / linesPerChannel], line % linesPerChannel};
}

const char* TerminationText(std::uint8_t busCode, std::uint32_t boardId, int termination) {
    // Values other than 0 and 1 all use the third text, so an unexpected one cannot run past the
    // menu's entries.
    if (busCode != kBoardTableBus) return ValueText(MenuOnOffAuto, termination == 0 || termination == 1 ? termination : 2);
    // A board of this bus should report its termination as not settable; a plain on or off
    // contradicts that and reads "Error", as does a board id missing from the table.
    if (termination != 2) return "Error";
    struct BoardTermination {
        std::uint32_t board;
        const char* text;
    };
    static constexpr BoardTermination kBoards[] = {
        {0x104, "Set by jumper"}, {0x202, "Set by jumper"}, {0x205, "Set by jumper"}, {0x200, "Auto"},
        {0x201, "Auto"},          {0x203, "N/A"},           {0x204, "N/A"},
    };
    for (const BoardTermination& b : kBoards)
        if (b.board == boardId) return b.text;
    return "Error";
}

std::uint8_t BiosFlagByte(std::uint8_t current, int ctrlG, int flashSetup, int cdromBoot) {
    // Bits 0 to 3 and the DPMEM bit stay as they were, and the other three are rebuilt. A current
    // 0x47 with Ctrl-G off, flash setup on and CD-ROM boot on becomes 0x47 + 0x10 + 0x80 = 0xD7.
    std::uint8_t byte = current & (0x0F | kDpmemKeep);
    if (!ctrlG) byte |= kCtrlGOff;
    if (!flashSetup) byte |= kFlashSetupDisabled;
    if (cdromBoot) byte |= kCdromEnabled;
    return byte;
}

std::uint8_t HaltFlagByte(std::uint8_t current, int halt) {
    // The low three bits are cleared and the upper five kept, then bit 0 is set when halting is
    // off: 0x08 becomes 0x09 for halt 0 and stays 0x08 for halt 1.
    std::uint8_t byte = current & 0xF8;
    if (!halt) byte |= kHaltOff;
    return byte;
}

std::uint8_t AdvancedFlagByte(std::uint8_t current, int shrink, int ramAllocation, int dpmem) {
    // Counterpart of BiosFlagByte: the three bits of the BIOS dialog are kept, and those of the
    // advanced dialog rebuilt. Shrink 2 sets neither of its bits, which reads back as automatic.
    // From 0x90, shrink 1, RAM 0 and DPMEM 1 give 0x90 + 0x03 + 0x40 = 0xD3.
    std::uint8_t byte = current & (kCtrlGOff | kFlashSetupDisabled | kCdromEnabled);
    if (shrink == 0) byte |= kShrinkSet;
    if (shrink == 1) byte |= kShrinkSet | kShrinkOn;
    if (ramAllocation) byte |= kRamOlder;
    if (dpmem) byte |= kDpmemKeep;
    return byte;
}

std::uint8_t BiosFlagCount(std::uint32_t firmwareVersion) {
    // 0x1B0000 itself still gets 1 byte; 0x1B0001 is the first version to get 2. The top byte of
    // the version word is ignored.
    return (firmwareVersion & 0xFFFFFF) > kTwoFlagBytesFirmware ? 2 : 1;
}

// ---- the screens -----------------------------------------------------------------------------

void ConfigureController(CController* c) {
    if (c == nullptr) return;
    CTagMenu menu(&MenuConfContr, 0);
    int alarm = 0;
    // A failed query counts as no alarm, so the menu opens without the alarm line and its keys
    // instead of stopping with an error.
    if (!c->GetAudibleAlarm(&alarm)) alarm = 0;
    DisableConfigureEntries(menu, *c);
    if (!menu.IsValid() || !menu.SetUp(nullptr, alarm ? MyGetMessage("M1022") : nullptr)) return ShowMenuError();
    static const int kAlarmKeys[] = {kF2, kF4, -1};
    int lastTag = 0;
    for (;;) {
        const int result = menu.Select(lastTag, alarm ? kAlarmKeys : nullptr);
        // Keys and entry tags come back through the same result, so the alarm keys are dealt with
        // before the tag search. Either key ends the menu, whether or not the alarm could be
        // turned off.
        if (result == kF2 || result == kF4) {
            // The notice says the alarm is off; a refusal says why it is not.
            if (c->SetAudibleAlarm(false))
                MBoxAnyKey(MyGetMessage("M5012"), 0, 1);
            else
                Error(c->GetError());
            return;
        }
        if (result == kModalEscape) return;
        const ConfigureEntry* entry = nullptr;
        for (const ConfigureEntry& e : kConfigureEntries)
            if (e.tag == result && e.screen != nullptr) entry = &e;
        // A result with no usable entry is treated as a menu failure.
        if (entry == nullptr) return ShowMenuError();
        // Remembered so that the cursor is on the same entry when the screen returns.
        lastTag = result;
        entry->screen(c);
    }
}

void ContrSettings(CController* c) {
    if (c == nullptr) return;
    // Stays untouched for the whole dialog; SaveSettings compares the edited copy against it to
    // see what to write.
    const SettingsValues before = ReadSettingsValues(*c);
    SettingsValues v = before;
    const ChannelForm form = ClassifyChannels(*c);
    // The three-line form is the four-line record without its bus speed line.
    CombiMenuDef threeLines = MenuContrSettingsWithDomainValidation;
    threeLines.groupSize = 3;
    threeLines.entries[kFixedEntries + 3] = {nullptr, -1};
    // The definition must have the same lines per channel as the form, since FillSettings and
    // ChannelLineOf count by the form.
    const CombiMenuDef* def = form.allSata                  ? &MenuContrSettingsATA
                              : form.linesPerChannel == 4 ? &MenuContrSettingsWithDomainValidation
                              : form.linesPerChannel == 3 ? &threeLines
                                                          : &MenuContrSettings;
    // Two SCSI channels with 4 lines each give 8 list lines, and with the 13 fixed entries 21 in
    // all. An all-SATA controller has none.
    const int listLines = form.allSata ? 0 : form.linesPerChannel * static_cast<int>(form.scsi.size());
    CCombiMenu dialog(def, kFixedEntries + listLines, 0);
    static const int kKeys[] = {kF9, -1};
    // F2 and F4 are offered only with the advanced cache option, together with the hint line
    // passed to SetUp.
    static const int kCacheKeys[] = {kF9, kF2, kF4, -1};
    int last = 0;
    for (;;) {
        // Refilled on each turn because one choice can alter a second entry, as with flash setup
        // and Ctrl-G.
        FillSettings(dialog, *c, v, form);
        if (!dialog.IsValid() || !dialog.SetUp(nullptr, bAdvCache ? MyGetMessage("M1024") : nullptr))
            return ShowMenuError();
        if (form.allSata) {
            dialog.DisableEntry(kTagCdromBoot);
            dialog.DisableEntry(kTagImmediateStart);
        }
        if (BlockVersionOf(*c) <= kBiosDrivesBlock) dialog.DisableEntry(kTagBiosDrives);
        const int result = dialog.Select(last, bAdvCache ? kCacheKeys : kKeys);
        if (result == kModalEscape) break;
        if (result == kF9) {
            SwitchBuildMode(c);
        } else if (result == kF2 || result == kF4) {
            AdvCacheConfig(c);
        } else if (result >= kFixedEntries && result < kFixedEntries + listLines) {
            last = result;
            // The fixed entries are taken off so that channel lines count from 0, as ChannelLineOf
            // expects.
            ChooseChannelValue(*c, result - kFixedEntries, form, v.settings);
        } else if (result >= 0 && result < kFixedEntries) {
            last = result;
            ChooseFixed(*c, result, v);
        } else {
            return ShowMenuError();
        }
    }
    // Only Escape leads here, and it is therefore the way to the save question; the menu errors
    // above return and drop the edits.
    SaveSettings(c, before, v, form);
}

void AdvContrSettings(CController* c) {
    if (c == nullptr) return;
    const std::uint8_t flags = c->GetConfigBlock()[kBlockFlags];
    // Reads the two shrink bits the way AdvancedFlagByte writes them: without the set bit the
    // value is 2, automatic, and otherwise the on bit gives 0 or 1.
    int shrink = (flags & kShrinkSet) == 0 ? 2 : Bit(flags, kShrinkOn);
    int ram = Bit(flags, kRamOlder);
    int dpmem = Bit(flags, kDpmemKeep);
    const int shrinkBefore = shrink, ramBefore = ram, dpmemBefore = dpmem;
    CTagMenu menu(&MenuAdvContrSettings, 0);
    int last = 0;
    for (;;) {
        menu.SetMenuEntryByTag(0, ValueText(MenuOnOffAuto, shrink));
        menu.SetMenuEntryByTag(1, ValueText(MenuAutoClassic, ram));
        menu.SetMenuEntryByTag(2, ValueText(MenuDPMEM, dpmem));
        if (!menu.IsValid() || !menu.SetUp()) return ShowMenuError();
        const int result = menu.Select(last);
        if (result == kModalEscape) break;
        if (result == 0) SelectEntry(&MenuOnOffAuto, &shrink);
        else if (result == 1) SelectEntry(&MenuAutoClassic, &ram);
        else if (result == 2) SelectEntry(&MenuDPMEM, &dpmem);
        else return ShowMenuError();
        last = result;
    }
    // Nothing is asked or written when the values end up where they began, even if they were
    // changed in between.
    if (shrink == shrinkBefore && ram == ramBefore && dpmem == dpmemBefore) return;
    if (!Ask("M3001")) return;
    std::uint8_t record[rec::kSize];
    if (!c->GetConfigRecord(record)) return Error(c->GetError());
    // Byte 103 goes along unchanged whenever the firmware takes two bytes.
    record[rec::kFirstOptionCount] = BiosFlagCount(c->GetFirmwareVersion());
    // Starts from the block's byte so that Ctrl-G, flash setup and CD-ROM boot, which share it,
    // keep their settings.
    record[kRecordFlags] = AdvancedFlagByte(c->GetConfigBlock()[kBlockFlags], shrink, ram, dpmem);
    record[kRecordFlags + 1] = c->GetConfigBlock()[kBlockFlags + 1];
    if (!c->WriteConfigBlock(record)) Error(c->GetError());
}

void PeriodicTaskConfig(CController* c) {
    if (c == nullptr) return;
    const PeriodicValues before = ReadPeriodicValues(*c);
    PeriodicValues v = before;
    // Older firmware has no hot fix drive test: the menu ends after the error handling.
    const bool hotFixTest = FirmwareOf(*c) > kHotFixTestFirmware;
    CTagMenu menu(&MenuPeriodicTasks, 0, hotFixTest ? -1 : 3);
    int last = 0;
    for (;;) {
        FillPeriodicMenu(menu, v);
        if (!menu.IsValid() || !menu.SetUp()) return ShowMenuError();
        const int result = menu.Select(last);
        if (result == kModalEscape) break;
        if (result < 0 || result > 3) return ShowMenuError();
        last = result;
        if (result == 0) SelectEntry(&MenuPeriodicVerifyDays, &v.period);
        if (result == 1) ChooseHour(v.hour);
        if (result == 2) SelectEntry(&MenuPVError, &v.errorHandling);
        // A result of 1 means the hot fix test period has already been written, and the menu
        // closes. Edits made to the other three entries before that still go through the save
        // steps below.
        if (result == 3 && HotFixTestPeriodConfig(c) == 1) break;
    }
    // The hot fix test is left out of the comparison because its own screen asks and writes by
    // itself.
    if (v.period == before.period && v.hour == before.hour && v.errorHandling == before.errorHandling) return;
    if (!Ask("M3001")) return;
    std::uint8_t record[rec::kSize];
    if (!c->GetConfigRecord(record)) return Error(c->GetError());
    record[rec::kSecondOptionCount] = kExtendedCount;
    // Packs the byte as ReadPeriodicValues takes it apart: hour 19 and period 5 give 0x98 + 0x05 =
    // 0x9D.
    record[kRecordExtended + 1] = static_cast<std::uint8_t>((v.hour << kHourShift) | v.period);
    // The remaining bits come from the record fetched after the menu closed, not from values read
    // when the screen opened, as the hot fix screen may have written this byte in between.
    record[kRecordExtended] = static_cast<std::uint8_t>((record[kRecordExtended] & ~kParityRepair) |
                                                        (v.errorHandling ? kParityRepair : 0));
    if (!c->SetConfigRecord(record)) return Error(c->GetError());
    // Offered only after a successful write. It also appears when just the hour or the error
    // handling changed, provided a period is set.
    OfferParityVerify(c, v.period);
}

int HotFixTestPeriodConfig(CController* c) {
    if (c == nullptr) return 0;
    constexpr int kEveryMinute = 2;
    const int current = ReadPeriodicValues(*c).hotFixTest;
    CTagMenu menu(&MenuPeriodicHotFixTest, 0);
    if (!bAdminMode) menu.HideEntry(kEveryMinute);
    if (!menu.IsValid() || !menu.SetUp()) {
        ShowMenuError();
        return 0;
    }
    // Without admin mode the every-minute entry is hidden, so when it is the present setting the
    // cursor starts on entry 0 instead. Choosing that entry then counts as a change.
    const int chosen = menu.Select(!bAdminMode && current == kEveryMinute ? 0 : current);
    if (chosen < 0 || chosen == current) return 0;
    if (!Ask("M3001")) return 0;
    MBoxBusyOn(MyGetMessage("M2000"), 0);
    std::uint8_t record[rec::kSize];
    bool written = c->GetConfigRecord(record);
    if (written) {
        // Raises the count to at least the two extended bytes but does not lower a larger one
        // already in the record.
        record[rec::kSecondOptionCount] = std::max(record[rec::kSecondOptionCount], kExtendedCount);
        record[kRecordExtended] = static_cast<std::uint8_t>((record[kRecordExtended] & ~kHotFixMask) |
                                                            (chosen << kHotFixShift));
        written = c->SetConfigRecord(record);
    }
    // The busy box is closed on success and failure alike, and before the error box is shown.
    MBoxBusyOff();
    if (!written) {
        Error(c->GetError());
        return 0;
    }
    // Returned only after a completed write; cancelling, keeping the value or an error gives 0,
    // and PeriodicTaskConfig then stays open.
    return 1;
}

int ViewBBUInfo(CController* c) {
    if (c == nullptr) return 0;
    CBbuInfo bbu(c);
    if (!bbu.IsValid()) {
        Error(bbu.GetError());
        return 0;
    }
    constexpr int kLines = 5;
    CHRollMenu list(&MenuViewBBUInfo, kLines, 1);
    char line[kEntryTextSize];
    FormatBuffer(line, " Charge level:  %-5d mAh ", static_cast<int>(bbu.GetChargeLevel()));
    list.SetMenuEntry(0, line);
    const int millivolts = bbu.GetVoltage();
    // Millivolts are shown as volts with the remainder padded to three digits, so 3050 reads
    // "3.050" and not "3.50".
    FormatBuffer(line, " Voltage ....:  %d.%03d V ", millivolts / 1000, std::abs(millivolts % 1000));
    list.SetMenuEntry(1, line);
    const int celsius = bbu.GetTemperature();
    // The literals are split because C and F are hex digits and would otherwise be drawn into the
    // \xF8 escape, the degree sign of the console's code page. Integer arithmetic is used for
    // Fahrenheit: 25 gives 225 / 5 + 32 = 77.
    FormatBuffer(line, " Temperature : %3d\xF8" "C /%3d\xF8" "F ", celsius, celsius * 9 / 5 + 32);
    list.SetMenuEntry(2, line);
    // The texts are held in named strings so that the pointers from c_str stay valid while the
    // lines are formatted.
    const std::string status = bbu.GetStatusText();
    const std::string fault = bbu.GetFaultStatusText();
    FormatBuffer(line, " Status .....:  %s", status.c_str());
    list.SetMenuEntry(3, line);
    FormatBuffer(line, " Fault status:  %s", fault.c_str());
    list.SetMenuEntry(4, line);
    if (!list.IsValid() || !list.SetUp()) {
        ShowMenuError();
        return 0;
    }
    // Enter does nothing here; the page stays until Escape.
    while (list.Select(list.GetIndex()) >= 0) {
    }
    return 1;
}

void CtrClearLogBuf(CController* c) {
    if (c == nullptr) return;
    // Asked in the error colours, since the log cannot be brought back from here; anything but yes
    // leaves it alone.
    if (!Ask("M3074", 1)) return;
    MBoxBusyOn(MyGetMessage("M2000"), 0);
    const bool cleared = c->ClearLogBuffer();
    // Taken down before the result is looked at, so an error box does not open on top of the busy
    // box.
    MBoxBusyOff();
    if (!cleared) Error(c->GetError());
}
