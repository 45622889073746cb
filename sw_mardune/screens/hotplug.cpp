/*
 * Takes a disk into a running controller, either as a new disk, in place of an array member, or as
 * a further mirror component. An exchange settles the place (channel and target), begins hot plug,
 * asks or tells the operator to act, and then has the controller check and take over the disk.
 * Once hot plug has begun, a way out that the controller's own closing step does not cover has to
 * end it. Refreshes and rescans rebuild the drive lists, so drive and array numbers are carried
 * across them and turned back into indexes afterwards. The places on offer pass through one shared
 * list, which is refilled for each question.
 */
#include "hotplug.h"

#include <cstdio>

#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_settings.h>
#include <rqdx/records/config_block.h>
#include <rqdx/records/device_info.h>
#include <vemorlib/controller.h>

#include "adrive.h"
#include "adrive_menu.h"
#include "console_options.h"
#include "error_display.h"
#include "ldrive.h"
#include "messages.h"
#include "my_menu.h"
#include "repair.h"

// Each entry holds the channel in the high byte and the target in the low byte: channel 1, target
// 5 is 0x0105, or 261. The menu's entry index is also the index into this list, so it must not
// change while the menu is open.
CList<std::uint16_t> lstChnID;

namespace {

namespace hp = rqdx::settings::hotplug;
namespace di = rqdx::deviceinfo;

// Compared with the low 16 bits of a disk's logical drive field to find free disks, and used as
// the starting value of "made" before the controller reports a drive number.
constexpr std::uint16_t kNoDrive = 0xFFFF;
constexpr int kAllTargets = 16;
constexpr int kSinglePortSataTargets = 2;
constexpr int kSataTargets = 4;
constexpr std::uint8_t kSinglePortSata = 65;
constexpr int kFormat = hp::kFormatCurrent;

// Where a disk goes in, and how the questions name it.
struct Place {
    // -1 means not chosen yet. On a Fibre Channel place the target may stay -1 even after the
    // choice, because only the channel is chosen there.
    int channel = -1;
    int target = -1;
};

// On Fibre Channel the target is dropped, so all disks of such a channel fall together into one
// entry: channel 2, target 7 gives 519 on other channels but 512 on Fibre Channel.
std::uint16_t PlaceValue(const CController& c, int channel, int target) {
    const int low = c.IsFibreChannel(channel) ? 0 : (target & 0xFF);
    return static_cast<std::uint16_t>((channel << 8) + low);
}

void AddUnique(std::uint16_t value) {
    if (lstChnID.IndexOf(value) < 0) lstChnID.Add(value);
}

// The number of targets to ask the controller about: 16 on a channel that is not SATA, otherwise 2
// or 4 by the bus kind.
int TargetCount(const CController& c, int channel) {
    if (!c.IsSataChannel(channel)) return kAllTargets;
    return c.GetChannel(channel).GetBusKind() == kSinglePortSata ? kSinglePortSataTargets : kSataTargets;
}

const char* ChannelName(const CController& c, int channel) {
    return channel >= 0 && channel < CController::kChannels ? c.GetChannel(channel).name : "";
}

struct Label {
    char text[CPhysDrive::kLabelSize] = {};
};
// Channel 0 decides the label style for the whole controller, whatever channel the disk is on. The
// text is returned by value, so callers keep it in a local while the message is formatted from its
// pointer.
Label DiskLabel(const CController& c, int channel, int target) {
    Label l;
    FormatDeviceLabel(l.text, static_cast<std::uint32_t>(channel), target, c.IsSataChannel(0));
    return l;
}

// "name " of the device at the place, or nothing when none is there.
struct Name {
    char text[64] = {};
};
// The trailing space belongs to the name, so a message closes up without a gap when no disk is
// found at the place.
Name DiskName(const CController& c, int channel, int target) {
    Name n;
    const int i = c.FindPhysDrive(channel, target, 0);
    if (i >= 0) std::snprintf(n.text, sizeof n.text, "%s ", GetPhysDiskName(&c.GetPhysDrives()[i]));
    return n;
}

// Ends hot plug and rescans after the operator declined a disk or a check failed.
void EndAndRescan(CController& c) {
    // Hot plug must end before the rescan. Only the rescan's result decides whether an error is
    // shown.
    const bool rescanned = UnderBusyBox([&] {
        c.EndHotPlug();
        return c.Rescan();
    });
    if (!rescanned) Error(c.GetError());
}

// A failed step already ended hot plug or leaves it to the caller; its word
// is taken before the end, so that the display shows the step's own.
void EndAfterFailure(CController& c) {
    const std::uint32_t word = c.GetError();
    c.EndHotPlug();
    Error(word);
}

// On failure the message is shown and hot plug ended here, so callers just return. A logIndex of
// -1 means that no existing logical drive is tied to the place, as for a new disk or a coming hot
// fix.
bool Begin(CController& c, const Place& p, int logIndex, bool freeDisk) {
    if (UnderBusyBox([&] { return c.HotPlugAddDisk(p.channel, p.target, logIndex, freeDisk, bLock != 0); }))
        return true;
    MBoxAnyKey(MyGetMessage("M4054"), 1, 1);
    c.EndHotPlug();
    return false;
}

bool AskPlugIn(const CController& c, const Place& p) {
    const char* channelName = ChannelName(c, p.channel);
    if (c.IsFibreChannel(p.channel))
        return MBoxYesNo(FormatMessageText(bLock ? "M2011" : "M2016", channelName), 1) != 0;
    const Label label = DiskLabel(c, p.channel, p.target);
    return MBoxYesNo(FormatMessageText(bLock ? "M2010" : "M2015", channelName, label.text), 1) != 0;
}

// Returns the host drive's number and not its index, because the number is still usable after a
// rescan. Links outside the list are skipped; -1 means the array has no listed host drive.
int FirstHostNumber(const CController& c, const CArrayDrive& a) {
    for (int link : a.GetHostDriveLinks())
        if (link >= 0 && link < c.GetHostDrives().Count()) return c.GetHostDrives()[link].GetNumber();
    return -1;
}

// The first link alone decides. An array without host drives, or with a first link outside the
// list, does not count as a cluster array.
bool IsClusterArray(const CController& c, const CArrayDrive& a) {
    const KRXArray<int>& links = a.GetHostDriveLinks();
    if (links.Count() == 0) return false;
    const int link = links[0];
    return link >= 0 && link < c.GetHostDrives().Count() && c.GetHostDrives()[link].IsClusterType1();
}

// The pointer leads into the controller's list, so look the array up again after any step that
// rebuilds the lists.
CArrayDrive* ArrayByNumber(CController& c, int number) {
    const int i = c.FindArrayDrive(number);
    return i >= 0 ? &c.GetArrayDrives()[i] : nullptr;
}

// An index outside the list is ignored, so callers can pass the result of a failed lookup
// directly.
void NameDrive(CController& c, int logIndex, int channel, int target) {
    if (logIndex < 0 || logIndex >= c.GetLogDrives().Count()) return;
    char name[16];
    HotPlugDriveName(name, channel, target);
    c.GetLogDrives()[logIndex].SetName(name);
}

}  // namespace

// Channel 1, target 5 becomes "PD_B005". The mask keeps the target within three digits, 0 to 255.
void HotPlugDriveName(char (&name)[16], int channel, int target) {
    std::snprintf(name, sizeof name, "PD_%c%03d", static_cast<char>('A' + channel), target & 0xFF);
}

// ---- the target list and its choice ----

int HotPlugCreateTargetIDList(CController* controller, int* channel, int* target, int clusterOnly) {
    // The order matters: the preset place goes in first and so becomes menu entry 0, followed by
    // the disks without a logical drive, and then the targets the controller reports for each
    // channel.
    lstChnID.Clear();
    if (controller == nullptr) return 1;
    CController& c = *controller;
    if (channel != nullptr && *channel != -1) lstChnID.Add(PlaceValue(c, *channel, target != nullptr ? *target : 0));

    for (const CPhysDrive& d : c.GetPhysDrives()) {
        if (d.GetDeviceType() != di::kTypeDisk) continue;
        if (static_cast<std::uint16_t>(le::get32(d.GetInfo(), di::kLogicalDrive)) != kNoDrive) continue;
        AddUnique(PlaceValue(c, d.GetChannelIndex(), d.GetTargetId()));
    }

    // One bit per channel, used only when clusterOnly is set: a mask of 5 then lets channels 0 and
    // 2 through and skips channel 1.
    const std::uint8_t mask = c.GetConfigBlock()[rqdx::configblock::kClusterMask];
    const int channels = c.GetSummary().channelCount;
    for (int ch = 0; ch < channels && ch < CController::kChannels; ++ch) {
        if (clusterOnly && ((mask >> ch) & 1) == 0) continue;
        // One entry stands for the whole Fibre Channel channel, so the controller is not asked for
        // its targets. The entry may already be there from a preset or a free disk.
        if (c.IsFibreChannel(ch)) {
            AddUnique(PlaceValue(c, ch, 0));
            continue;
        }
        const int n = TargetCount(c, ch);
        // The channel and count go in, and the bitmap is read back from the same record. Since it
        // starts zeroed, a call that leaves the bitmap alone adds no targets.
        std::uint8_t record[hp::kTargetsSize] = {};
        record[hp::kTargetsChannel] = static_cast<std::uint8_t>(ch);
        record[hp::kTargetsCount] = static_cast<std::uint8_t>(n);
        c.HotPlugCreateTargetList(record);
        // Target t is bit t % 8 of byte t / 8, so target 10 is bit 2 of the second bitmap byte.
        for (int t = 0; t < n; ++t)
            if ((record[hp::kTargetsBitmap + t / 8] >> (t % 8)) & 1) lstChnID.Add(static_cast<std::uint16_t>((ch << 8) + t));
    }
    return 1;
}

// Both pointers serve as input and output: a channel other than -1 presets the first entry, and
// the choice is written back. On a return of 0 they keep their old values.
int HotPlugGetTargetID(CController* controller, int* channel, int* target, int clusterOnly) {
    if (controller == nullptr || channel == nullptr || target == nullptr) return 0;
    CController& c = *controller;
    HotPlugCreateTargetIDList(controller, channel, target, clusterOnly);
    const int n = lstChnID.Count();
    if (n == 0) {
        MBoxAnyKey("No free SCSI Targets!", 1, 1);
        return 0;
    }
    const bool sata = c.IsSataChannel(0);
    const RollMenuDef& record = sata ? MenuTrgtID_ATA : MenuTrgtID;
    CHRollMenu menu(&record, n, 0);
    if (!menu.IsValid()) {
        MBoxAnyKey(MyGetMessage("M4000"), 1, 1);
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        const int ch = lstChnID.Get(i) >> 8;
        char id[8];
        if (c.IsFibreChannel(ch))
            std::snprintf(id, sizeof id, "* (any)");
        else
            std::snprintf(id, sizeof id, "%d", lstChnID.Get(i) & 0xFF);
        char line[kEntryTextSize];
        if (sata)
            std::snprintf(line, sizeof line, "%c:%s", static_cast<char>('A' + ch), id);
        else
            std::snprintf(line, sizeof line, "Channel: %s  ID: %s", ChannelName(c, ch), id);
        menu.SetMenuEntry(i, line);
    }
    if (!menu.SetUp(record.title)) {
        MBoxAnyKey(MyGetMessage("M4000"), 1, 1);
        return 0;
    }
    const int chosen = menu.Select(0);
    // A cancelled menu gives an index outside the list. Otherwise the entry is split again: 261
    // gives channel 1 and target 5, while a Fibre Channel entry gives target -1.
    if (chosen < 0 || chosen >= n) return 0;
    *channel = lstChnID.Get(chosen) >> 8;
    *target = c.IsFibreChannel(*channel) ? -1 : (lstChnID.Get(chosen) & 0xFF);
    return 1;
}

// ---- a new disk ----

int HotPlugAddDisk(CController* controller, int makeLogDrive, std::uint32_t* number, int channel, int target) {
    // A channel of -1 makes the operator choose the place; a given channel is used without asking.
    // Returns 1 only after HotPlugFinish has succeeded.
    if (controller == nullptr) return 0;
    CController& c = *controller;
    Place p{channel, target};
    if (p.channel == -1 && !HotPlugGetTargetID(controller, &p.channel, &p.target, 0)) return 0;
    if (!Begin(c, p, -1, false)) return 0;
    // Declining at this point only needs hot plug ended. After the disk check below, declining
    // also calls for a rescan.
    if (!AskPlugIn(c, p)) {
        c.EndHotPlug();
        return 0;
    }
    // The target is passed by address, so the check can change it, and the later steps use the
    // value it leaves. ReplaceInPlace passes the old member's capacity here; a new disk has no
    // member to match, hence 0.
    if (!UnderBusyBox([&] { return c.HotPlugCheckDisk(p.channel, &p.target, 0, kFormat); })) {
        EndAfterFailure(c);
        return 0;
    }
    // DiskName searches the physical drive list, so the list must be read again before the new
    // disk can be named in the question.
    c.RefreshPhysDrives();
    const Name name = DiskName(c, p.channel, p.target);
    const Label label = DiskLabel(c, p.channel, p.target);
    if (!MBoxYesNo(FormatMessageText("M2026", name.text, label.text, ChannelName(c, p.channel)), 0)) {
        EndAndRescan(c);
        return 0;
    }
    int made = kNoDrive;
    if (!UnderBusyBox([&] { return c.HotPlugFinish(p.channel, p.target, &made, makeLogDrive == 0, true, kFormat); })) {
        Error(c.GetError());
        return 0;
    }
    // "made" is a drive number. The lists have to be refreshed before it can be turned into the
    // index that NameDrive needs.
    if (makeLogDrive != 0) {
        UnderBusyBox([&] {
            c.RefreshDrives();
            NameDrive(c, c.FindLogDrive(made), p.channel, p.target);
            return true;
        });
    }
    // Written whether or not a logical drive was asked for; it is 65535 if HotPlugFinish left the
    // starting value in place.
    if (number != nullptr) *number = static_cast<std::uint32_t>(made);
    return 1;
}

// ---- a member of an array drive ----

FailedMemberTest HotPlugFailedMemberTest(const CController& controller, const CLogDrive& drive) {
    // Finds the drive's own entry and an entry with a non-zero state whose drive has a zero byte
    // 8. With members 3, 4, 5 and states 0, 1, 0, testing drive 5 gives ownEntry 2 and, if drive
    // 4's byte 8 is zero, failedEntry 1. If several entries match, the last one wins. A drive
    // outside any listed array, or with its own byte 8 set, returns the untouched defaults.
    FailedMemberTest test;
    if (drive.GetArrayEntryByte8() != 0) return test;
    const int arrayIndex = drive.GetArrayIndex();
    if (arrayIndex < 0 || arrayIndex >= controller.GetArrayDrives().Count()) return test;
    const CArrayDrive& a = controller.GetArrayDrives()[arrayIndex];
    for (int i = 0; i < a.GetEntryCount(); ++i) {
        const int member = a.GetComponentDrive(i);
        if (member == drive.GetNumber()) test.ownEntry = i;
        if (a.GetComponentState(i) == 0) continue;
        const int index = controller.FindLogDrive(member);
        if (index >= 0 && controller.GetLogDrives()[index].GetArrayEntryByte8() == 0) test.failedEntry = i;
    }
    return test;
}

int HotPlugReplaceLogDrive(CController* controller, CLogDrive* drive) {
    if (controller == nullptr || drive == nullptr) return 0;
    CController& c = *controller;
    // Tested before the operator is asked for a place. HotPlugReplaceLogDrive2 repeats the test
    // because it can also be called directly.
    if (HotPlugFailedMemberTest(c, *drive).Blocks()) {
        MBoxAnyKey(MyGetMessage("M5017"), 1, 1);
        return 0;
    }
    const int arrayIndex = drive->GetArrayIndex();
    const bool clusterOnly =
        arrayIndex >= 0 && arrayIndex < c.GetArrayDrives().Count() && IsClusterArray(c, c.GetArrayDrives()[arrayIndex]);
    // A missing member, or one whose disk is not listed, has no place to preset.
    Place p;
    const KRXArray<int>& disks = drive->GetDisks();
    if (drive->GetKind() != LogDriveKind::kMissing && disks.Count() > 0 && disks[0] >= 0 &&
        disks[0] < c.GetPhysDrives().Count()) {
        p.channel = c.GetPhysDrives()[disks[0]].GetChannelIndex();
        p.target = c.GetPhysDrives()[disks[0]].GetTargetId();
    }
    // On Fibre Channel there is no target to choose, so the old disk's place is taken as it is. In
    // all other cases the operator confirms or changes the preset.
    if (p.channel == -1 || !c.IsFibreChannel(p.channel)) {
        if (!HotPlugGetTargetID(controller, &p.channel, &p.target, clusterOnly ? 1 : 0)) return 0;
    }
    return HotPlugReplaceLogDrive2(controller, drive, p.channel, p.target);
}

namespace {

// The new disk becomes a dedicated hot fix of the array.
int ReplaceByHotFix(CController& c, int arrayNumber, const Place& p) {
    CArrayDrive* a = ArrayByNumber(c, arrayNumber);
    // A single old-format member is enough to have the new disk set up in the old format.
    const int format = a != nullptr && a->HasOldFormatMember() ? hp::kFormatOld : kFormat;
    int made = kNoDrive;
    if (!UnderBusyBox([&] { return c.HotPlugReplaceDisk(p.channel, p.target, &made, false, true, format); })) {
        EndAfterFailure(c);
        return 0;
    }
    // The array is looked up again by number, as the earlier pointer is not carried over the
    // replacement. If the array is no longer listed there is nothing to add a hot fix to, and the
    // finished disk replacement counts as success.
    a = ArrayByNumber(c, arrayNumber);
    if (a == nullptr) return 1;
    MBoxBusyOn(BusyBoxText(), 0);
    const int newIndex = c.FindLogDrive(made);
    if (newIndex < 0) {
        MBoxBusyOff();
        Error(vemorErrDiskNotFound);
        return 0;
    }
    a->AddComponent(newIndex);
    // Taken now because the rescan below invalidates the array pointer, while maintenance mode
    // still has to be stopped afterwards.
    const int maintenanceDrive = FirstHostNumber(c, *a);
    if (!AdrStartMaintMode(a, 0)) {
        MBoxBusyOff();
        return 0;
    }
    // The add's own rescan would free the array before its word could be
    // read: the word is taken first, then the lists are read again, and the
    // maintenance mode ends by the number it was started with.
    bool added = a->AddHotFix(false, false);
    std::uint32_t word = added ? 0 : a->GetError();
    // A failed rescan turns a successful add into a failure and reports the controller's error
    // word. Maintenance mode is stopped on either outcome, unless the array had no host drive.
    if (added && !c.Rescan()) {
        added = false;
        word = c.GetError();
    }
    if (maintenanceDrive >= 0) c.StopMaintMode(maintenanceDrive);
    MBoxBusyOff();
    if (!added) {
        Error(word);
        return 0;
    }
    return 1;
}

// The new disk takes the member's place.
int ReplaceInPlace(CController& c, int arrayNumber, int driveNumber, std::uint32_t capacity, bool failedFound,
                   const Place& given) {
    // The check may move the target in this copy, while "given" keeps the place the operator was
    // told to use, for the comparison below.
    Place p = given;
    if (!UnderBusyBox([&] { return c.HotPlugCheckDisk(p.channel, &p.target, capacity, kFormat); })) {
        // The error is shown before EndAndRescan, whose own controller calls could replace the
        // word.
        Error(c.GetError());
        EndAndRescan(c);
        return 0;
    }
    c.RefreshPhysDrives();
    if (failedFound) {
        const Name name = DiskName(c, p.channel, p.target);
        const Label label = DiskLabel(c, p.channel, p.target);
        // The message depends on whether the disk turned up where it was expected: asked for at
        // target 3 and found at 5, it gets M2027.
        const char* id = p.target == given.target ? "M2025" : "M2027";
        if (!MBoxYesNo(FormatMessageText(id, name.text, label.text, ChannelName(c, p.channel)), 0)) {
            EndAndRescan(c);
            return 0;
        }
    }
    // The member's index is looked up from its number at this moment, since an index taken before
    // the check may no longer fit the list.
    if (!UnderBusyBox([&] { return c.HotPlugReplace(p.channel, p.target, c.FindLogDrive(driveNumber), true); })) {
        Error(c.GetError());
        return 0;
    }
    if (ArrayByNumber(c, arrayNumber) == nullptr) return 1;
    // The rescan renumbered the devices: the new disk is found again by its address.
    UnderBusyBox([&] {
        const int disk = c.FindPhysDrive(p.channel, p.target, 0);
        if (disk >= 0) NameDrive(c, c.GetPhysDrives()[disk].GetLogDriveLink(), p.channel, p.target);
        return true;
    });
    return 1;
}

}  // namespace

int HotPlugReplaceLogDrive2(CController* controller, CLogDrive* drive, int channel, int target) {
    if (controller == nullptr || drive == nullptr) return 0;
    CController& c = *controller;
    const int arrayIndex = drive->GetArrayIndex();
    if (arrayIndex < 0 || arrayIndex >= c.GetArrayDrives().Count()) return 0;
    const CArrayDrive& array = c.GetArrayDrives()[arrayIndex];
    // Everything needed later is copied out here, because "drive" and "array" refer to list
    // entries that the following steps may rebuild.
    const int arrayNumber = array.GetNumber();
    const int driveNumber = drive->GetNumber();
    const int driveIndex = c.FindLogDrive(driveNumber);
    const std::uint32_t capacity = drive->GetCapacity();
    // Decides the path: when set, the new disk becomes a hot fix and hot plug begins without a
    // drive index; otherwise the disk takes over the member's own drive.
    const bool takenByHotFix = drive->GetArrayEntryByte8() != 0;
    const FailedMemberTest test = HotPlugFailedMemberTest(c, *drive);
    if (test.Blocks()) {
        MBoxAnyKey(MyGetMessage("M5017"), 1, 1);
        return 0;
    }
    Place p{channel, target};
    // Without an address for the member's disk the operator says where the new one goes.
    if (p.channel < 0 && !HotPlugGetTargetID(controller, &p.channel, &p.target, IsClusterArray(c, array) ? 1 : 0))
        return 0;
    const bool failedFound = test.failedEntry >= 0;
    if (!Begin(c, p, takenByHotFix ? -1 : driveIndex, failedFound)) return 0;

    const Name name = DiskName(c, p.channel, p.target);
    if (c.IsFibreChannel(p.channel)) {
        MBoxAnyKey(FormatMessageText("M2024", name.text, ChannelName(c, p.channel), p.target), 1, 1);
    } else {
        const Label label = DiskLabel(c, p.channel, p.target);
        MBoxAnyKey(FormatMessageText("M2023", name.text, ChannelName(c, p.channel), label.text), 1, 1);
    }
    if (takenByHotFix) return ReplaceByHotFix(c, arrayNumber, p);
    return ReplaceInPlace(c, arrayNumber, driveNumber, capacity, failedFound, p);
}

// ---- a mirror component ----

int HotPlugMdrAddMirrorComp(CMirrorDrive* mirror, int channel, int target) {
    if (mirror == nullptr || mirror->GetController() == nullptr || mirror->GetFirstComponent() == nullptr) return 0;
    CController& c = *mirror->GetController();
    // Saved before the first HotPlugAddDisk, which refreshes the drive lists and may leave the
    // mirror's component pointers stale.
    const int firstNumber = mirror->GetFirstComponent()->GetNumber();
    const std::uint32_t firstCapacity = mirror->GetFirstComponent()->GetCapacity();
    int newIndex = -1;
    // Repeats until a disk fits or the operator gives up. With a first component of 70000 sectors,
    // a disk of 69999 is refused and its new logical drive removed again, so that no unusable
    // drive is left behind; an equal size is accepted.
    for (;;) {
        std::uint32_t made = kNoDrive;
        bool added = HotPlugAddDisk(&c, 1, &made, channel, target) != 0;
        if (added) {
            newIndex = c.FindLogDrive(static_cast<int>(made));
            if (newIndex < 0 || c.GetLogDrives()[newIndex].GetCapacity() < firstCapacity) {
                MBoxAnyKey(MyGetMessage("M5025"), 0, 1);
                if (newIndex >= 0) RemoveLdr(&c, newIndex);
                added = false;
            }
        }
        if (added) break;
        if (!MBoxYesNo(MyGetMessage("M3112"), 0)) return 0;
    }
    // Found again by number, since the adds in the loop have rebuilt the list.
    const int firstIndex = c.FindLogDrive(firstNumber);
    if (firstIndex < 0) return 0;
    CLogDrive& first = c.GetLogDrives()[firstIndex];
    if (!LdrStartMaintMode(&first, 1)) return 0;
    MBoxBusyOn(BusyBoxText(), 0);
    bool linked = false;
    std::uint32_t word = 0;
    const int mirrorIndex = first.GetMirrorIndex();
    // An existing mirror takes the new drive itself, after Remove when components are missing. If
    // the first drive is in no listed mirror, the link starts from that drive instead.
    if (mirrorIndex >= 0 && mirrorIndex < c.GetMirrorDrives().Count()) {
        CMirrorDrive& m = c.GetMirrorDrives()[mirrorIndex];
        if (m.GetInfo().missingCount > 0) m.Remove(false);
        m.AddComponent(newIndex);
        linked = m.LinkComponents(false);
        word = m.GetError();
    } else {
        first.AddComponent(newIndex);
        linked = first.LinkComponents(false);
        word = first.GetError();
    }
    // Maintenance mode is stopped whether or not the link succeeded. The error word was read
    // before this, so the display shows the link's own error.
    LdrStopMaintMode(&first, 1);
    MBoxBusyOff();
    if (!linked) Error(word);
    return linked ? 1 : 0;
}
