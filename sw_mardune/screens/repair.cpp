/*
 * Finds a replacement for a member of an array, a mirror or a logical drive, and turns a chosen
 * physical disk into a new logical drive. A RepEntry carries the drive concerned as a kind and a
 * matching pointer, and the Rep functions branch on that kind. MonGetNewLogDriveIdx leads the way:
 * RepSelectNewDrive gathers the candidates that are large enough and lets the user pick, then the
 * pick is resolved to an index in the list of logical drives. Creating a drive or hot plugging
 * changes that list, so the entry's number is noted before and its pointer looked up again after.
 * Disk names are built in one shared buffer.
 */
#include "repair.h"

#include <cstdio>
#include <cstring>

#include <rqdx/le_bytes.h>
#include <rqdx/records/device_info.h>
#include <vemorlib/controller.h>
#include <vemorlib/phys_drive.h>

#include "adrive.h"
#include "error_display.h"
#include "hotplug.h"
#include "ldrive.h"
#include "mdrive.h"
#include "messages.h"
#include "my_menu.h"

namespace {

// Vendor and product stand side by side at the start of the device information.
constexpr std::size_t kDiskNameLength = rqdx::deviceinfo::kVendorSize + rqdx::deviceinfo::kProductSize;
// GetPhysDiskName reads vendor and product in a single run, which is right only while the product
// follows the vendor without a gap.
static_assert(rqdx::deviceinfo::kProduct == rqdx::deviceinfo::kVendor + rqdx::deviceinfo::kVendorSize);

// One buffer serves all calls, so a name lasts only until the next one is asked for; whoever needs
// it longer has to copy it.
char diskName[kDiskNameLength + 1];

}  // namespace

// The result is never null: a missing disk gives an empty string.
const char* GetPhysDiskName(const CPhysDrive* disk) {
    diskName[0] = '\0';
    if (disk == nullptr) return diskName;
    // Both fields are fixed in width; a controller may pad them with NULs
    // instead of blanks, which must not cut the product off the vendor.
    const std::uint8_t* id = disk->GetInfo() + rqdx::deviceinfo::kVendor;
    for (std::size_t i = 0; i < kDiskNameLength; ++i) diskName[i] = id[i] == 0 ? ' ' : static_cast<char>(id[i]);
    diskName[kDiskNameLength] = '\0';
    // Only blanks at the end are cut, those between vendor and product stay. The test for n > 0
    // stops the loop on a name made of blanks alone.
    std::size_t n = kDiskNameLength;
    while (n > 0 && diskName[n - 1] == ' ') diskName[--n] = '\0';
    return diskName;
}

// ---- new drives for array and mirror drives ----


namespace {

namespace di = rqdx::deviceinfo;

constexpr std::uint16_t kNoDrive = 0xFFFF;
// From this version on, a disk's format is checked and its total capacity is what counts.
constexpr std::uint32_t kFormatVersion = 0x210000;
// This is one less than kFormatVersion, so "greater than" here and "less than" there divide the
// versions at the same point.
constexpr std::uint32_t kOldFormatTypeVersion = 0x20FFFF;
constexpr std::uint8_t kOwnerInfoFromMinor = 30;
constexpr std::size_t kLogInfoFlags = 20;   // a free logical drive must have this byte non-zero
constexpr std::size_t kLogInfoPool = 50;    // bit 0: in the hot-fix pool
constexpr int kRaid5 = 5;

// The top byte is masked off before comparing: 0x01210000 counts as 0x210000.
std::uint32_t LowVersion(const CController& c) { return c.GetFirmwareVersion() & 0xFFFFFF; }

std::uint32_t Low32(std::uint64_t v) { return static_cast<std::uint32_t>(v); }

}  // namespace

// Kind and pointer have to be set together, because the other functions choose the pointer by the
// kind. A null pointer is allowed and is treated as a drive without size or number.
RepEntry RepArrayEntry(CArrayDrive* array) {
    RepEntry e;
    e.kind = RepEntry::kArray;
    e.array = array;
    return e;
}

RepEntry RepMirrorEntry(CMirrorDrive* mirror) {
    RepEntry e;
    e.kind = RepEntry::kMirror;
    e.mirror = mirror;
    return e;
}

RepEntry RepLogDriveEntry(CLogDrive* drive) {
    RepEntry e;
    e.kind = RepEntry::kLogical;
    e.drive = drive;
    return e;
}

// Gives the sectors a new member must offer, as the share of one data member. A RAID-5 array of 4
// members and 3000 sectors has 3 data shares, so the result is 1000.
std::uint32_t GetAdrMinCap(const CArrayDrive* array) {
    if (array == nullptr) return 0;
    // A RAID-5 array counts every member, its parity spread over all of them:
    // one member's worth holds no data.
    std::uint32_t data = array->GetComponentCount();
    // The count is unsigned, so taking one from an empty array would wrap to a huge value.
    if (array->GetLevel() == kRaid5 && data > 0) --data;
    // This catches the empty array and also a RAID-5 array with a single member, either of which
    // would lead to a division by zero.
    if (data == 0) return 0;
    return Low32(array->GetCapacity() / data);
}

// The first component stands for the whole mirror; without one the size is 0.
std::uint32_t GetMdrMinCap(const CMirrorDrive* mirror) {
    const CLogDrive* first = mirror != nullptr ? mirror->GetFirstComponent() : nullptr;
    return first != nullptr ? first->GetCapacity() : 0;
}

// A result of 0 means that no size is known. RepSelectNewDrive refuses an array in that case,
// while for the other kinds, or no entry, it sets no lower limit beyond the reserve on disks.
std::uint32_t GetMinCap(const RepEntry* entry) {
    if (entry == nullptr) return 0;
    switch (entry->kind) {
        case RepEntry::kArray: return GetAdrMinCap(entry->array);
        case RepEntry::kMirror: return GetMdrMinCap(entry->mirror);
        case RepEntry::kLogical: return entry->drive != nullptr ? entry->drive->GetCapacity() : 0;
        default: return 0;
    }
}

// Tests whether the wanted sectors and the reserve fit on the disk; an exact fit is enough. Which
// capacity and reserve apply depends on the firmware version.
bool RepPdrHasEnoughCapacity(const CPhysDrive* disk, std::uint32_t sectors, std::uint8_t format) {
    if (disk == nullptr || disk->GetController() == nullptr) return false;
    const std::uint8_t* info = disk->GetInfo();
    // The sum is formed in 64 bits, so a large request plus the reserve cannot wrap round and seem
    // to fit.
    const std::uint64_t need = sectors;
    if (LowVersion(*disk->GetController()) < kFormatVersion) {
        const std::uint64_t capacity = le::get32(info, di::kCapacity);
        // On older firmware a reserve is demanded only from a disk that is not yet initialized.
        const std::uint64_t reserve = info[di::kInitialized] != 0 ? 0 : kReserveOldFormat;
        return need + reserve <= capacity;
    }
    // Here the total capacity is the measure and the reserve follows the wanted format, whether or
    // not the disk is initialized already.
    const std::uint64_t total = le::get32(info, di::kTotalCapacity);
    const std::uint64_t reserve = format == di::kFormatOld ? kReserveOldFormat : kReserveCurrentFormat;
    return need + reserve <= total;
}

// Appends to the list without clearing it, so logical drives and disks can share one. The result
// is 1 even when nothing was found, so callers look at the list itself.
int BuildNewLogDriveList(CController* controller, const RepEntry* entry, std::vector<RepCandidate>* list) {
    if (controller == nullptr || list == nullptr) return 1;
    const std::uint32_t needed = GetMinCap(entry);
    const KRXArray<CLogDrive>& drives = controller->GetLogDrives();
    for (int i = 0; i < drives.Count(); ++i) {
        const CLogDrive& d = drives[i];
        const std::uint8_t* info = d.GetInfo();
        // Drives that belong to an array or a mirror are taken, and a number with bit 15 set, such
        // as 0x8001, is left out as well.
        if (d.GetArrayIndex() >= 0 || d.GetMirrorIndex() >= 0 || (d.GetNumber() & 0x8000) != 0) continue;
        if (info[kLogInfoFlags] == 0 || d.GetCapacity() < needed || (info[kLogInfoPool] & 0x01) != 0) continue;
        list->push_back({RepCandidate::kLogical, i});
    }
    return 1;
}

int BuildNewPhysDriveList(CController* controller, std::uint32_t sectors, std::vector<RepCandidate>* list,
                          std::uint8_t format) {
    if (controller == nullptr || list == nullptr) return 1;
    KRXArray<CPhysDrive>& disks = controller->GetPhysDrives();
    const bool owners = controller->GetFirmwareMinor() >= kOwnerInfoFromMinor;
    for (int i = 0; i < disks.Count(); ++i) {
        CPhysDrive& d = disks[i];
        const std::uint8_t* info = d.GetInfo();
        // A disk that already carries a logical drive, or is not ready, cannot be offered.
        if (d.GetDeviceType() != di::kTypeDisk || d.GetLogDriveLink() >= 0 || !d.IsReady()) continue;
        if (!RepPdrHasEnoughCapacity(&d, sectors, format)) continue;
        // Ownership is read last, and only for initialized disks on firmware that supports it. If
        // the read fails, the disk stays in the list.
        if (owners && info[di::kInitialized] != 0 && d.ReadOwnerInfo() && d.IsPrivateOwned()) continue;
        list->push_back({RepCandidate::kDisk, i});
    }
    return 1;
}

// The bits of kinds decide which sources are offered. The function writes chosen only when it
// returns true, so after false the caller must not use it.
bool RepSelectNewDrive(CController* controller, const RepEntry* entry, RepCandidate* chosen, int kinds) {
    if (controller == nullptr || chosen == nullptr) return false;
    CController& c = *controller;
    const std::uint32_t needed = GetMinCap(entry);
    // MonGetNewLogDriveIdx derives the format by the same rule. The two must agree, or a disk
    // would be measured for one format and written in the other.
    const std::uint8_t format = RepEntryCheck(entry) ? di::kFormatOld : di::kFormatCurrent;
    std::vector<RepCandidate> lstNewDrv;
    if ((kinds & kRepLogDrives) != 0) BuildNewLogDriveList(&c, entry, &lstNewDrv);
    if ((kinds & kRepDisks) != 0) BuildNewPhysDriveList(&c, needed, &lstNewDrv, format);
    const bool hotPlugLine = (kinds & kRepHotPlug) != 0;
    // An array that names no data component has no size a new drive could
    // match: nothing suits it, not even a plugged disk.
    const bool nothingFits = entry != nullptr && entry->kind == RepEntry::kArray && needed == 0;
    if (nothingFits || (lstNewDrv.empty() && !hotPlugLine)) {
        MBoxAnyKey(MyGetMessage("M5006"), 0, 1);
        return false;
    }
    const int n = static_cast<int>(lstNewDrv.size());
    // Rows 0 to n - 1 match the candidates by index, and the hot plug line, if offered, takes row
    // n after them.
    CHRollMenu list(&MenuSelDriveDisk, n + (hotPlugLine ? 1 : 0), 0);
    if (hotPlugLine) list.SetMenuEntryString(n, MyGetMessage("M1069"));
    for (int i = 0; i < n; ++i) {
        const RepCandidate& k = lstNewDrv[static_cast<std::size_t>(i)];
        char where[32];
        char name[kScratchPadSize];
        if (k.kind == RepCandidate::kLogical) {
            const CLogDrive& d = c.GetLogDrives()[k.index];
            FormatBuffer(where, "No. %3d", static_cast<int>(d.GetNumber()));
            std::snprintf(name, sizeof name, "%s", GetLdrParent(&c, &d));
            // A shift by 11 divides by 2048, the number of 512-byte sectors in a megabyte: 4194304
            // sectors show as 2048.
            list.SetMenuEntry(i, "Log", where, d.GetName(), static_cast<long>(d.GetCapacity() >> 11), name);
        } else {
            const CPhysDrive& d = c.GetPhysDrives()[k.index];
            const std::uint8_t* info = d.GetInfo();
            FormatBuffer(where, "%s %s", c.GetChannel(d.GetChannelIndex()).name, d.GetLabel());
            // The name is copied out at once, because the next call overwrites the shared buffer.
            std::snprintf(name, sizeof name, "%s", GetPhysDiskName(&d));
            // The sector size counts here, so the shift is split in two: 4194304 sectors shifted
            // by 10 are 4096, times 512 is 2097152, shifted by 10 again is 2048 MB. The product is
            // formed in 64 bits to avoid an overflow.
            const long mb = static_cast<long>(
                (static_cast<std::uint64_t>(le::get16(info, di::kSectorSize)) * (le::get32(info, di::kCapacity) >> 10)) >>
                10);
            list.SetMenuEntry(i, "Disk", where, name, mb, "---");
        }
    }
    if (!list.IsValid() || !list.SetUp(MyGetMessage("M1019"), nullptr)) {
        MBoxAnyKey(MyGetMessage("M4000"), 1, 1);
        return false;
    }
    const int line = list.Select(0);
    // This has to come before the range check below, which would reject row n as lying outside the
    // candidates.
    if (hotPlugLine && line == n) {
        *chosen = {RepCandidate::kHotPlug, -1};
        return true;
    }
    if (line < 0 || line >= n) return false;
    *chosen = lstNewDrv[static_cast<std::size_t>(line)];
    return true;
}

// The choice of allDrives reaches arrays and mirrors only; a single logical drive is called with a
// fixed 1. A null entry gives false.
bool RepStartMaintMode(const RepEntry* entry, int allDrives) {
    if (entry == nullptr) return false;
    switch (entry->kind) {
        case RepEntry::kArray: return AdrStartMaintMode(entry->array, allDrives);
        case RepEntry::kMirror: return MdrStartMaintMode(entry->mirror, allDrives);
        case RepEntry::kLogical: return LdrStartMaintMode(entry->drive, 1) != 0;
        default: return false;
    }
}

// Counterpart of RepStartMaintMode with the same handling of kinds. It uses the entry's pointer,
// which must therefore be valid again after any change to the drive lists.
bool RepStopMaintMode(const RepEntry* entry, int allDrives) {
    if (entry == nullptr) return false;
    switch (entry->kind) {
        case RepEntry::kArray: return AdrStopMaintMode(entry->array, allDrives);
        case RepEntry::kMirror: return MdrStopMaintMode(entry->mirror, allDrives);
        case RepEntry::kLogical: return LdrStopMaintMode(entry->drive, 1) != 0;
        default: return false;
    }
}

// The number outlives changes to the drive lists, which the pointer may not; -1 stands for no
// drive.
int RepEntryDriveNumber(const RepEntry* entry) {
    if (entry == nullptr) return -1;
    switch (entry->kind) {
        case RepEntry::kArray: return entry->array != nullptr ? entry->array->GetNumber() : -1;
        case RepEntry::kMirror: return entry->mirror != nullptr ? entry->mirror->GetNumber() : -1;
        case RepEntry::kLogical: return entry->drive != nullptr ? entry->drive->GetNumber() : -1;
        default: return -1;
    }
}

// False also covers a null entry or pointer, and callers then choose the current format.
bool RepEntryCheck(const RepEntry* entry) {
    if (entry == nullptr) return false;
    switch (entry->kind) {
        case RepEntry::kArray: return entry->array != nullptr && entry->array->HasOldFormatMember();
        case RepEntry::kMirror: return entry->mirror != nullptr && entry->mirror->HasOldFormatMember();
        case RepEntry::kLogical: return entry->drive != nullptr && entry->drive->HasOldFormatMember();
        default: return false;
    }
}

// The old pointer is not read, only replaced, so it may be stale on entry. If the drive no longer
// exists, the pointer becomes null while the kind stays.
void RepEntryFromDriveNumber(CController* controller, RepEntry* entry, int number) {
    if (controller == nullptr || entry == nullptr) return;
    CController& c = *controller;
    int i = -1;
    switch (entry->kind) {
        case RepEntry::kArray:
            i = c.FindArrayDrive(number);
            entry->array = i >= 0 ? &c.GetArrayDrives()[i] : nullptr;
            break;
        case RepEntry::kMirror:
            i = c.FindMirrorDrive(number);
            entry->mirror = i >= 0 ? &c.GetMirrorDrives()[i] : nullptr;
            break;
        case RepEntry::kLogical:
            i = c.FindLogDrive(number);
            entry->drive = i >= 0 ? &c.GetLogDrives()[i] : nullptr;
            break;
        default: break;
    }
}

// Brings the disk into the wanted format, initializes it if needed, builds a single logical drive
// on it and adds that to the controller's list. The new number is handed out only on full success.
bool MonCreateCacheDrive(CController* controller, CPhysDrive* disk, std::uint16_t* number, int refresh,
                         int builderIndex, std::uint8_t format) {
    // Set before any check, so that every failure leaves the caller with kNoDrive instead of an
    // old value.
    if (number != nullptr) *number = kNoDrive;
    if (controller == nullptr || disk == nullptr || number == nullptr) return false;
    CController& c = *controller;
    if (builderIndex < 0 || builderIndex >= c.GetLogDriveBuilders().Count()) {
        Error(vemorErrNoFreeSpace);
        return false;
    }
    // A disk in another format is deinitialized and then read again; the refresh lets the next
    // test see its new state and initialize it in the wanted format.
    if (LowVersion(c) > kOldFormatTypeVersion && disk->GetInfo()[di::kFormat] != format) {
        disk->Deinitialize();
        disk->Refresh();
    }
    if (disk->GetInfo()[di::kInitialized] == 0) {
        PhysDriveParams params = LdrNewDiskParams(c, *disk);
        // The defaults for a new disk may name another format, so the requested one is put in
        // before they are written.
        params.format = format;
        if (!UnderBusyBox([&] { return disk->SetParameters(params); })) {
            Error(disk->GetError());
            return false;
        }
    }
    // The builder takes the disk's index in the controller's list, so the disk is looked up by
    // channel, target and LUN.
    const int pd = c.FindPhysDrive(disk->GetChannelIndex(), disk->GetTargetId(), disk->GetLun());
    CLogDriveBuilder& builder = c.GetLogDriveBuilders()[builderIndex];
    builder.AddPhysDrive(pd);
    if (!UnderBusyBox([&] { return builder.Create(kLdrTypeSingle, false); })) {
        Error(builder.GetError());
        return false;
    }
    const std::uint16_t made = builder.GetNumber();
    KRXArray<CLogDrive>& drives = c.GetLogDrives();
    // The list grows by one, and the old count is the index of the new last slot.
    const int at = drives.Count();
    if (!drives.SetSize(at + 1)) {
        Error(vemorErrNoMemory);
        return false;
    }
    drives[at] = CLogDrive(c.GetNumber(), made, 0, 0, 0, &c, refresh);
    *number = made;
    return true;
}

namespace {

// The hot plug line: the disk replaces the drive itself (-2), or becomes a
// new logical drive whose index is returned; -1 on a decline or failure.
// Hot plug rescans, so the entry's object is found again by its number.
int NewDriveByHotPlug(CController& c, RepEntry* entry, CLogDrive* oldDrive) {
    if (!MBoxYesNo(MyGetMessage("M3039"), 0)) return -1;
    // The number has to be read now, while the entry's pointer is still good.
    const int number = RepEntryDriveNumber(entry);
    int result = -1;
    if (oldDrive != nullptr) {
        // The value -2 tells the caller that the drive itself was replaced and that there is no
        // new index to use.
        result = HotPlugReplaceLogDrive(&c, oldDrive) != 0 ? -2 : -1;
    } else {
        std::uint32_t made = kNoDrive;
        if (HotPlugAddDisk(&c, 1, &made, -1, 0) != 0) result = c.FindLogDrive(static_cast<int>(made));
    }
    // Without a number there is nothing to look up, and the entry is left as it was.
    if (entry != nullptr && number >= 0) RepEntryFromDriveNumber(&c, entry, number);
    return result;
}

}  // namespace

// Returns the index of the new logical drive, -1 if there is none, or -2 if a hot plug replaced
// oldDrive itself. A non-zero ask adds a confirmation for listed drives and disks; the hot plug
// line has its own question.
int MonGetNewLogDriveIdx(CController* controller, RepEntry* entry, int kinds, CLogDrive* oldDrive, int ask) {
    if (controller == nullptr) return -1;
    CController& c = *controller;
    RepCandidate chosen;
    if (!RepSelectNewDrive(&c, entry, &chosen, kinds)) return -1;
    if (chosen.kind == RepCandidate::kHotPlug) return NewDriveByHotPlug(c, entry, oldDrive);
    if (chosen.kind == RepCandidate::kLogical) {
        if (ask != 0 && !MBoxYesNo(MyGetMessage("M3008"), 0)) return -1;
        return c.FindLogDrive(c.GetLogDrives()[chosen.index].GetNumber());
    }
    if (chosen.kind != RepCandidate::kDisk) return -1;
    if (ask != 0 && !MBoxYesNo(MyGetMessage("M3008"), 0)) return -1;
    const std::uint8_t format = RepEntryCheck(entry) ? di::kFormatOld : di::kFormatCurrent;
    // The entry's drive must be in maintenance mode before the disk is changed. A null entry
    // cannot enter it, so a disk chosen without one ends here.
    if (!RepStartMaintMode(entry, 0)) return -1;
    const int number = RepEntryDriveNumber(entry);
    std::uint16_t made = kNoDrive;
    int index = -1;
    if (MonCreateCacheDrive(&c, &c.GetPhysDrives()[chosen.index], &made, 1, 0, format)) index = c.FindLogDrive(made);
    // The lookup comes before the stop, which works through the entry's pointer. Both steps also
    // run when the creation failed, so that maintenance mode is ended either way.
    RepEntryFromDriveNumber(&c, entry, number);
    UnderBusyBox([&] { return RepStopMaintMode(entry, 0); });
    return index;
}

// The lock is held for the life of the object, so every way out of a scope releases it. Only a
// reference is kept, so the controller must outlive the lock.
EnclosureLock::EnclosureLock(CController& controller) : controller_(controller) { controller_.LockEnclosureConfig(); }

EnclosureLock::~EnclosureLock() { controller_.UnlockEnclosureConfig(); }
