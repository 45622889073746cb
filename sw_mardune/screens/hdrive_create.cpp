/*
 * Turns physical disks into host drives, from marking the disks to the finished drive. The
 * selection screen collects marks, derives the allowed types and passes disk indexes to the
 * creation. That prepares the disks, makes logical drives and, where the type asks for it, joins
 * them into a mirror or array. One record carries the main drive's number, the cluster answer and
 * the new drive numbers from step to step. The device work runs in maintenance mode and finishes
 * in one of two closing functions. The global with the highest host number must be set before a
 * creation starts, because it decides which builders may be used.
 */
#include "hdrive_create.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <rqdx/le_bytes.h>
#include <rqdx/records/config_block.h>
#include <rqdx/records/controller_summary.h>
#include <rqdx/records/device_info.h>
#include <rqdx/records/enclosure.h>
#include <vemorlib/controller.h>

#include "adrive.h"
#include "colors.h"
#include "console_options.h"
#include "error_display.h"
#include "ldrive.h"
#include "messages.h"
#include "my_menu.h"
#include "pdrive.h"
#include "repair.h"

// The highest host drive number in use, or -1 without host drives. SelectHdrDisks sets it on entry
// and BuildersAbove reads it, so CreateHostDrive depends on it being current.
int nLastHdrNo = -1;

namespace {

namespace di = rqdx::deviceinfo;
namespace sm = rqdx::summary;

// Compared with "greater than": a highest number of 98 still lets the selection open, 99 stops it
// with M5060.
constexpr int kLastHostNumber = 98;
constexpr int kMaxDisksOfOneDrive = 35;
constexpr int kAllDrives = -1;
// The version limits here and below are compared with the low 24 bits from LowVersion, while the
// ones of type uint8_t are compared with GetFirmwareMinor. The two kinds must not be mixed.
constexpr std::uint32_t kOldFormatVersion = 0x20FFFF;
constexpr std::uint32_t kBuildTypeVersion = 0x180002;
constexpr std::uint8_t kOwnerRulesAbove = 29;
constexpr std::uint8_t kOldArrayCallUpTo = 18;
constexpr std::uint8_t kLargeStripeAbove = 23;
constexpr std::uint8_t kEnclosureSetUpUpTo = 41;
// Added to the RAID code sent to the controller, so it has to be masked off before the code is
// used as a level: 0x85 is level 5 with the bit set.
constexpr std::uint8_t kDestructiveBit = 0x80;
constexpr int kNoCode = -1;
constexpr int kChainType = 32;
constexpr int kStripeType = 16;

// The RAID code each type sends (kNoCode: no array) and whether it takes a hot fix.
struct TypeRow {
    int raidCode;
    bool hotFix;
};
// Indexed by the type tag, so the rows must stay in the order of the kHdr constants. Range tests
// such as kHdrRaid4 to kHdrRaid5HotFix rest on the same order.
constexpr TypeRow kTypes[kHdrTypes] = {
    {kNoCode, false}, {kNoCode, false}, {0, false}, {kNoCode, false}, {kNoCode, true}, {4, false},
    {4, true},        {5, false},       {5, true},  {10, false},     {10, true},
};

// Drops the top byte, so that 0x01210000 becomes 0x210000 and compares as newer than
// kOldFormatVersion.
std::uint32_t LowVersion(const CController& c) { return c.GetFirmwareVersion() & 0xFFFFFF; }
// Despite its name, typeCode is tested here as a set of bits, one for each RAID level the array
// functions look for.
std::uint8_t Features(const CController& c) { return c.GetSummary().typeCode; }
bool IsMirrorType(int type) { return type == kHdrRaid1 || type == kHdrRaid1HotFix; }
// RAID 0 as one logical drive of the stripe type, when the firmware has no array RAID 0.
bool StripesAsLogicalDrive(const CController& c, int type) {
    return type == kHdrRaid0 && (Features(c) & sm::kTypeRaid0) == 0;
}

bool IsOldFormatDisk(const CPhysDrive& d) { return d.IsInitialized() && d.GetFormat() == di::kFormatOld; }

// The builders above nLastHdrNo, in number order (the controller keeps them so).
std::vector<int> BuildersAbove(const CController& c) {
    std::vector<int> found;
    const KRXArray<CLogDriveBuilder>& builders = c.GetLogDriveBuilders();
    for (int i = 0; i < builders.Count(); ++i)
        if (static_cast<int>(builders[i].GetNumber()) > nLastHdrNo) found.push_back(i);
    return found;
}

// Gives -1 for an empty list, which lets builder number 0 pass the "greater than" test in
// BuildersAbove.
int HighestHostNumber(const CController& c) {
    int highest = -1;
    for (const CHostDrive& h : c.GetHostDrives()) highest = std::max(highest, static_cast<int>(h.GetNumber()));
    return highest;
}

std::uint32_t DiskCapacity(const CPhysDrive& d) { return le::get32(d.GetInfo(), di::kCapacity); }

// The capacity question of a mirror or array: MB per disk, the maximum
// unless the operator gives less.
std::uint64_t AskPerDiskMb(const CController& c, std::uint64_t maximum) {
    const long high = static_cast<long>(maximum);
    const long low = LeastDriveSizeMb(c);
    if (low > high) return maximum;
    const long chosen = AskDriveSizeMb(&MenuADriveSize, low, high, high, true);
    return chosen < 0 ? maximum : static_cast<std::uint64_t>(chosen);
}

// Where the creation stands; the end of every road.
struct Creation {
    CController& c;
    int count;
    // Indexes into the physical drive list, owned by the caller. They lose their meaning after a
    // rescan, so steps that use them come before it.
    int* disks;
    int type;
    // Taken from the first free builder. Mirror, array and the resulting host drive are later
    // looked up by this number; -1 makes CommonEnd leave the scan mode alone.
    int main = -1;  // the main drive's number
    // The operator's answer, only noted during the creation. Finish acts on it once the host drive
    // can be found.
    bool cluster = false;
    std::vector<int> numbers;  // the new logical drive of each disk
};

// Returns 1 although the creation failed: to SelectHdrDisks this means "leave the screen", because
// the rescan has replaced the lists it was working from.
int FailureEnd(Creation& k) {
    CController& c = k.c;
    MBoxBusyOn(BusyBoxText(), 0);
    // Maintenance mode is left before the rescan, and both happen whatever step failed.
    c.StopMaintMode(kAllDrives);
    const bool rescanned = c.Rescan();
    MBoxBusyOff();
    if (!rescanned) Error(c.GetError());
    // The lists are new: the caller's disk indexes no longer hold.
    return 1;
}

int CommonEnd(Creation& k) {
    MBoxBusyOn(BusyBoxText(), 0);
    k.c.StopMaintMode(kAllDrives);
    if (k.main >= 0) k.c.SetChannelScanMode(k.main, false);
    MBoxBusyOff();
    return 1;
}

// Brings the disks to the initialized state the builders work with, stopping at the first one that
// refuses. Disks handled before it keep their new parameters.
bool PrepareDisks(Creation& k) {
    CController& c = k.c;
    // The same version and build-mode test as in MayTakeDisk, where an expert is asked before such
    // a disk is marked. Changing one of them alone would reformat disks without the question.
    const bool reformat = LowVersion(c) > kOldFormatVersion && !IsNonBuildMode(c);
    for (int i = 0; i < k.count; ++i) {
        CPhysDrive& d = c.GetPhysDrives()[k.disks[i]];
        // After Deinitialize and Refresh the disk should no longer report itself as initialized,
        // and so falls through to SetParameters below. A disk in the current format is skipped by
        // the next test and keeps its parameters.
        if (reformat && IsOldFormatDisk(d)) {
            d.Deinitialize();
            d.Refresh();
        }
        if (d.IsInitialized()) continue;
        if (d.SetParameters(LdrNewDiskParams(c, d))) continue;
        char name[kScratchPadSize];
        std::strcpy(name, GetPhysDiskName(&d));
        MBoxAnyKey(FormatMessageText("M4052", name, c.GetChannel(d.GetChannelIndex()).name, d.GetLabel()), 1, 1);
        return false;
    }
    return true;
}

// One logical drive per disk, the smallest disk through the main builder.
bool MakeLogicalDrives(Creation& k, const std::vector<int>& builders) {
    CController& c = k.c;
    int smallest = 0;
    // The comparison is strict, so among equal disks the first one wins.
    for (int i = 1; i < k.count; ++i)
        if (DiskCapacity(c.GetPhysDrives()[k.disks[i]]) < DiskCapacity(c.GetPhysDrives()[k.disks[smallest]])) smallest = i;
    // The builders are taken by number now: creations without a rescan keep the list as it is.
    std::vector<int> of(static_cast<std::size_t>(k.count));
    std::size_t next = 1;
    // For capacities 300, 100 and 200 the second disk is the smallest: the disks get builders[1],
    // builders[0] and builders[2], in that order.
    for (int i = 0; i < k.count; ++i) of[static_cast<std::size_t>(i)] = i == smallest ? builders[0] : builders[next++];
    k.numbers.clear();
    // The numbers are collected before the first creation and kept in disk order. HotFixNumber
    // relies on that order to find the last disk's drive.
    for (int i = 0; i < k.count; ++i) k.numbers.push_back(c.GetLogDriveBuilders()[of[static_cast<std::size_t>(i)]].GetNumber());
    for (int i = 0; i < k.count; ++i) {
        CLogDriveBuilder& b = c.GetLogDriveBuilders()[of[static_cast<std::size_t>(i)]];
        // Only the last disk passes true to the creating call. The earlier ones pass false, since
        // the positions in "of" must stay valid until the loop is through.
        const bool last = i == k.count - 1;
        b.AddPhysDrive(k.disks[i]);
        bool made = false;
        // The main drive of a mirror is created in separate steps, so that its size can be chosen
        // between the capacity reply and the naming. The other disks, and the other types, go
        // through Create in one call.
        if (IsMirrorType(k.type) && i == smallest) {
            std::uint32_t maximum = 0, current = 0;
            made = b.SendCreate(0) && b.GetCapacity(&maximum, &current);
            if (made) {
                MBoxBusyOff();
                // 2048 sectors make one MB. The shift drops the remainder: 4,196,000 sectors give
                // 2048 MB, and the odd 1696 sectors are not offered.
                const std::uint64_t high = maximum >> 11;
                const std::uint64_t chosen = AskPerDiskMb(c, high);
                // Sent only for a smaller choice, so accepting the maximum keeps the sectors lost
                // in the rounding. The cast cannot overflow, because the choice is below maximum
                // >> 11.
                if (chosen < high) made = b.SetCapacity(static_cast<std::uint32_t>(chosen << 11));
                MBoxBusyOn(BusyBoxText(), 0);
                made = made && b.NameNewDrive(last);
            }
        } else {
            made = b.Create(0, last);
        }
        if (!made) {
            MBoxBusyOff();
            Error(b.GetError());
            return false;
        }
        // Single drives get one cluster question for the whole selection, after the first drive is
        // made. Finish applies the answer to each new number. Arrays ask in MakeArray instead.
        if (k.type == kHdrSingle && i == 0) {
            MBoxBusyOff();
            k.cluster = AskForClusterDrive(&c, k.count, k.disks, 0) != 0;
            MBoxBusyOn(BusyBoxText(), 0);
        }
    }
    return true;
}

// The hot fix of the hot-fix types: the last disk's drive, or the last but
// one's when the last disk's drive is the main one.
int HotFixNumber(const Creation& k) {
    // Returns -1 for a type without hot fix or with fewer than two drives, which the callers read
    // as "nothing to add".
    if (!kTypes[k.type].hotFix || k.numbers.size() < 2) return -1;
    const int last = k.numbers.back();
    // The main drive can't be its own spare. With builders 4, 5, 6 and the smallest disk last, the
    // numbers are 5, 6, 4; the last equals main 4, so 6 becomes the hot fix.
    return last == k.main ? k.numbers[k.numbers.size() - 2] : last;
}

// Expects the components to be added to the main drive already; "components" counts the main drive
// but not the hot fix. On success it returns with the busy box showing, on failure with it taken
// down, and CreateHostDrive closes it in the good case.
bool MakeArray(Creation& k, int components, int hotFix) {
    CController& c = k.c;
    CLogDrive* main = &c.GetLogDrives()[c.FindLogDrive(k.main)];
    int code = kTypes[k.type].raidCode;
    // The box has to go before the questions on stripe size, cluster, build type and capacity.
    MBoxBusyOff();
    // Also the preselected entry of the expert menu, so without expert mode this value is the one
    // sent.
    std::uint32_t stripe = c.GetFirmwareMinor() > kLargeStripeAbove ? 256 : 64;
    if (ExpertMode != 0) {
        int tag = static_cast<int>(stripe);
        SelectEntry(&MenuStripingSize, &tag);
        stripe = static_cast<std::uint32_t>(tag);
    }
    int redundant = 0, number = 0;
    // Old firmware gets the array in a single call, so there is no point at which capacity,
    // cluster or build type could be asked.
    if (c.GetFirmwareMinor() <= kOldArrayCallUpTo) {
        MBoxBusyOn(BusyBoxText(), 0);
        if (!main->CreateArray(code, &redundant, &number, stripe, true)) {
            MBoxBusyOff();
            Error(main->GetError());
            return false;
        }
    } else {
        // Asked before the build type, because a cluster drive rules out the destructive build.
        k.cluster = AskForClusterDrive(&c, k.count, k.disks, static_cast<std::uint8_t>(code)) != 0;
        // The build menu appears only for RAID 4 and 5, with or without hot fix, and only if the
        // destructive option, the firmware version and the build mode permit it.
        if (code != 10 && !k.cluster && bDestructive != 0 && k.type >= kHdrRaid4 && k.type <= kHdrRaid5HotFix &&
            LowVersion(c) > kBuildTypeVersion && !IsNonBuildMode(c)) {
            int build = 1;
            SelectEntry(&MenuBuildType, &build);
            if (build == 1) {
                // RAID 5 is sent as 0x85 from here on.
                code |= kDestructiveBit;
                MBoxAnyKey(MyGetMessage("M5041"), 0, 1);
            }
        }
        // Creation is split in three: the request, the capacity reply with an optional smaller
        // size, then FinishCreateArray. The size has to be settled before the finishing call.
        const bool sent = UnderBusyBox([&] { return main->SendCreateArray(code, &redundant, &number, stripe); });
        std::uint64_t maximum = 0, current = 0;
        if (!sent || !main->GetArrayCapacity(&maximum, &current)) {
            Error(main->GetError());
            return false;
        }
        // Without the mask, 0x85 would match no level in HdrPerDiskMb, and the parity disk would
        // be counted as data space.
        const int level = code & ~kDestructiveBit;
        const std::uint64_t perDisk = HdrPerDiskMb(maximum, level, components);
        const std::uint64_t chosen = AskPerDiskMb(c, perDisk);
        // An unchanged size is not sent back, since converting MB to sectors would lose the
        // remainder dropped by the division.
        if (chosen < perDisk && !main->SetArrayCapacity(HdrArraySectors(chosen, level, components))) {
            Error(main->GetError());
            return false;
        }
        MBoxBusyOn(BusyBoxText(), 0);
        if (!main->FinishCreateArray(true)) {
            MBoxBusyOff();
            Error(main->GetError());
            return false;
        }
    }
    if (hotFix < 0) return true;
    // The hot fix is attached to the finished array, which is found under the main drive's number.
    // That is why this step follows the creation in both firmware branches.
    const int arrayIndex = c.FindArrayDrive(k.main);
    const int hotFixIndex = c.FindLogDrive(hotFix);
    if (arrayIndex < 0 || hotFixIndex < 0) {
        MBoxBusyOff();
        Error(vemorErrDiskNotFound);
        return false;
    }
    CArrayDrive& array = c.GetArrayDrives()[arrayIndex];
    array.AddComponent(hotFixIndex);
    if (!array.AddHotFix(false, false)) {
        MBoxBusyOff();
        Error(array.GetError());
        return false;
    }
    return true;
}

// Links the components that CreateHostDrive added to the main drive. Like MakeArray, it is entered
// with the busy box showing, keeps it on success and removes it before reporting an error.
bool MakeMirror(Creation& k, int hotFix) {
    CController& c = k.c;
    CLogDrive& main = c.GetLogDrives()[c.FindLogDrive(k.main)];
    if (!main.LinkComponents(true)) {
        MBoxBusyOff();
        Error(main.GetError());
        return false;
    }
    if (hotFix < 0) return true;
    // The mirror drive is looked up only after linking, as it comes into being there.
    const int mirrorIndex = c.FindMirrorDrive(k.main);
    const int hotFixIndex = c.FindLogDrive(hotFix);
    if (mirrorIndex < 0 || hotFixIndex < 0) {
        MBoxBusyOff();
        Error(vemorErrDiskNotFound);
        return false;
    }
    CMirrorDrive& mirror = c.GetMirrorDrives()[mirrorIndex];
    mirror.AddComponent(hotFixIndex);
    if (!mirror.AddPoolHotFix(false)) {
        MBoxBusyOff();
        Error(mirror.GetError());
        return false;
    }
    return true;
}

void Finish(Creation& k) {
    CController& c = k.c;
    MBoxBusyOn(BusyBoxText(), 0);
    // Needed before the lookups below, which would otherwise search the host drive list from
    // before the creation.
    c.RefreshDrives();
    // Single drives each become a host drive of their own; the other types leave one, under the
    // main drive's number.
    std::vector<int> hosts = k.type == kHdrSingle ? k.numbers : std::vector<int>{k.main};
    for (int number : hosts) {
        const int i = c.FindHostDrive(number);
        if (i < 0) continue;
        std::uint32_t cluster = 0;
        CHostDrive& h = c.GetHostDrives()[i];
        if (h.IsClusterDrive(&cluster) && cluster != 0) h.SetWriteBackCache(false, false);
    }
    MBoxBusyOff();
    // Limited to redundant types, where a failed disk can be replaced, and to firmware minor
    // versions up to 41. The disk indexes are still needed here, so this must stay ahead of the
    // rescan below.
    if (k.type >= kHdrRaid1 && c.GetFirmwareMinor() <= kEnclosureSetUpUpTo) {
        std::vector<int> disks(k.disks, k.disks + k.count);
        AutoConfigureEnclosure(&c, k.count, disks.data());
    }
    if (k.cluster)
        for (int number : hosts) DoClusterDrive(&c, number);
    if (!UnderBusyBox([&] { return c.Rescan(); })) Error(c.GetError());
}

}  // namespace

// ---- the rules ----

std::uint32_t HdrAllowedTypes(const CController& controller, int k) {
    const ControllerSummary& s = controller.GetSummary();
    const std::uint8_t f = Features(controller);
    std::uint32_t bits = 0;
    const auto allow = [&](int tag, bool on) {
        if (on) bits |= 1u << tag;
    };
    allow(kHdrSingle, k > 0);
    // Above 35 disks only single drives remain, since they do not share one drive.
    if (k >= 2 && k <= kMaxDisksOfOneDrive) {
        allow(kHdrChain, s.summaryByte0 != 0);
        allow(kHdrRaid0, s.summaryByte1 != 0 || (f & sm::kTypeRaid0) != 0);
        allow(kHdrRaid1, s.summaryByte2 != 0);
        allow(kHdrRaid1HotFix, s.summaryByte2 != 0 && k > 2);
        // RAID 4 and 5 are offered together when the firmware has either of the two bits.
        const bool parity = (f & (sm::kTypeRaid4 | sm::kTypeRaid5)) != 0;
        allow(kHdrRaid4, parity && k > 2);
        allow(kHdrRaid5, parity && k > 2);
        allow(kHdrRaid4HotFix, parity && k > 3);
        allow(kHdrRaid5HotFix, parity && k > 3);
        const bool mirrored = (f & sm::kTypeRaid10) != 0;
        // RAID 10 needs pairs, and its hot fix is the odd disk: 4 disks allow plain RAID 10, 5
        // allow RAID 10 with hot fix, 6 plain again.
        allow(kHdrRaid10, mirrored && k > 3 && k % 2 == 0);
        allow(kHdrRaid10HotFix, mirrored && k > 4 && k % 2 == 1);
    }
    return bits;
}

// Proposes the type by disk count alone. Whether it is allowed is decided separately by
// HdrAllowedTypes.
int HdrInitialType(int k) {
    if (k >= 4) return kHdrRaid5HotFix;
    if (k == 3) return kHdrRaid5;
    if (k == 2) return kHdrRaid1;
    return kHdrSingle;
}

// Chains and stripes put the disks into one builder. Other types first make a logical drive per
// disk, so an array of 5 disks needs 5 free numbers although one host drive remains.
int HdrNumbersNeeded(const CController& controller, int count, int type) {
    if (type == kHdrChain || StripesAsLogicalDrive(controller, type)) return 1;
    return count;
}

// Divides the capacity by the components that hold data: one less for RAID 4 and 5, half for RAID
// 10. For RAID 5 with 4 components, 12,582,912 sectors are 6144 MB, or 2048 MB per disk.
std::uint64_t HdrPerDiskMb(std::uint64_t arraySectors, int raidCode, int components) {
    const std::uint64_t mb = arraySectors >> 11;
    std::uint64_t parts = static_cast<std::uint64_t>(components);
    if (raidCode == 4 || raidCode == 5) parts = components > 1 ? static_cast<std::uint64_t>(components - 1) : 1;
    if (raidCode == 10) parts = static_cast<std::uint64_t>(components / 2);
    // Guards the division, for example for RAID 10 with a single component, where components / 2
    // is 0.
    return parts == 0 ? mb : mb / parts;
}

// The way back from HdrPerDiskMb: 2048 MB per disk in a RAID 5 of 4 give 2048 * 3 << 11 =
// 12,582,912 sectors. The rules for data components must match in both functions.
std::uint64_t HdrArraySectors(std::uint64_t perDiskMb, int raidCode, int components) {
    std::uint64_t parts = static_cast<std::uint64_t>(components);
    if (raidCode == 4 || raidCode == 5) parts = static_cast<std::uint64_t>(components - 1);
    if (raidCode == 10) parts = static_cast<std::uint64_t>(components / 2);
    return (perDiskMb * parts) << 11;
}

// ---- the creation ----

int CreateHostDrive(CController* controller, int count, int* disks, int type) {
    if (controller == nullptr || disks == nullptr || count <= 0 || type < 0 || type >= kHdrTypes) return 0;
    CController& c = *controller;
    // Positions collected once and used until the logical drives exist, so nothing before that may
    // rebuild the builder list.
    const std::vector<int> builders = BuildersAbove(c);
    if (builders.empty() || static_cast<int>(builders.size()) < HdrNumbersNeeded(c, count, type)) {
        MBoxAnyKey(MyGetMessage("M4035"), 1, 1);
        return 0;
    }
    const bool nonBuild = IsNonBuildMode(c);
    const char* question = nonBuild && type >= kHdrRaid4 && type <= kHdrRaid5HotFix
                               ? MyGetMessage("M3041")
                               : FormatMessageText("M3006", "Host");
    // A declined creation sends nothing.
    if (!MBoxYesNo(question, 1)) return 0;

    Creation k{c, count, disks, type, -1, false, {}};
    k.main = c.GetLogDriveBuilders()[builders[0]].GetNumber();
    // A first refusal is answered by ending maintenance mode and trying once more. If that fails
    // too, FailureEnd has rescanned but 0 is returned, so the caller builds a new disk list.
    if (!c.StartMaintMode(kAllDrives)) {
        c.StopMaintMode(kAllDrives);
        if (!c.StartMaintMode(kAllDrives)) {
            MBoxAnyKey(MyGetMessage("M5042"), 1, 1);
            FailureEnd(k);
            return 0;
        }
    }
    MBoxBusyOn(BusyBoxText(), 0);
    if (!PrepareDisks(k)) return FailureEnd(k);

    // Here the disks go into one logical drive, which needs no main drive, components or hot fix.
    if (type == kHdrChain || StripesAsLogicalDrive(c, type)) {
        CLogDriveBuilder& b = c.GetLogDriveBuilders()[builders[0]];
        for (int i = 0; i < count; ++i) b.AddPhysDrive(disks[i]);
        if (!b.Create(type == kHdrChain ? kChainType : kStripeType, false)) {
            MBoxBusyOff();
            Error(b.GetError());
            return FailureEnd(k);
        }
        Finish(k);
        return CommonEnd(k);
    }
    if (!MakeLogicalDrives(k, builders)) return FailureEnd(k);
    if (type == kHdrSingle) {
        Finish(k);
        return CommonEnd(k);
    }

    // Checked once here because the steps below index the list with this lookup directly, and -1
    // would be no valid index.
    if (c.FindLogDrive(k.main) < 0) {
        MBoxBusyOff();
        Error(vemorErrDiskNotFound);
        return FailureEnd(k);
    }
    const int hotFix = HotFixNumber(k);
    // Starts at 1 for the main drive, which is skipped in the loop. For 5 disks as RAID 5 with hot
    // fix the result is 4.
    int components = 1;
    for (int number : k.numbers) {
        if (number == k.main || number == hotFix) continue;
        const int index = c.FindLogDrive(number);
        if (index < 0) continue;
        c.GetLogDrives()[c.FindLogDrive(k.main)].AddComponent(index);
        ++components;
    }
    const bool made = IsMirrorType(type) ? MakeMirror(k, hotFix) : MakeArray(k, components, hotFix);
    if (!made) return FailureEnd(k);
    MBoxBusyOff();
    Finish(k);
    return CommonEnd(k);
}

// ---- the disk and type selection ----

namespace {

struct DiskAddress {
    int channel, target, lun;
    bool operator==(const DiskAddress&) const = default;
};
DiskAddress AddressOf(const CPhysDrive& d) { return {d.GetChannelIndex(), d.GetTargetId(), d.GetLun()}; }

// The question before a disk of the old format is taken; true to take it.
bool MayTakeDisk(const CController& c, const CPhysDrive& d) {
    // The question is put only to an expert, and only for a disk PrepareDisks would reformat. In
    // the other cases the disk is taken silently.
    if (!IsOldFormatDisk(d) || LowVersion(c) <= kOldFormatVersion || ExpertMode == 0 || IsNonBuildMode(c)) return true;
    return MBoxYesNo(MyGetMessage("M3109"), 1) != 0;
}

void EnableTypes(CTagMenu& types, std::uint32_t allowed) {
    for (int t = 0; t < kHdrTypes; ++t) {
        if ((allowed >> t) & 1)
            types.EnableEntry(t);
        else
            types.DisableEntry(t);
    }
}

}  // namespace

int SelectHdrDisks(CController* controller) {
    if (controller == nullptr) return 0;
    CController& c = *controller;
    // Set before the candidates are gathered, since a later CreateHostDrive picks its builders
    // above this number.
    nLastHdrNo = HighestHostNumber(c);
    if (nLastHdrNo > kLastHostNumber) {
        MBoxAnyKey(FormatMessageText("M5060", kLastHostNumber + 1), 1, 1);
        return 0;
    }
    std::vector<int> candidates = LdrDiskCandidates(c);
    if (candidates.empty()) {
        MBoxAnyKey(MyGetMessage("M5003"), 0, 1);
        return 0;
    }
    // The marks name disks by address: a creation that fails after it
    // entered maintenance mode rescans, and the device indexes go with it.
    std::vector<DiskAddress> marks;
    const auto diskOf = [&](int i) -> CPhysDrive& { return c.GetPhysDrives()[candidates[static_cast<std::size_t>(i)]]; };
    const auto isMarked = [&](int i) {
        return std::find(marks.begin(), marks.end(), AddressOf(diskOf(i))) != marks.end();
    };
    const RollMenuDef& record = c.IsSataChannel(0) ? MenuSelDiskATA : MenuSelDisk;
    static const int kHotKeys[] = {' ', 'd', 'D', 's', 'S', -1};
    int line = 0;
    // Each pass rebuilds both menus from the marks, so every key that changes a mark just
    // continues. The type menu then shows what the new count allows.
    for (;;) {
        const int n = static_cast<int>(candidates.size());
        // The list can be empty on a later pass, after a creation returned 0 and the candidates
        // were read again.
        if (n == 0) {
            MBoxAnyKey(MyGetMessage("M5003"), 0, 1);
            return 1;
        }
        // Keeps the cursor inside a list that may have become shorter.
        line = std::min(line, n - 1);
        CHRollMenu list(&record, n, 1);
        int k = 0;
        for (int i = 0; i < n; ++i) {
            char text[kScratchPadSize];
            std::strcpy(text, BuildPdriveString(&c, &diskOf(i)));
            list.SetMenuEntry(i, isMarked(i) ? '*' : ' ', text);
            if (isMarked(i)) ++k;
        }
        if (!list.IsValid() || !list.SetUp(" Select Physical Drive ", MyGetMessage("M1072"))) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 1;
        }
        // Shown before the type menu beside it, so that what the list keeps
        // of the screen under it holds no piece of that menu.
        list.Show();
        CTagMenu types(&MenuHDriveType, 1);
        const std::uint32_t allowed = HdrAllowedTypes(c, k);
        EnableTypes(types, allowed);
        if (!types.IsValid() || !types.SetUp()) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 1;
        }
        types.SetHiliting(0);
        types.SetFrameColor(types.GetInactFrame());
        types.Select(HdrInitialType(k), nullptr, nullptr, 0);

        int key = 0;
        const int result = list.Select(line, kHotKeys, &key);
        // A negative result with no key means the list was left. With a hot key the loop goes on,
        // and the cursor stays where it was if no line was returned.
        if (result < 0 && key == 0) return 1;
        if (result >= 0) line = result;
        switch (key) {
            case ' ':
                if (isMarked(line))
                    std::erase(marks, AddressOf(diskOf(line)));
                else if (MayTakeDisk(c, diskOf(line)))
                    marks.push_back(AddressOf(diskOf(line)));
                continue;
            case 's':
            case 'S':
                // Asks separately for each old-format disk, so a refused disk stays unmarked while
                // the others are taken.
                for (int i = 0; i < n; ++i)
                    if (!isMarked(i) && MayTakeDisk(c, diskOf(i))) marks.push_back(AddressOf(diskOf(i)));
                continue;
            case 'd':
            case 'D':
                marks.clear();
                continue;
            default:
                break;
        }
        // Built in list order, not in the order of marking. This decides which disk counts as the
        // last one and so may become the hot fix.
        std::vector<int> chosen;
        for (int i = 0; i < n; ++i)
            if (isMarked(i)) chosen.push_back(candidates[static_cast<std::size_t>(i)]);
        if (allowed == 0) continue;
        list.SetHiliting(0);
        list.SetFrameColor(list.GetInactFrame());
        types.SetHiliting(1);
        types.SetFrameColor(ColorSetAttr(kSetMenu, kRoleFrame));
        const int type = types.Select(HdrInitialType(k));
        // Leaving the type menu returns to the disk list with the marks intact.
        if (type < 0 || type >= kHdrTypes) continue;
        if (CreateHostDrive(&c, static_cast<int>(chosen.size()), chosen.data(), type) == 1) return 1;
        // Indexes may have changed, so the candidates are read again; the marks find their disks
        // by address.
        candidates = LdrDiskCandidates(c);
    }
}

// ---- cluster drives ----

int AskForClusterDrive(CController* controller, int count, int* disks, std::uint8_t raidCode) {
    if (controller == nullptr || disks == nullptr) return 0;
    CController& c = *controller;
    if (!c.HasFeatureBits()) return 0;
    const std::uint8_t level = raidCode & static_cast<std::uint8_t>(~kDestructiveBit);
    // Above minor version 29 only levels 0 and 5 qualify. Single drives pass 0 and so get through.
    if (c.GetFirmwareMinor() > kOwnerRulesAbove && level != 0 && level != 5) return 0;
    const std::uint8_t mask = c.GetConfigBlock()[rqdx::configblock::kClusterMask];
    for (int i = 0; i < count; ++i) {
        const int channel = c.GetPhysDrives()[disks[i]].GetChannelIndex();
        // One disk on a channel without its mask bit is enough to refuse, as the whole drive has
        // to be reachable through cluster channels.
        if (channel < 0 || channel >= c.GetSummary().channelCount || ((mask >> channel) & 1) == 0) return 0;
    }
    return MBoxYesNo(MyGetMessage("M3105"), 0);
}

int DoClusterDrive(CController* controller, int hostNumber) {
    if (controller == nullptr) return 0;
    CController& c = *controller;
    const int i = c.FindHostDrive(hostNumber);
    if (i < 0) return 0;
    CHostDrive& h = c.GetHostDrives()[i];
    // The value for the cluster type depends on the firmware: 1 above minor version 29, 2 up to
    // it.
    const std::uint8_t type = c.GetFirmwareMinor() > kOwnerRulesAbove ? 1 : 2;
    const bool set = UnderBusyBox([&] { return h.SetClusterType(type, true); });
    if (!set) Error(h.GetError());
    return set ? 1 : 0;
}

// ---- the enclosure ----

namespace {

constexpr std::size_t kConfigHead = 40;
constexpr std::size_t kConfigEntry = 8;
constexpr std::size_t kConfigVendor = 4;
constexpr std::size_t kConfigName = 16;
constexpr std::size_t kConfigTextSize = 12;
constexpr std::size_t kConfigCount = 28;
// Entries start at byte 32, while the record is sized as 40 plus 8 per disk. For 3 disks that is
// 64 bytes; the last entry ends at 56 and the rest stays zero.
constexpr std::size_t kConfigEntries = 32;
constexpr std::uint8_t kEntryKind = 3;
constexpr int kMaxSlots = 64;

// Gives -1 for a disk whose enclosure index is outside the list, which matches neither kind tested
// in AutoConfigureEnclosure.
int EnclosureKindOf(const CController& c, const CPhysDrive& d) {
    const int e = d.GetEnclosureIndex();
    return e >= 0 && e < c.GetEnclosures().Count() ? c.GetEnclosures()[e].GetKind() : -1;
}

// All or nothing: the slot table is changed in memory first and written only when each disk has
// found a slot and the operator agrees.
int ConfigureSafte(CController& c, CEnclosure& safte, int count, int* disks) {
    // Capped to the size of the local table that is read and written below.
    const int slots = std::min(safte.GetSlotCount(), kMaxSlots);
    bool possible = slots >= count;
    for (int i = 0; i < count && possible; ++i)
        possible = c.GetPhysDrives()[disks[i]].GetChannelIndex() == safte.GetChannel();
    EnclosureSlot table[kMaxSlots];
    if (possible && !safte.ReadSlotTable(table, slots)) {
        Error(safte.GetError());
        return 0;
    }
    for (int i = 0; i < count && possible; ++i) {
        const int target = c.GetPhysDrives()[disks[i]].GetTargetId();
        EnclosureSlot* slot = std::find_if(table, table + slots, [&](const EnclosureSlot& s) {
            // A slot fits when its id equals the disk's target and no device is entered. Filling
            // in the device below keeps a second disk from taking the same slot.
            return s.deviceId == target && s.device == -1;
        });
        if (slot == table + slots) {
            possible = false;
            break;
        }
        slot->device = disks[i];
        slot->occupied = 1;
    }
    if (!possible) {
        MBoxAnyKey(MyGetMessage("M4051"), 1, 1);
        return 0;
    }
    if (!MBoxYesNo(MyGetMessage("M3075"), 0)) return 0;
    if (UnderBusyBox([&] { return safte.WriteSlotTable(table, slots); })) return 1;
    Error(safte.GetError());
    return 0;
}

int ConfigureAutoHotPlug(CController& c, int count, int* disks) {
    const ControllerFaultBus& area = c.GetFaultBusArea();
    if (area.enclosures == 0 || area.channels == 0) return 0;
    if (!MBoxYesNo(MyGetMessage("M3076"), 0)) return 0;
    KRXArray<CEnclosure>& enclosures = c.GetEnclosures();
    int j = enclosures.Count();
    int free = -1;
    // Looks for the first fault bus enclosure whose status reports a count of 0. A status that
    // can't be read ends the whole set-up, not just this candidate.
    for (int e = 0; e < enclosures.Count(); ++e) {
        if (enclosures[e].GetKind() != CEnclosure::kKindFaultBus) continue;
        std::uint8_t status[rqdx::enclosurestatus::kSize] = {};
        if (!enclosures[e].ReadStatus(status)) {
            Error(enclosures[e].GetError());
            return 0;
        }
        if (le::get32(status, rqdx::enclosurestatus::kCount) == 0) {
            free = e;
            j = e;
            break;
        }
    }
    if (static_cast<std::uint32_t>(j) == area.channels || free < 0) return 0;
    // Zero-filled, so the text fields below stay terminated: at most 11 of their 12 bytes are
    // copied.
    std::vector<std::uint8_t> record(kConfigEntry * static_cast<std::size_t>(count) + kConfigHead, 0);
    const char* vendor = c.GetEdition().GetVendor();
    std::memcpy(record.data() + kConfigVendor, vendor, strnlen(vendor, kConfigTextSize - 1));
    char name[kConfigTextSize];
    FormatBuffer(name, "ENCL_%d", j);
    std::memcpy(record.data() + kConfigName, name, strnlen(name, kConfigTextSize - 1));
    le::put32(record.data(), kConfigCount, static_cast<std::uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        std::uint8_t* entry = record.data() + kConfigEntries + kConfigEntry * static_cast<std::size_t>(i);
        const CPhysDrive& d = c.GetPhysDrives()[disks[i]];
        le::put32(entry, 0, static_cast<std::uint32_t>(j));
        entry[4] = kEntryKind;
        entry[5] = static_cast<std::uint8_t>(d.GetChannelIndex());
        entry[6] = static_cast<std::uint8_t>(d.GetTargetId());
        // The position in the selection, so the order of the disks array determines this byte.
        entry[7] = static_cast<std::uint8_t>(i);
    }
    CEnclosure& target = enclosures[free];
    if (!UnderBusyBox([&] { return target.WriteConfig(record.data(), record.size()); })) {
        Error(target.GetError());
        return 0;
    }
    MBoxAnyKey(MyGetMessage("M5064"), 0, 1);
    return 1;
}

}  // namespace

// Returns 1 when the disks are already in place or were entered, 0 when nothing was set up. Finish
// goes on with either result.
int AutoConfigureEnclosure(CController* controller, int count, int* disks) {
    if (controller == nullptr || disks == nullptr) return 0;
    CController& c = *controller;
    KRXArray<CEnclosure>& enclosures = c.GetEnclosures();
    int safte = -1;
    for (int e = 0; e < enclosures.Count() && safte < 0; ++e)
        if (enclosures[e].GetKind() == CEnclosure::kKindSafte) safte = e;
    // These start values suit the loop: one disk outside a SAF-TE enclosure clears the first flag,
    // one match sets either of the others.
    bool allInSafte = true, anyInFaultBus = false, anyOnLoop = false;
    for (int i = 0; i < count; ++i) {
        const CPhysDrive& d = c.GetPhysDrives()[disks[i]];
        const int kind = EnclosureKindOf(c, d);
        allInSafte = allInSafte && kind == CEnclosure::kKindSafte;
        anyInFaultBus = anyInFaultBus || kind == CEnclosure::kKindFaultBus;
        anyOnLoop = anyOnLoop || c.IsFibreChannel(d.GetChannelIndex());
    }
    // The order of the tests matters: disks already in SAF-TE enclosures need nothing, and without
    // such an enclosure, fault bus or Fibre Channel disks are left alone. Only then is a set-up
    // offered.
    if (safte >= 0 && allInSafte) return 1;
    if (safte < 0 && (anyInFaultBus || anyOnLoop)) return 0;
    if (safte >= 0) return ConfigureSafte(c, enclosures[safte], count, disks);
    return ConfigureAutoHotPlug(c, count, disks);
}
