// The operations that start from a logical drive: linking drives to it,
// its name, its removal, its own host drive, and the tests of its disks.
#include <vemorlib/controller.h>
#include <vemorlib/log_drive.h>

#include <krxlib/krxarrays.h>
#include <krxlib/krxdevices.h>
#include <krxlib/krxdrives.h>
#include <krxlib/krxhostdrives.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_record.h>
#include <rqdx/records/device_info.h>
#include <rqdx/records/disk_requests.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "drive_common.h"

namespace {

namespace rec = rqdx::driveinfo::record;
namespace hl = rqdx::hostdrivelist;
namespace dr = krxDeviceRequestLayout;

constexpr std::uint32_t kReservedStartFirmware = 0x1F0000;
constexpr std::uint32_t kOldFormatFirmware = 0x210000;
constexpr std::uint8_t kOldFormatFromMinor = 30;
constexpr std::uint8_t kClusterTypeFromMinor = 30;
constexpr std::uint8_t kVerifiedReadFromMinor = 30;
constexpr std::uint32_t kSectorBytes = 512;

// Drops the top byte so that the remaining three compare directly with the thresholds above:
// 0x01210000 becomes 0x210000.
std::uint32_t LowVersion(const CController& c) { return c.GetFirmwareVersion() & 0xFFFFFF; }

// The pointer leads into the controller's own list and must not be kept across anything that
// rebuilds that list. An index outside the list gives null, which callers have to test.
const CPhysDrive* DiskAt(const CController& c, int index) {
    const KRXArray<CPhysDrive>& all = c.GetPhysDrives();
    return index >= 0 && index < all.Count() ? &all[index] : nullptr;
}

// The id a disk answers to on its channel: its own once read, else its place in the list.
std::uint8_t TargetIdOf(const CPhysDrive& disk) {
    return static_cast<std::uint8_t>(disk.GetTargetId() >= 0 ? disk.GetTargetId() : disk.GetTarget());
}

}  // namespace

// A failed release is recorded and returned, yet LinkComponents, Remove and the array code go on
// without testing it and let their main request decide.
bool CLogDrive::SendHostDriveRelease(std::uint16_t drive) {
    if (!controller_) return false;
    const krxStatus status = drive_common::ReleaseHostDrives(*controller_, drive);
    if (status != krxSuccess) SetError(status);
    return status == krxSuccess;
}

void CLogDrive::Commit() {
    if (controller_) Keep(drive_common::Commit(*controller_));
}

bool CLogDrive::UpdateDriveLists() { return controller_ && drive_common::UpdateDriveLists(*controller_, *this); }

// Makes each pending drive a component of this one. The requests go out one by one, so an index
// that fails later in the list does not undo the links before it.
bool CLogDrive::LinkComponents(bool refresh) {
    if (!controller_) return Fail(vemorErrInvalidParameter);
    drive_common::PendingOnFailure emptyOnFailure(pending_);
    const KRXArray<CLogDrive>& drives = controller_->GetLogDrives();
    for (int i = 0; i < pending_.Count(); ++i) {
        const int p = pending_[i];
        if (p < 0 || p >= drives.Count()) return Fail(vemorErrInvalidParameter);
        const std::uint16_t component = drives[p].GetNumber();
        SendHostDriveRelease(component);
        std::uint8_t word[4];
        // The word names this drive as the one to join, and the request itself is addressed to the
        // component.
        le::put32(word, 0, number_);
        if (!Keep(krxAddDriveComponent(handle_, component, word))) return false;
        if (i == 0) {
            std::uint8_t name[kNameSize];
            // Sends this drive its own name from info_ again, once, after the first link. The
            // bytes are copied raw, as the field need not end in a zero.
            std::memcpy(name, info_.data() + rec::kName, kNameSize);
            Keep(krxSetDriveName(handle_, number_, name));
        }
    }
    // The links have all been accepted by now, so a failure while refreshing the lists no longer
    // counts as a failed linking.
    emptyOnFailure.Done();
    Commit();
    return refresh ? UpdateDriveLists() : true;
}

bool CLogDrive::SetName(const char* name) {
    // Looking one byte past the limit is enough to tell a name that fits exactly from one that is
    // too long, without reading further.
    if (!name || strnlen(name, kNameSize + 1) > kNameSize) return Fail(vemorErrInvalidParameter);
    std::uint8_t name8[kNameSize];
    drive_common::PutName(name8, name);
    if (!Keep(krxSetLogDriveName(handle_, number_, name8))) return false;
    Commit();
    return RefreshInfo();
}

// Host drives are released first because they lie on the drive being deleted. The commit follows
// only a successful delete.
bool CLogDrive::Remove(bool rescan) {
    if (!controller_) return Fail(vemorErrInvalidParameter);
    SendHostDriveRelease(number_);
    if (!Keep(krxDeleteLogDrive(handle_, number_))) return false;
    Commit();
    return rescan ? drive_common::Rescan(*controller_, *this) : true;
}

// Lays one host drive over the whole logical drive, except for a reserved area at its start. With
// 1048576 reserved bytes and 100000 sectors, it starts at sector 2048 and is 97952 sectors long.
bool CLogDrive::CreateHostDrive(int hostNumber) {
    if (!controller_) return Fail(vemorErrInvalidParameter);
    const CController& c = *controller_;
    std::uint64_t reserved = 0;
    // Older firmware gets no reserved area, and the host drive starts at sector 0. The record
    // gives the area in bytes, hence the division.
    if (LowVersion(c) >= kReservedStartFirmware)
        reserved = le::get32(c.GetInfoArea(), ControllerInfoArea::kControllerRecord +
                                                  rqdx::controllerrecord::kReservedArea) / kSectorBytes;
    // A single old-format member disk is enough to drop the reserved area for the whole drive.
    if (LowVersion(c) > 0x20FFFF && HasOldFormatMember()) reserved = 0;
    const std::uint64_t capacity = GetCapacity();
    // Both values are unsigned: without this limit, a drive smaller than the reserved area would
    // make the subtraction below wrap to a huge size.
    reserved = std::min(reserved, capacity);

    std::uint8_t list[hl::listSize(1, hl::wide::kEntrySize)] = {};
    HostDriveGeometry g;
    // The geometry is taken from the full capacity, not from the part left after the reserved
    // area.
    CController::CapacityToGeometry(capacity, &g);
    le::put32(list, hl::kCount, 1);
    le::put32(list, hl::kEntryOffset, hl::kEntries);
    le::put8(list, hl::kSectorsPerTrack, g.sectorsPerTrack);
    le::put8(list, hl::kHeads, g.heads);
    const bool cluster = c.GetFirmwareMinor() >= kClusterTypeFromMinor && c.HasFeatureBits();
    le::put8(list, hl::kClusterType, cluster ? hl::kClusterPrivate : hl::kClusterNone);
    le::put32(list, hl::kClusterWord, 0);
    std::uint8_t* entry = list + hl::entryAt(0, hl::wide::kEntrySize);
    // A drive that belongs to a mirror passes on the head name instead of its own.
    const std::size_t nameAt = mirrorIndex_ != -1 ? rec::kHeadName : rec::kName;
    std::memcpy(entry + hl::wide::kName, info_.data() + nameAt, hl::kNameSize);
    le::put64(entry, hl::wide::kSectors, capacity - reserved);
    le::put64(entry, hl::wide::kStart, reserved);
    le::put8(entry, hl::wide::kNumber, static_cast<std::uint8_t>(hostNumber));
    le::put8(entry, hl::wide::kDrive, static_cast<std::uint8_t>(number_));
    le::put8(entry, hl::wide::kAttributes, 0);
    return Keep(krxSetHostDrives(handle_, number_, list, sizeof list));
}

// Sends one request that lists every member disk by channel, target and lun. An unknown disk index
// ends the call before anything is sent.
bool CLogDrive::Identify() {
    if (!controller_) return Fail(vemorErrInvalidParameter);
    namespace id = rqdx::identify;
    // A drive without member disks has nothing to identify, and the request
    // names its channel in the first disk's entry.
    const int n = disks_.Count();
    if (n == 0) return Keep(krxSuccess);
    std::vector<std::uint8_t> record;
    try {
        record.assign(id::size(static_cast<std::size_t>(n)), 0);
    } catch (const std::bad_alloc&) {
        return Fail(vemorErrNoMemory);
    }
    // The length goes out as 16 bits, so a longer record is refused here rather than being cut by
    // the cast.
    if (record.size() > UINT16_MAX) return Fail(vemorErrInvalidParameter);
    record[id::kMarks] = record[id::kMark2] = record[id::kMark3] = 1;
    le::put32(record.data(), id::kCount, static_cast<std::uint32_t>(n));
    le::put32(record.data(), id::kSeconds, id::kConsoleSeconds);
    for (int i = 0; i < n; ++i) {
        const CPhysDrive* disk = DiskAt(*controller_, disks_[i]);
        if (!disk) return Fail(vemorErrInvalidParameter);
        std::uint8_t* e = record.data() + id::kEntries + id::kEntrySize * static_cast<std::size_t>(i);
        e[id::kEntryChannel] = static_cast<std::uint8_t>(disk->GetChannelIndex());
        e[id::kEntryTarget] = TargetIdOf(*disk);
        e[id::kEntryLun] = static_cast<std::uint8_t>(disk->GetLun());
    }
    return Keep(krxCmd_0x20000054(handle_, record.data(), static_cast<std::uint16_t>(record.size())));
}

// Tries to read block 0 of each member disk and stops at the first one that fails. A drive without
// disks gives true.
bool CLogDrive::CanReadDisks() {
    if (!controller_) return Fail(vemorErrInvalidParameter);
    namespace sr = rqdx::sectorread;
    const std::uint16_t mode =
        controller_->GetFirmwareMinor() >= kVerifiedReadFromMinor ? sr::kModeVerified : sr::kModeDirect;
    for (int i = 0; i < disks_.Count(); ++i) {
        const CPhysDrive* disk = DiskAt(*controller_, disks_[i]);
        if (!disk) return Fail(vemorErrInvalidParameter);
        std::uint8_t request[dr::kData + 2 + sr::kSectorSize] = {};
        // The data part starts after its own 16-bit length, which sits at kData; that explains the
        // 2 extra bytes here and in the buffer size.
        std::uint8_t* data = request + dr::kData + 2;
        le::put16(request, dr::kController, handle_);
        le::put16(request, dr::kChannel, static_cast<std::uint16_t>(disk->GetChannelIndex()));
        le::put16(request, dr::kTarget, static_cast<std::uint16_t>(disk->GetTarget()));
        le::put16(request, dr::kData, sr::kSectorSize);
        le::put32(data, sr::kBlock, 0);
        le::put16(data, sr::kSectors, 1);
        le::put16(data, sr::kMode, mode);
        if (krxReadDeviceSectors(request, sizeof request) != krxSuccess) {
            // An unreadable disk is an answer, not an error, so the error state is reset. This
            // lets a caller tell it from the invalid index above, which leaves an error behind.
            SetError(krxSuccess);
            return false;
        }
    }
    return true;
}

// The order of the tests decides: a low minor version gives true without looking at any disk, then
// firmware below 0x210000 gives false, and only after that do the disks count. Disks not in the
// list are passed over.
bool CLogDrive::HasOldFormatMember() const {
    if (!controller_ || controller_->GetFirmwareMinor() < kOldFormatFromMinor) return true;
    if (LowVersion(*controller_) < kOldFormatFirmware) return false;
    for (int i = 0; i < disks_.Count(); ++i) {
        const CPhysDrive* disk = DiskAt(*controller_, disks_[i]);
        if (disk && disk->GetInfo()[rqdx::deviceinfo::kFormat] == rqdx::deviceinfo::kFormatOld) return true;
    }
    return false;
}

// The buffer works both ways: the caller first stores at kMemberListRoom how many members it has
// room for. The length sent is computed from that number, so the buffer must really be that large.
bool CLogDrive::ReadMemberDiskList(std::uint8_t* buffer) {
    if (!buffer) return Fail(vemorErrInvalidParameter);
    const std::size_t n = le::get16(buffer, drive_common::kMemberListRoom);
    const std::size_t length = krxArrayMemberList::size(n);
    if (length > UINT16_MAX) return Fail(vemorErrInvalidParameter);
    return Keep(krxCmd_0x6F(handle_, number_, buffer, static_cast<std::uint16_t>(length)));
}

bool CLogDrive::HasConfigAccess() const { return drive_common::HasConfigAccess(controller_, hostDrives_); }

bool CLogDrive::IsAccessedByOtherNodes() const {
    return drive_common::IsAccessedByOtherNodes(controller_, hostDrives_);
}
