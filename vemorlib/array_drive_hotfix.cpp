// Hot fix drives of an array: from the controller's pool or its own
// (dedicated) ones, and the replacement of a component by another drive.
#include <vemorlib/array_drive.h>

#include <krxlib/krxarrays.h>
#include <krxlib/krxdrives.h>
#include <vemorlib/controller.h>
#include <vemorlib/log_drive.h>

#include <rqdx/le_bytes.h>

#include "array_drive_internal.h"
#include "drive_common.h"

using namespace arraydrive;
namespace hf = rqdx::hotfixlist;

namespace {

void PutPoolEntry(std::uint8_t* at, std::uint32_t drive) {
    le::put32(at, 0, 0);
    le::put32(at, hf::kPoolDrive, drive);
}

}  // namespace

bool CArrayDrive::AddHotFix(bool usePool, bool rescan) {
    drive_common::PendingOnFailure emptyOnFailure(pending_);
    // The size a dedicated hot fix must have: one data disk's share of the capacity.
    std::uint64_t perDisk = 0;
    if (!usePool) {
        const int dataDisks = GetLevel() == 5 ? GetComponentCount() - 1 : GetComponentCount();
        if (dataDisks <= 0) return Fail(vemorErrWrongState);
        perDisk = GetCapacity() / static_cast<std::uint64_t>(dataDisks);
    }
    const auto needed = static_cast<std::uint32_t>(perDisk);

    // Which pending drives go into the list; refused as a whole before any request when they would
    // not fit the list's 35 entries.
    CLogDrive* drives[hf::kMaxEntries];
    int count = 0;
    for (int i = 0; i < pending_.Count(); ++i) {
        CLogDrive* ld = LogDriveAt(controller_, pending_[i]);
        if (!ld) return Fail(vemorErrInvalidParameter);
        if (!usePool && ld->GetCapacity() < needed) continue;
        if (count == static_cast<int>(hf::kMaxEntries)) return Fail(vemorErrInvalidParameter);
        drives[count++] = ld;
    }

    std::uint8_t block[hf::kBlockSize];
    for (std::size_t e = 0; e < hf::kMaxEntries; ++e) {
        if (usePool)
            PutPoolEntry(block + e * hf::kEntrySize, hf::kPoolEnd);
        else
            PutEndMarker(block + e * hf::kEntrySize);
    }
    for (int i = 0; i < count; ++i) {
        ReleaseHostDrives(drives[i]->GetNumber());
        std::uint8_t* at = block + static_cast<std::size_t>(i) * hf::kEntrySize;
        if (usePool)
            PutPoolEntry(at, drives[i]->GetNumber());
        else
            PutEntry(at, GetIdentification(), static_cast<std::uint8_t>(drives[i]->GetNumber()), 0);
    }

    if (usePool) {
        const std::size_t entries = count < static_cast<int>(hf::kMaxEntries) ? count + 1 : hf::kMaxEntries;
        if (!Keep(krxAddPoolHotFix(handle_, block, static_cast<std::uint16_t>(entries * hf::kEntrySize)))) return false;
        if (!Keep(krxEnableArrayPoolAccess(handle_, number_))) return false;
    } else if (!Keep(krxAddArrayHotFix(handle_, number_, block, sizeof block))) {
        return false;
    }
    if (!Commit()) return false;
    emptyOnFailure.Done();
    return RescanController(rescan);
}

bool CArrayDrive::RemoveHotFix(int ldIndex, bool removeDrive, bool rescan) {
    CLogDrive* ld = LogDriveAt(controller_, ldIndex);
    if (!ld) return Fail(vemorErrInvalidParameter);
    if (ld->IsPoolHotFix()) {
        std::uint8_t list[2 * hf::kEntrySize];
        PutPoolEntry(list, ld->GetNumber());
        PutPoolEntry(list + hf::kEntrySize, hf::kPoolEnd);
        if (!Keep(krxRemovePoolHotFix(handle_, list, sizeof list))) return false;
    } else {
        std::uint8_t block[hf::kBlockSize];
        PutEntry(block, GetIdentification(), static_cast<std::uint8_t>(ld->GetNumber()), 0);
        for (std::size_t e = 1; e < hf::kMaxEntries; ++e) PutEndMarker(block + e * hf::kEntrySize);
        if (!Keep(krxRemoveArrayHotFix(handle_, number_, block, sizeof block))) return false;
    }

    if (removeDrive) {
        if (!ld->Remove(false)) return Fail(ld->GetError());
    } else if (Minor(controller_) > 18) {
        // The drive becomes a drive of its own again; without a free number it stays without a host drive.
        ld->SetArrayIndex(-1);
        const int free = FreeDriveNumber(controller_);
        if (free >= 0) ld->CreateHostDrive(free);
    }
    if (!Commit()) return false;
    return RescanController(rescan);
}

bool CArrayDrive::ReplaceLogDrive(int position, int ldIndex, bool rescan) {
    CLogDrive* ld = LogDriveAt(controller_, ldIndex);
    if (!ld || position < 0 || position >= static_cast<int>(ar::kMaxEntries)) return Fail(vemorErrInvalidParameter);
    namespace rp = rqdx::arrayreplace;
    std::uint8_t record[rp::kSize] = {};
    le::put32(record, rp::kOldIdentification, GetIdentification());
    le::put8(record, rp::kOldDrive, GetComponentDrive(position));
    le::put8(record, rp::kOldState, GetComponentState(position));
    le::put32(record, rp::kNewIdentification, GetIdentification());
    le::put8(record, rp::kNewDrive, static_cast<std::uint8_t>(ld->GetNumber()));
    if (!Keep(krxReplaceArrayComponent(handle_, number_, record))) return false;
    // An array's own hot fix drive has no host drives to release.
    if (!ld->IsPoolHotFix() && ld->GetArrayEntryByte8() == 0) ReleaseHostDrives(ld->GetNumber());
    if (!Commit()) return false;
    return RescanController(rescan);
}
