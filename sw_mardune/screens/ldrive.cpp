/*
 * Runs the console's logical-drive dialogs on one CController: it lists the drives, acts on the
 * highlighted one and turns free disks into a new drive. SetupLogicalDrives is the main loop;
 * Enter on a drive leads to ConfigureLogicalDrive, and Enter on the extra last line leads through
 * SelectLdrDisks and CreateLogicalDrive to SendCreation. Choices travel as indexes into the
 * controller's lists, and a rescan may replace the objects behind them, so error words are taken
 * before it. Reloading, removing, unloading and creating run inside maintenance mode for all
 * drives, which is left again before the dialog goes on.
 */
#include "ldrive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_record.h>
#include <rqdx/records/device_info.h>
#include <rqdx/records/drive_info.h>
#include <vemorlib/controller.h>

#include "adrive.h"
#include "console_options.h"
#include "error_display.h"
#include "hdrive.h"
#include "mdrive.h"
#include "messages.h"
#include "my_menu.h"
#include "pdrive.h"
#include "repair.h"

namespace di = rqdx::deviceinfo;
namespace dr = rqdx::driveinfo::record;

namespace {

constexpr int kBlankKey = ' ';
constexpr int kAllDrives = -1;
// Compared with the low 16 bits of a disk's logical-drive field; a disk holding any other value
// belongs to a drive already.
constexpr std::uint16_t kNoDrive = 0xFFFF;
// Bit 15 of a drive number is a mark, not part of the number shown; LdrSelectCandidates keeps
// drives that carry it out of arrays.
constexpr std::uint16_t kSpecialBit = 0x8000;
// Host drives of array drives go before a reload below this firmware version.
constexpr std::uint32_t kLastVersionDeletingHosts = 0x1EFFFF;
// Tested with <=, so every 0x1Exxxx version counts as old and 0x1F0000 is the first one past the
// limit.
constexpr std::uint32_t kReservedMinimumVersion = 0x1EFFFF;
// Tested with >, so the format check in MaySelect begins at version 0x210000.
constexpr std::uint32_t kFormatCheckVersion = 0x20FFFF;
constexpr std::uint8_t kClusterFromMinor = 30;
constexpr std::uint8_t kSendCreateFromMinor = 19;
constexpr std::uint8_t kOldCacheBitsMinor = 18;

// Tags of MenuConfLDrive.
constexpr int kRename = 0;
constexpr int kRemove = 1;
constexpr int kUnload = 2;
constexpr int kAddMirror = 3;

// Drops the top byte, so that versions compare by their lower three bytes alone: 0x021F0003
// becomes 0x1F0003, which is above 0x1EFFFF.
std::uint32_t LowVersion(const CController& c) { return c.GetFirmwareVersion() & 0xFFFFFF; }
bool ClusterRules(const CController& c) { return c.GetFirmwareMinor() >= kClusterFromMinor; }

// The links are indexes into the controller's host-drive list, not host numbers. Only the first
// link is looked at; an empty list or an index outside the host-drive list gives -1.
int FirstHostNumber(const CController& c, const KRXArray<int>& links) {
    if (links.Count() == 0) return -1;
    const int i = links[0];
    return i >= 0 && i < c.GetHostDrives().Count() ? c.GetHostDrives()[i].GetNumber() : -1;
}

// The pointer leads into the controller's own list, so use it at once and do not keep it across a
// rescan.
const CHostDrive* HostAt(const CController& c, const KRXArray<int>& links) {
    if (links.Count() == 0) return nullptr;
    const int i = links[0];
    return i >= 0 && i < c.GetHostDrives().Count() ? &c.GetHostDrives()[i] : nullptr;
}

// The controller's first host drive (the one the host may boot from), -1 none.
int ControllerFirstHost(const CController& c) {
    // This is a drive number, not an index; ConfirmRemoval and MaySelect compare it with a logical
    // drive's number to decide on an extra question.
    return c.GetHostDrives().Count() > 0 ? c.GetHostDrives()[0].GetNumber() : -1;
}

// The drive's first host drive: through its array drive when it is in one.
const CHostDrive* FirstHostOf(const CController& c, const CLogDrive& d) {
    // Once the drive is in a listed array, only the array's links count: an array without a host
    // drive gives null, even if the member has links of its own.
    const int a = d.GetArrayIndex();
    if (a >= 0 && a < c.GetArrayDrives().Count()) return HostAt(c, c.GetArrayDrives()[a].GetHostDriveLinks());
    return HostAt(c, d.GetHostDrives());
}

std::uint32_t Capacity(const CLogDrive& d) { return d.GetCapacity(); }
// 2048 sectors of 512 bytes make 1 MB, hence the shift by 11: 4,194,304 sectors give 2048. A
// remainder below 1 MB is dropped.
long Megabytes(std::uint64_t sectors) { return static_cast<long>(sectors >> 11); }

bool IsMissing(const CLogDrive& d) { return d.GetKind() == LogDriveKind::kMissing; }

// ---- the list ----

void RefreshUnderBusyBox(CController& c) {
    UnderBusyBox([&] { return c.RefreshDrives(); });
}

void FillDriveLine(CHRollMenu& list, int line, CController& c, const CLogDrive& d) {
    char parent[kScratchPadSize];
    // GetLdrParent answers in the shared ScratchPad, so its text is copied before anything else
    // can format into that buffer.
    std::strcpy(parent, GetLdrParent(&c, &d));
    list.SetMenuEntry(line, ' ', LdrNumberMark(d.GetNumber()), LdrShownNumber(d.GetNumber()), d.GetName(),
                      d.GetStateText(), d.GetAccessText(), Megabytes(Capacity(d)), d.GetTypeText(), parent);
}

// Reloads the logical drives; on old firmware the host drives of every
// array drive go first. Asked first, inside maintenance mode for all drives.
void LoadAll(CController& c) {
    // All three conditions must hold for the refusal, which comes before the question and before
    // maintenance mode is entered.
    if (ClusterRules(c) && c.HasFeatureBits() && c.IsClusterCapable()) {
        MBoxAnyKey(MyGetMessage("M5074"), 0, 1);
        return;
    }
    if (!MBoxYesNo(MyGetMessage("M3018"), 1)) return;
    // From here on there is no early return, so the StopMaintMode below is reached whatever fails
    // in between.
    if (!c.StartMaintMode(kAllDrives)) {
        MBoxAnyKey(MyGetMessage("M5042"), 1, 1);
        return;
    }
    // Keeps the first error word only. It is shown after the busy box is gone and maintenance mode
    // is left, so the operator does not hold the controller in that mode while reading.
    std::uint32_t failure = 0;
    MBoxBusyOn(BusyBoxText(), 0);
    if (LowVersion(c) <= kLastVersionDeletingHosts) {
        for (const CArrayDrive& a : c.GetArrayDrives())
            for (int h : a.GetHostDriveLinks()) {
                if (h < 0 || h >= c.GetHostDrives().Count()) continue;
                CHostDrive& host = c.GetHostDrives()[h];
                // A failed deletion does not stop the loop: the other host drives are still tried
                // and the reload follows in any case.
                if (!host.Delete(false) && failure == 0) failure = host.GetError();
            }
    }
    const bool reloaded = c.ResetLogDrives(true);
    MBoxBusyOff();
    c.StopMaintMode(kAllDrives);
    if (failure != 0) Error(failure);
    if (!reloaded) Error(c.GetError());
}

}  // namespace

// The mark and the shown number split one value between two columns: 0x8003 gives 's' and 3, while
// 0x0003 gives a blank and 3.
char LdrNumberMark(std::uint16_t number) { return (number & kSpecialBit) != 0 ? 's' : ' '; }
int LdrShownNumber(std::uint16_t number) { return number & ~kSpecialBit; }

// The first owner found wins, in the order mirror, array, host, pool hot fix, so a component of a
// mirror inside an array is shown under its RAID-1. An index outside its list falls through to the
// next test. The result is never null, which lets callers copy it unchecked, but it holds only
// until ScratchPad is written again.
const char* GetLdrParent(CController* controller, const CLogDrive* drive) {
    ScratchPad[0] = '\0';
    if (controller == nullptr || drive == nullptr) return ScratchPad;
    const CController& c = *controller;
    const int m = drive->GetMirrorIndex();
    if (m >= 0 && m < c.GetMirrorDrives().Count())
        return FormatScratch("RAID-1 %d", static_cast<int>(c.GetMirrorDrives()[m].GetNumber()));
    const int a = drive->GetArrayIndex();
    if (a >= 0 && a < c.GetArrayDrives().Count())
        return FormatScratch("Array  %d", static_cast<int>(c.GetArrayDrives()[a].GetNumber()));
    const int host = FirstHostNumber(c, drive->GetHostDrives());
    if (host >= 0) return FormatScratch("Host   %d", host);
    if (drive->IsPoolHotFix()) return FormatScratch("%s", MyGetMessage("M1027"));
    return ScratchPad;
}

// A null drive, or a drive without a controller, is treated like a refusal: the same message and
// 0.
int LdrStartMaintMode(CLogDrive* drive, int all) {
    CController* c = drive != nullptr ? drive->GetController() : nullptr;
    if (c != nullptr && c->StartMaintMode(all != 0 ? kAllDrives : drive->GetNumber())) return 1;
    MBoxAnyKey(MyGetMessage("M5042"), 1, 1);
    return 0;
}

// The target is worked out again from the arguments, so all must have the same value as in the
// matching LdrStartMaintMode call. A null drive is passed over, and the result is 1 even then.
int LdrStopMaintMode(CLogDrive* drive, int all) {
    CController* c = drive != nullptr ? drive->GetController() : nullptr;
    if (c != nullptr) c->StopMaintMode(all != 0 ? kAllDrives : drive->GetNumber());
    return 1;
}

int SetupLogicalDrives(CController* controller) {
    if (controller == nullptr) return 1;
    CController& c = *controller;
    RefreshUnderBusyBox(c);
    static const int kHotKeys[] = {kF2, kF4, kF3, kF10, kF5, -1};
    // The list opens on its last line; after that it keeps the highlighted one.
    int line = -1;
    // The menu is built anew on each pass, because the action before may have changed the drives,
    // their states or their number.
    for (;;) {
        const int n = c.GetLogDrives().Count();
        const bool canCreate = c.GetLogDriveBuilders().Count() > 0;
        if (line < 0) line = std::max(0, n + (canCreate ? 1 : 0) - 1);
        CHRollMenu list(&MenuSelDrive, n + (canCreate ? 1 : 0), 0);
        for (int i = 0; i < n; ++i) FillDriveLine(list, i, c, c.GetLogDrives()[i]);
        if (canCreate) list.SetMenuEntryString(n, MyGetMessage("M1009"));
        if (!list.IsValid() || !list.SetUp(MyGetMessage("M1013"), MyGetMessage("M1055"))) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 1;
        }
        int key = 0;
        const int result = list.Select(line, kHotKeys, &key);
        // Only Escape without a hot key leaves quietly; any other negative result is reported as a
        // failure before leaving.
        if (result == kModalEscape && key == 0) return 1;
        if (result < 0) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 1;
        }
        line = result;
        // The pointer is looked up anew on each pass and must not be used after an action that
        // rescans. It is null on the creation line.
        CLogDrive* drive = line < n ? &c.GetLogDrives()[line] : nullptr;
        // A missing drive keeps its line in the list, but from here on it counts as no drive, so
        // neither the hot keys nor Enter act on it.
        if (drive != nullptr && IsMissing(*drive)) drive = nullptr;
        switch (key) {
            case kF2:
            case kF4:
                if (drive != nullptr) ViewLDriveComponents(&c, drive);
                // This continue belongs to the outer loop: a hot key must not reach the Enter
                // handling below the switch, which would open the drive menu or start a creation.
                continue;
            case kF5:
                if (drive != nullptr) drive->Identify();
                continue;
            case kF10:
                RefreshUnderBusyBox(c);
                continue;
            case kF3:
                LoadAll(c);
                continue;
            default:
                break;
        }
        if (line < n) {
            if (drive != nullptr) ConfigureLogicalDrive(&c, drive);
            continue;
        }
        // Only the creation line gets this far, so the cluster rule blocks new drives but not the
        // menu of an existing one. It also closes the list.
        if (ClusterRules(c) && c.IsClusterCapable()) {
            MBoxAnyKey(MyGetMessage("M5059"), 0, 1);
            return 1;
        }
        SelectLdrDisks(&c);
    }
}

// ---- the per-drive menu ----

namespace {

// The steps depend on their order: a later EnableEntry takes back an earlier DisableEntry, so the
// exceptions that allow Unload come after the rules that forbid it.
void DisableByDrive(CTagMenu& menu, CController& c, CLogDrive& d) {
    const std::uint8_t* info = d.GetInfo();
    if (info[dr::kRemovable] == 0) menu.DisableEntry(kUnload);
    if (info[dr::kReadOnly] != 0) {
        menu.DisableEntry(kRename);
        menu.DisableEntry(kRemove);
    } else if (d.IsPoolHotFix() || d.GetArrayIndex() >= 0 || d.GetMirrorIndex() >= 0) {
        // A drive that is part of something else can be neither removed nor unloaded on its own;
        // it has to leave its array, mirror or pool first.
        menu.DisableEntry(kRemove);
        menu.DisableEntry(kUnload);
    }
    if (d.GetArrayEntryByte8() != 0 || d.IsPoolHotFix()) menu.DisableEntry(kAddMirror);
    if (ClusterRules(c)) {
        // The host drive is found through the array when there is one, so the cluster rules reach
        // array members too.
        if (const CHostDrive* host = FirstHostOf(c, d)) {
            const HostDriveCluster& cluster = host->GetCluster();
            if (cluster.clusterType == 1) menu.DisableEntry(kAddMirror);
            // Brings Unload back even where the removable or membership test above has just
            // disabled it.
            if (cluster.clusterType == 2 && cluster.clusterWord != 0) menu.EnableEntry(kUnload);
        }
    }
    const int m = d.GetMirrorIndex();
    if (m >= 0 && m < c.GetMirrorDrives().Count()) {
        CMirrorDrive& mirror = c.GetMirrorDrives()[m];
        // The mirror is read again first, so that the test below does not rest on an older pool
        // access value.
        mirror.Refresh();
        if (mirror.GetPoolAccess() != 0) menu.DisableEntry(kAddMirror);
    }
    // Comes last on purpose: in admin mode Unload is offered whatever the tests above decided.
    if (bAdminMode != 0) menu.EnableEntry(kUnload);
}

void RenameDrive(CLogDrive& d) {
    CWinput input(&MenuDriveName);
    if (!input.IsValid() || !input.SetUp(nullptr, nullptr, 0)) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return;
    }
    char name[CLogDrive::kNameSize + 1] = {};
    // The precision stops the copy after 8 characters, even if the stored name fills its field
    // without a closing zero.
    FormatBuffer(name, "%.8s", d.GetName());
    if (!input.Do(name) || input.GetLastKey() != kKeyEnter) return;
    // An empty name or one that starts with a blank ends the dialog after the message; the old
    // name stays and there is no second try.
    if (name[0] == '\0' || name[0] == ' ') {
        MBoxAnyKey(FormatMessageText("M4050", name), 1, 1);
        return;
    }
    if (!d.SetName(name)) Error(d.GetError());
}

// The questions before a removal; true when the operator wants it.
bool ConfirmRemoval(CController& c, const CLogDrive& d) {
    if (ClusterRules(c)) {
        // The drive's own links are enough here: DisableByDrive takes Remove away from array
        // members, so the way through the array is not needed.
        const CHostDrive* host = HostAt(c, d.GetHostDrives());
        if (host != nullptr && host->GetCluster().otherNodesAccess != 0) {
            MBoxAnyKey(MyGetMessage("M5066"), 1, 1);
            return false;
        }
    }
    // Makes sure that there is at least one question and that the general one is left out after a
    // specific one. A drive with partitions that is also the first host drive asks M3072 and M3073
    // in admin mode, but not M3007.
    bool asked = false;
    if (!HdrCheckPartitionTableEmpty(&c, d.GetNumber())) {
        // Outside admin mode a drive whose partition table is not found empty cannot be removed at
        // all; in admin mode this becomes a question.
        if (bAdminMode == 0) {
            MBoxAnyKey(MyGetMessage("M4042"), 1, 1);
            return false;
        }
        if (!MBoxYesNo(MyGetMessage("M3072"), 1)) return false;
        asked = true;
    }
    if (d.GetNumber() == ControllerFirstHost(c)) {
        if (!MBoxYesNo(MyGetMessage("M3073"), 1)) return false;
        asked = true;
    }
    return asked || MBoxYesNo(MyGetMessage("M3007"), 1);
}

// Expects maintenance mode for all drives to be on already; ConfigureLogicalDrive enters and
// leaves it around the call.
void RemoveDrive(CController& c, CLogDrive& d) {
    if (!ConfirmRemoval(c, d)) return;
    MBoxBusyOn(BusyBoxText(), 0);
    // The rescan replaces the drive object: its word is taken before.
    const bool removed = d.Remove(false);
    const std::uint32_t failure = removed ? 0 : d.GetError();
    // The rescan runs only after a successful removal; after a failed one the lists still match
    // the controller.
    const bool rescanned = removed && c.Rescan();
    MBoxBusyOff();
    if (!removed) {
        Error(failure);
        return;
    }
    if (!rescanned) Error(c.GetError());
    c.SetChannelScanMode(-1, false);
}

// Takes the drive away from the host by deleting its host drives; the logical drive itself is not
// removed. The caller holds maintenance mode.
void UnloadDrive(CController& c, CLogDrive& d) {
    if (!MBoxYesNo(MyGetMessage("M3018"), 1)) return;
    std::uint32_t failure = 0;
    MBoxBusyOn(BusyBoxText(), 0);
    for (int h : d.GetHostDrives()) {
        if (h < 0 || h >= c.GetHostDrives().Count()) continue;
        CHostDrive& host = c.GetHostDrives()[h];
        if (!host.Delete(false) && failure == 0) failure = host.GetError();
    }
    // Runs even after a failed deletion, since other host drives may be gone by then. The drive
    // reference must not be used after it.
    const bool rescanned = c.Rescan();
    MBoxBusyOff();
    if (failure != 0)
        Error(failure);
    else
        c.SetChannelScanMode(-1, false);
    if (!rescanned) Error(c.GetError());
}

}  // namespace

// The drive may no longer exist when this returns, so the caller has to look it up again before
// using it.
void ConfigureLogicalDrive(CController* controller, CLogDrive* drive) {
    if (controller == nullptr || drive == nullptr) return;
    CController& c = *controller;
    CTagMenu menu(&MenuConfLDrive, 0);
    if (!menu.IsValid() || !menu.SetUp()) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return;
    }
    DisableByDrive(menu, c, *drive);
    const int tag = menu.Select(kRename);
    // Kept in a variable so that the bracket is closed under the very condition that opened it.
    // Rename and the mirror step run outside this bracket.
    const bool allDrives = tag == kRemove || tag == kUnload;
    if (allDrives && !c.StartMaintMode(kAllDrives)) {
        MBoxAnyKey(MyGetMessage("M5042"), 1, 1);
        return;
    }
    switch (tag) {
        case kRename:
            RenameDrive(*drive);
            break;
        case kRemove:
            RemoveDrive(c, *drive);
            break;
        case kUnload:
            UnloadDrive(c, *drive);
            break;
        case kAddMirror:
            MirrorAddDrive(&c, drive, 0);
            break;
        default:
            break;
    }
    if (allDrives) c.StopMaintMode(kAllDrives);
}

// ---- disks and creation ----

std::vector<int> LdrDiskCandidates(CController& controller) {
    std::vector<int> found;
    const int channels = controller.GetSummary().channelCount;
    KRXArray<CPhysDrive>& disks = controller.GetPhysDrives();
    for (int i = 0; i < disks.Count(); ++i) {
        CPhysDrive& d = disks[i];
        const std::uint8_t* info = d.GetInfo();
        // This range check also protects later steps: NewDiskParams uses the channel index of a
        // chosen disk without testing it again.
        if (d.GetChannelIndex() < 0 || d.GetChannelIndex() >= channels) continue;
        if (d.GetDeviceType() != di::kTypeDisk || info[di::kWriteProtected] != 0 || !d.IsReady()) continue;
        // Only the low 16 bits count, so 0x0000FFFF and 0xFFFFFFFF both mean that the disk is in
        // no logical drive.
        if (static_cast<std::uint16_t>(le::get32(info, di::kLogicalDrive)) != kNoDrive) continue;
        if (le::get16(info, di::kSectorSize) != 512) continue;
        // Stands last so that the owner information is read only for disks that passed every other
        // test. A disk whose owner information cannot be read stays a candidate.
        if (ClusterRules(controller) && d.ReadOwnerInfo() && d.IsPrivateOwned()) continue;
        found.push_back(i);
    }
    return found;
}

namespace {

// Channel 0 decides the list layout for the whole controller, whatever channel a disk is on.
const RollMenuDef& DiskListRecord(const CController& c) { return c.IsSataChannel(0) ? MenuSelDiskATA : MenuSelDisk; }

// The bus kind of the disk's channel picks rate and flags: kind 10 gives 160000 with 0x31, kind 11
// gives 320000 with 0x31, and a kind outside 8 to 12 gives 80000 with 0x11. The disk must have a
// valid channel index.
PhysDriveParams NewDiskParams(const CController& c, const CPhysDrive& d) {
    PhysDriveParams p;
    const std::uint8_t bus = c.GetChannel(d.GetChannelIndex()).GetBusKind();
    if (bus >= 8 && bus <= 10) {
        p.transferFlags = 0x31;
        p.transferRate = 160000;
    } else if (bus == 11 || bus == 12) {
        p.transferFlags = 0x31;
        p.transferRate = 320000;
    } else {
        p.transferFlags = 0x11;
        p.transferRate = 80000;
    }
    p.disconnect = 1;
    p.synchronous = 1;
    p.taggedQueues = 1;
    // Firmware minor 18 and older gets 1; from 19 on the value is 20.
    p.cacheBits = c.GetFirmwareMinor() <= kOldCacheBitsMinor ? 1 : 20;
    p.flags = 0;
    p.format = di::kFormatCurrent;
    return p;
}

// Disks that are initialised already keep their parameters. The first refusal ends the loop with a
// message, and the disks set before it stay initialised.
bool InitialiseDisks(CController& c, int n, const int* disks) {
    for (int i = 0; i < n; ++i) {
        CPhysDrive& d = c.GetPhysDrives()[disks[i]];
        if (d.GetInfo()[di::kInitialized] != 0) continue;
        if (d.SetParameters(NewDiskParams(c, d))) continue;
        char name[kScratchPadSize];
        std::strcpy(name, GetPhysDiskName(&d));
        MBoxAnyKey(FormatMessageText("M5071", name, c.GetChannel(d.GetChannelIndex()).name, d.GetLabel()), 1, 1);
        return false;
    }
    return true;
}

// A type that is neither single nor chain is called striping, which fits because RAID-0 is the
// only other type offered.
const char* TypeWord(int type) {
    return type == kLdrTypeSingle ? "SINGLE" : type == kLdrTypeChain ? "CHAINING" : "STRIPING";
}

// Sends the create request, asks the size and names the new drive. A failed
// step leaves its word on the error display; the drive lists are then read
// again, so that no builder keeps the disks of a creation that did not come.
void SendCreation(CController& c, int type) {
    // The first builder must exist and hold the chosen disks already; CreateLogicalDrive sees to
    // both and to maintenance mode.
    CLogDriveBuilder& builder = c.GetLogDriveBuilders()[0];
    // Up to minor 18 one Create call does everything and no size is asked. Newer firmware takes
    // three steps: send the request, set the size, name the drive.
    if (c.GetFirmwareMinor() < kSendCreateFromMinor) {
        const bool created = UnderBusyBox([&] { return builder.Create(type, false); });
        // The builder's error word is saved before the rescan, which may replace the builder. A
        // rescan error is shown only if the creation worked, so that the first cause stays in
        // view.
        const std::uint32_t failure = created ? 0 : builder.GetError();
        if (!UnderBusyBox([&] { return c.Rescan(); }) && created) Error(c.GetError());
        if (!created) Error(failure);
        return;
    }
    if (!UnderBusyBox([&] { return builder.SendCreate(type); })) {
        Error(builder.GetError());
        RefreshUnderBusyBox(c);
        return;
    }
    std::uint32_t maximum = 0, current = 0;
    if (builder.GetCapacity(&maximum, &current)) {
        // Sizes are asked in MB and sent in sectors, 2048 to the MB: a current 4,194,304 sectors
        // is proposed as 2048, and an answer of 1000 goes back as 2,048,000.
        const long high = static_cast<long>(maximum / 2048), now = static_cast<long>(current / 2048);
        long chosen = AskDriveSizeMb(LeastDriveSizeMb(c), high, now, true);
        // A negative answer means that the input field could not be made; the drive then keeps its
        // current size and the creation goes on.
        if (chosen < 0) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            chosen = now;
        }
        // An unchanged MB value is not sent, which keeps the exact sector count instead of
        // rounding it down to a whole MB.
        if (chosen != now && !builder.SetCapacity(static_cast<std::uint32_t>(chosen) * 2048))
            Error(builder.GetError());
    } else {
        // A failed size query does not end the creation, because the request has been accepted by
        // now and the drive still needs its name.
        Error(builder.GetError());
    }
    const bool named = UnderBusyBox([&] { return builder.NameNewDrive(false); });
    const std::uint32_t failure = named ? 0 : builder.GetError();
    const bool read = UnderBusyBox([&] { return c.Rescan(); });
    if (!named) Error(failure);
    if (!read) Error(c.GetError());
}

}  // namespace

PhysDriveParams LdrNewDiskParams(const CController& controller, const CPhysDrive& disk) {
    return NewDiskParams(controller, disk);
}

long AskDriveSizeMb(long low, long high, long proposed, bool escapeKeeps) {
    return AskDriveSizeMb(&MenuDriveSize, low, high, proposed, escapeKeeps);
}

long AskDriveSizeMb(InputDef* record, long low, long high, long proposed, bool escapeKeeps) {
    CWinput input(record);
    char prompt[kScratchPadSize];
    // The record's prompt is a format string and must take exactly two long values, low and high.
    FormatBuffer(prompt, record->prompt, low, high);
    if (!input.IsValid() || !input.SetUp(prompt, nullptr, 0)) return -1;
    for (;;) {
        // The field is filled with the proposal on each round, so a rejected entry does not stay
        // in it.
        char text[32];
        FormatBuffer(text, "%ld", proposed);
        if (!input.Do(text)) return proposed;
        if (input.GetLastKey() != kKeyEnter) {
            if (escapeKeeps) return proposed;
            continue;
        }
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        // The whole text must be a number within the limits, both included. "12x" stops at the x
        // and an empty text converts nothing, so both are asked again.
        if (end != text && *end == '\0' && value >= low && value <= high) return value;
    }
}

long LeastDriveSizeMb(const CController& controller) {
    if (LowVersion(controller) <= kReservedMinimumVersion) return 1;
    const std::uint32_t reserved = le::get32(controller.GetInfoArea(), ControllerInfoArea::kControllerRecord +
                                                                           rqdx::controllerrecord::kReservedArea);
    // The shift by 20 turns bytes into whole MB and the 1 lifts the result above the reserved
    // area: 33,554,432 bytes give 33, and 0 gives 1.
    return static_cast<long>(reserved >> 20) + 1;
}

int CreateLogicalDrive(CController* controller, int count, const int* diskIndexes) {
    if (controller == nullptr || count <= 0 || diskIndexes == nullptr) return 0;
    CController& c = *controller;
    int type = kLdrTypeSingle;
    if (count > 1) {
        type = kLdrTypeChain;
        const ControllerSummary& s = c.GetSummary();
        // The striping choice is offered only when both summary bytes are set; otherwise several
        // disks make a chain. A single disk never gets the question.
        if (s.summaryByte0 != 0 && s.summaryByte1 != 0) SelectEntry(&MenuLDriveType, &type);
    }
    // Must come before the builder gets the disks. It also comes before the question, so disks
    // initialised here stay so when the operator then says no.
    if (!InitialiseDisks(c, count, diskIndexes)) return 0;
    if (!MBoxYesNo(FormatMessageText("M3006", TypeWord(type)), 1)) return 0;
    if (!c.StartMaintMode(kAllDrives)) {
        MBoxAnyKey(MyGetMessage("M5042"), 1, 1);
        return 0;
    }
    if (c.GetLogDriveBuilders().Count() > 0) {
        CLogDriveBuilder& builder = c.GetLogDriveBuilders()[0];
        for (int i = 0; i < count; ++i) builder.AddPhysDrive(diskIndexes[i]);
        SendCreation(c, type);
    } else {
        MBoxAnyKey(MyGetMessage("M4035"), 1, 1);
    }
    c.StopMaintMode(kAllDrives);
    // Means only that maintenance mode was entered: 1 is returned after a failed creation or a
    // missing builder too, and SelectLdrDisks then closes its list.
    return 1;
}

int SelectLdrDisks(CController* controller) {
    if (controller == nullptr) return 0;
    CController& c = *controller;
    // Taken once for the whole dialog. The indexes stay good because the loop goes on only after
    // CreateLogicalDrive gave 0, which it does before any rescan.
    const std::vector<int> candidates = LdrDiskCandidates(c);
    if (candidates.empty()) {
        MBoxAnyKey(MyGetMessage("M5003"), 0, 1);
        return 0;
    }
    const RollMenuDef& record = DiskListRecord(c);
    const int fixedPos = c.IsSataChannel(0) ? 1 : 0;
    static const int kHotKeys[] = {kBlankKey, -1};
    std::vector<bool> selected(candidates.size(), false);
    int line = 0;
    for (;;) {
        const int n = static_cast<int>(candidates.size());
        CHRollMenu list(&record, n, fixedPos);
        for (int i = 0; i < n; ++i) {
            const CPhysDrive& d = c.GetPhysDrives()[candidates[static_cast<std::size_t>(i)]];
            char text[kScratchPadSize];
            std::strcpy(text, BuildPdriveString(&c, &d));
            list.SetMenuEntry(i, selected[static_cast<std::size_t>(i)] ? '*' : ' ', text);
        }
        if (!list.IsValid() || !list.SetUp(MenuSelDisk.title, MyGetMessage("M1005"))) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 0;
        }
        int key = 0;
        const int result = list.Select(line, kHotKeys, &key);
        if (result < 0) return 0;
        line = result;
        if (key == kBlankKey) {
            selected[static_cast<std::size_t>(line)] = !selected[static_cast<std::size_t>(line)];
            continue;
        }
        // The disks are handed over in list order, not in the order in which they were marked.
        std::vector<int> chosen;
        for (std::size_t i = 0; i < candidates.size(); ++i)
            if (selected[i]) chosen.push_back(candidates[i]);
        // With nothing marked the count is 0 and CreateLogicalDrive gives 0 at once, so Enter just
        // shows the list again. After a refusal or a decline the marks are kept as well.
        if (CreateLogicalDrive(&c, static_cast<int>(chosen.size()), chosen.data())) {
            c.SetChannelScanMode(-1, false);
            return 1;
        }
    }
}

int ViewLDriveComponents(CController* controller, CLogDrive* drive) {
    if (controller == nullptr || drive == nullptr) return 1;
    CController& c = *controller;
    const KRXArray<int>& disks = drive->GetDisks();
    CHRollMenu list(&DiskListRecord(c), disks.Count(), c.IsSataChannel(0) ? 1 : 0);
    for (int i = 0; i < disks.Count(); ++i) {
        const int d = disks[i];
        // A member index outside the disk list leaves its line unfilled; the line count still
        // follows the number of members.
        if (d < 0 || d >= c.GetPhysDrives().Count()) continue;
        char text[kScratchPadSize];
        std::strcpy(text, BuildPdriveString(&c, &c.GetPhysDrives()[d]));
        list.SetMenuEntry(i, ' ', text);
    }
    if (!list.IsValid() || !list.SetUp(MyGetMessage("M1031"), nullptr)) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return 1;
    }
    int line = 0;
    // Enter changes nothing here and the list opens again on the same line; only a negative result
    // ends the view.
    while ((line = list.Select(line)) >= 0) {
    }
    return 1;
}

// ---- the choice of logical drives for an array ----

namespace {

// A drive is in an array drive itself or through the mirror drive it is a
// component of (the mirrors of a RAID-10).
bool InArray(const CController& c, const CLogDrive& d) {
    if (d.GetArrayIndex() >= 0) return true;
    // A mirror index outside the list counts as not being in an array.
    const int m = d.GetMirrorIndex();
    return m >= 0 && m < c.GetMirrorDrives().Count() && c.GetMirrorDrives()[m].GetArrayIndex() >= 0;
}

}  // namespace

std::vector<int> LdrSelectCandidates(const CController& controller, std::uint32_t minSectors) {
    std::vector<int> found;
    const KRXArray<CLogDrive>& drives = controller.GetLogDrives();
    for (int i = 0; i < drives.Count(); ++i) {
        const CLogDrive& d = drives[i];
        if (d.IsPoolHotFix() || InArray(controller, d) || (d.GetNumber() & kSpecialBit) != 0) continue;
        // A drive of exactly minSectors passes, and 0 sets no limit on the size.
        if (d.GetInfo()[dr::kByte20] == 0 || d.GetCapacity() < minSectors) continue;
        found.push_back(i);
    }
    return found;
}

namespace {

// The two vectors run in parallel and keep the same length. The master is -1 or the position of a
// selected drive, never of an unselected one.
struct DriveChoice {
    std::vector<int> candidates;  // logical-drive indexes
    std::vector<bool> selected;
    int master = -1;  // a position in candidates
};

void FillChoiceLine(CHRollMenu& list, int line, CController& c, const DriveChoice& choice) {
    const std::size_t at = static_cast<std::size_t>(line);
    const CLogDrive& d = c.GetLogDrives()[choice.candidates[at]];
    // The master's M takes the place of its star, so a line marked M is selected too.
    const char mark = choice.master == line ? 'M' : choice.selected[at] ? '*' : ' ';
    char parent[kScratchPadSize];
    std::strcpy(parent, GetLdrParent(&c, &d));
    const int m = d.GetMirrorIndex();
    // A mirror component appears under the mirror's name, state and type, while number, access and
    // capacity remain those of the drive itself.
    if (m >= 0 && m < c.GetMirrorDrives().Count()) {
        const CMirrorDrive& mirror = c.GetMirrorDrives()[m];
        char name[kHeadNameSize];
        MdrHeadName(mirror, name);
        list.SetMenuEntry(line, mark, ' ', static_cast<int>(d.GetNumber()), name, mirror.GetInfo().stateText,
                          d.GetAccessText(), Megabytes(Capacity(d)), mirror.GetInfo().typeText, parent);
        return;
    }
    list.SetMenuEntry(line, mark, ' ', static_cast<int>(d.GetNumber()), d.GetName(), d.GetStateText(),
                      d.GetAccessText(), Megabytes(Capacity(d)), d.GetTypeText(), parent);
}

// The checks before a drive joins the selection; true when it may.
bool MaySelect(CController& c, const DriveChoice& choice, CLogDrive& d) {
    // Drives with and without old-format members must not be mixed. The first drive has nothing to
    // be compared with and passes; each later one must match those already selected.
    if (LowVersion(c) > kFormatCheckVersion && !IsNonBuildMode(c)) {
        const bool old = d.HasOldFormatMember();
        for (std::size_t i = 0; i < choice.candidates.size(); ++i)
            if (choice.selected[i] && c.GetLogDrives()[choice.candidates[i]].HasOldFormatMember() != old) {
                MBoxAnyKey(MyGetMessage("M4058"), 1, 1);
                return false;
            }
    }
    // Both questions may come up for one drive, and a no to either keeps it out. Unlike a removal,
    // a drive with partitions needs no admin mode here.
    if (d.GetNumber() == ControllerFirstHost(c) && !MBoxYesNo(MyGetMessage("M3070"), 1)) return false;
    if (!HdrCheckPartitionTableEmpty(&c, d.GetNumber()) && !MBoxYesNo(MyGetMessage("M3069"), 1)) return false;
    return true;
}

}  // namespace

int SelectLogicalDrives(CController* controller, int mode, std::uint32_t minSectors, int* count, int* indexes,
                        int* master) {
    if (controller == nullptr || count == nullptr || indexes == nullptr || master == nullptr) return 0;
    CController& c = *controller;
    *count = 0;
    *master = -1;
    DriveChoice choice;
    choice.candidates = LdrSelectCandidates(c, minSectors);
    // Only mode 0 insists on two candidates; in mode 1 an empty list counts as a finished choice
    // with *count 0.
    if (mode == 0 && choice.candidates.size() < 2) {
        MBoxAnyKey(MyGetMessage("M5006"), 0, 1);
        return 0;
    }
    if (choice.candidates.empty()) return 1;
    choice.selected.assign(choice.candidates.size(), false);
    static const int kHotKeys[] = {kBlankKey, kF2, kF4, -1};
    int line = 0;
    for (;;) {
        const int n = static_cast<int>(choice.candidates.size());
        CHRollMenu list(&MenuSelDrive, n, 0);
        for (int i = 0; i < n; ++i) FillChoiceLine(list, i, c, choice);
        if (!list.IsValid() ||
            !list.SetUp(MyGetMessage("M1016"), MyGetMessage(mode == 1 ? "M1005" : "M1017"))) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 0;
        }
        int key = 0;
        const int result = list.Select(line, kHotKeys, &key);
        if (result < 0) return 0;
        line = result;
        const std::size_t at = static_cast<std::size_t>(line);
        if (key == kBlankKey) {
            if (choice.selected[at]) {
                choice.selected[at] = false;
                // Unmarking the master leaves the selection without one; no other drive moves up
                // until F2 or F4 names it or the selection starts again from empty.
                if (choice.master == line) choice.master = -1;
            } else if (MaySelect(c, choice, c.GetLogDrives()[choice.candidates[at]])) {
                choice.selected[at] = true;
                // Counted after the mark is set, so 1 means that this drive is the only one
                // selected; in mode 0 it becomes master by itself.
                const bool first = std::count(choice.selected.begin(), choice.selected.end(), true) == 1;
                if (mode == 0 && first) choice.master = line;
            }
            continue;
        }
        if (key == kF2 || key == kF4) {
            // A drive must be selected before it can be master, otherwise the result loop below
            // would pass it over.
            if (mode == 0 && choice.selected[at]) choice.master = line;
            continue;
        }
        for (std::size_t i = 0; i < choice.candidates.size(); ++i) {
            if (!choice.selected[i]) continue;
            // The master is given as a position in indexes, so it is taken before the count moves
            // on. With candidates 2, 5 and 7, of which 5 and 7 are selected and 7 is master,
            // indexes gets 5 and 7 and *master is 1.
            if (static_cast<int>(i) == choice.master) *master = *count;
            indexes[(*count)++] = choice.candidates[i];
        }
        // Enter ends the choice with any number of drives, even none and even in mode 0, so the
        // caller has to look at *count and *master.
        return 1;
    }
}
