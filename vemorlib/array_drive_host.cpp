// The host drive over an array's space, behind the controller's reserved start area.
#include <vemorlib/array_drive.h>

#include <krxlib/krxhostdrives.h>
#include <vemorlib/controller.h>
#include <vemorlib/host_drive.h>

#include <rqdx/le_bytes.h>
#include <rqdx/records/host_drive_list.h>

#include <cstring>

#include "array_drive_internal.h"

using namespace arraydrive;
namespace hl = rqdx::hostdrivelist;

namespace {

constexpr std::size_t kOneEntryList = hl::listSize(1, hl::wide::kEntrySize);  // 56
// This is compared with the low 24 bits of the firmware version, so the reserved area is read from
// minor version 31 (0x1F) on.
constexpr std::uint32_t kReservedAreaFirmware = 0x1F0000;
// The test is "greater than", so an old-format member moves the start to sector 0 from 0x210000
// on, while 0x20FFFF still keeps the reserved area.
constexpr std::uint32_t kOldFormatFirmware = 0x20FFFF;

}  // namespace

bool CArrayDrive::CreateHostDrive(std::uint16_t hostNumber) {
    std::uint64_t reserved = 0;
    // The record gives the area in bytes and the host drive entry counts 512-byte sectors, so
    // 1048576 bytes become 2048 sectors. Older firmware, or no controller, leaves 0.
    if (controller_ && VersionLow(controller_) >= kReservedAreaFirmware)
        reserved = le::get32(controller_->GetInfoArea(),
                             ControllerInfoArea::kControllerRecord + ControllerRecordLayout::kReservedArea) /
                   512u;
    if (VersionLow(controller_) > kOldFormatFirmware && HasOldFormatMember()) reserved = 0;
    const std::uint64_t capacity = GetCapacity();
    // Without this limit the unsigned capacity - reserved below would wrap to a huge size. With
    // 1000 sectors of capacity and 2048 reserved, the entry starts at 1000 and has 0 sectors.
    if (reserved > capacity) reserved = capacity;

    HostDriveGeometry g;
    // The geometry comes from the full capacity, before the reserved sectors are taken off for the
    // entry.
    CController::CapacityToGeometry(capacity, &g);
    const std::uint8_t cluster = Minor(controller_) > 29 && controller_ && controller_->HasFeatureBits()
                                     ? hl::kClusterPrivate
                                     : hl::kClusterNone;
    std::uint8_t list[kOneEntryList] = {};
    le::put32(list, hl::kCount, 1);
    le::put32(list, hl::kEntryOffset, hl::kEntries);
    le::put8(list, hl::kSectorsPerTrack, g.sectorsPerTrack);
    le::put8(list, hl::kHeads, g.heads);
    le::put8(list, hl::kClusterType, cluster);
    le::put32(list, hl::kClusterWord, 0);
    std::uint8_t* entry = list + hl::entryAt(0, hl::wide::kEntrySize);
    // The name may fill all eight bytes of the field, without a terminator.
    std::memcpy(entry + hl::wide::kName, name_, std::strlen(name_) < hl::kNameSize ? std::strlen(name_) : hl::kNameSize);
    le::put64(entry, hl::wide::kSectors, capacity - reserved);
    le::put64(entry, hl::wide::kStart, reserved);
    le::put8(entry, hl::wide::kNumber, static_cast<std::uint8_t>(hostNumber));
    le::put8(entry, hl::wide::kDrive, static_cast<std::uint8_t>(number_));
    le::put8(entry, hl::wide::kAttributes, 0);

    // The library narrows the list in place for older controllers: keep the wide entry for the object.
    std::uint8_t wideEntry[hl::wide::kEntrySize];
    std::memcpy(wideEntry, entry, sizeof wideEntry);
    // The controller's object list is touched only after this request has succeeded, so a refused
    // host drive leaves no object behind.
    if (!Keep(krxSetHostDrives(handle_, number_, list, sizeof list))) return false;

    if (controller_) {
        KRXArray<CHostDrive>& hosts = controller_->GetHostDrives();
        const int n = hosts.Count();
        if (!hosts.SetSize(n + 1)) return Fail(vemorErrNoMemory);
        HostDriveCluster words;
        words.clusterType = cluster;
        words.clusterInfoWord = 0;
        // n is still the count from before the growth, so the new object goes into the slot just
        // added at the end.
        hosts[n] = CHostDrive(handle_, wideEntry, g, words, kHostOnArray, controller_);
    }
    return Keep(krxSuccess);
}
