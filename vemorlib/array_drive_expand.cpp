// Online capacity expansion and RAID-level migration.
#include <vemorlib/array_drive.h>

#include <krxlib/krxarrays.h>
#include <krxlib/krxhostdrives.h>
#include <vemorlib/controller.h>
#include <vemorlib/log_drive.h>

#include <rqdx/le_bytes.h>
#include <rqdx/records/host_drive_list.h>

#include <cstring>

#include "array_drive_internal.h"
#include "drive_common.h"

using namespace arraydrive;
namespace hl = rqdx::hostdrivelist;

namespace {

// 2048 sectors of 512 bytes make one megabyte.
constexpr std::uint64_t kSectorsPerMb = 2048;
// The host drives one array can carry in the list that an expansion rewrites.
constexpr std::size_t kMaxHostDrives = 34;

std::uint8_t* EntryAt(std::uint8_t* list, std::size_t i) { return list + hl::entryAt(i, hl::wide::kEntrySize); }

}  // namespace

bool CArrayDrive::Expand(ArrayOpRequest& op) {
    const bool testOnly = (op.Kind() & ArrayOpRequest::kTestOnly) != 0;
    const std::uint32_t kind = op.Kind() & ~ArrayOpRequest::kTestOnly;
    // The request leaves with the test flag removed, so passing the same op again unchanged starts
    // the operation for real.
    op.SetKind(kind);

    if (kind == ArrayOpRequest::kQuery) {
        if (Minor(controller_) < 19 || !(GetFlags() & ar::kFlagExpanding)) return Fail(vemorErrWrongState);
        const std::uint8_t phase = info_.record[ar::kExpandPhase];
        if (phase < 1 || phase > 3) return Fail(vemorErrExpansionAborted);
        std::uint8_t word[4] = {krxArrayProgressWord::kQuery, 0, 0, 0};
        const bool answered = Keep(krxCmd_0x1000002B(handle_, number_, word));
        op.SetState(GetState());
        // An unanswered progress query is reported as 100 and not as a failure, since the result
        // of the call is that of Refresh. The state set above still comes from the record as it
        // was before that refresh.
        op.SetValue(answered ? word[krxArrayProgressWord::kPercent] : 100);
        op.SetCapacity(0);
        return Refresh();
    }
    if (kind != ArrayOpRequest::kStart) return Fail(vemorErrInvalidParameter);

    const std::uint32_t target = op.Value();
    // The same level with nothing pending can only mean growing into free space; with components
    // pending, it is an expansion by those drives.
    const bool sameLevel = target == GetLevel() && pending_.Count() == 0;
    if (testOnly) {
        if (!sameLevel) return true;
        std::uint8_t value[krxArrayOptionSize] = {};
        if (!Keep(krxCmd_0x1000002C(handle_, number_, value))) return false;
        op.SetCapacity(le::get64(value, 0));
        // Compares whole megabytes, so a gain that does not reach the next one is not worth a
        // start: 4096 and 6143 sectors both count as 2 MB.
        return op.Capacity() / kSectorsPerMb > GetCapacity() / kSectorsPerMb;
    }

    // Done() is reached only after the step and Commit have both succeeded, so each earlier return
    // counts as a failure for the pending list.
    drive_common::PendingOnFailure emptyOnFailure(pending_);
    bool started;
    // The order of these tests matters: a RAID-0 array that stays at 0 with nothing pending must
    // be caught first, or it would be taken for a migration away from RAID-0. Going from 0 to 10
    // takes the second branch, from 5 to 0 the third and from 4 to 5 the last.
    if (sameLevel)
        started = ExpandFreeSpace(op);
    else if (GetLevel() == 0)
        started = ExpandFromRaid0(op);
    else if (target == 0)
        started = ExpandToRaid0(op);
    else
        started = ExpandWithComponents(op);
    if (!started || !Commit()) return false;
    emptyOnFailure.Done();
    return Refresh();
}

// The array takes the free space behind it: the capacity grows and a new host drive covers what was added.
bool CArrayDrive::ExpandFreeSpace(ArrayOpRequest& op) {
    const std::uint64_t oldCapacity = GetCapacity();
    if (op.Capacity() <= oldCapacity) return Fail(vemorErrInvalidParameter);
    std::uint8_t value[krxArrayOptionSize];
    le::put64(value, 0, op.Capacity());
    if (!Keep(krxCmd_0x1000002D(handle_, number_, value))) return false;
    const int free = FreeDriveNumber(controller_);
    if (free < 0) return Fail(vemorErrNoFreeSpace);

    // The current host drives as the controller holds them, and one more entry after them.
    std::uint8_t list[hl::listSize(kMaxHostDrives + 1, hl::wide::kEntrySize)] = {};
    // On the way in the count tells how many entries fit, on the way out how many there are. A
    // failed read leaves n at 0, and the new host drive is then built without a model.
    le::put32(list, hl::kCount, kMaxHostDrives);
    le::put32(list, hl::kEntryOffset, hl::kEntries);
    const auto readLength = static_cast<std::uint16_t>(hl::listSize(kMaxHostDrives, hl::wide::kEntrySize));
    std::size_t n = 0;
    if (krxGetHostDrives(handle_, number_, list, readLength) == krxSuccess) n = le::get32(list, hl::kCount);
    // The list has room for 35 entries, so with n at most 34 the added one still fits.
    if (n > kMaxHostDrives) return Fail(vemorErrProtocol);
    const std::uint64_t start0 = n > 0 ? le::get64(EntryAt(list, 0), hl::wide::kStart) : 0;
    // Keeps the unsigned subtraction for the new size from wrapping around and the new drive from
    // being empty.
    if (start0 >= op.Capacity() - oldCapacity) return Fail(vemorErrProtocol);

    HostDriveGeometry g;
    CController::CapacityToGeometry(oldCapacity, &g);
    le::put32(list, hl::kCount, static_cast<std::uint32_t>(n + 1));
    le::put32(list, hl::kEntryOffset, hl::kEntries);
    le::put8(list, hl::kSectorsPerTrack, g.sectorsPerTrack);
    le::put8(list, hl::kHeads, g.heads);
    std::uint8_t* added = EntryAt(list, n);
    if (n > 0) {
        // The first host drive serves as the model; number, size, start and attributes are
        // replaced below.
        std::memcpy(added, EntryAt(list, 0), hl::wide::kEntrySize);
    } else {
        std::memset(added, 0, hl::wide::kEntrySize);
        std::memcpy(added + hl::wide::kName, name_, std::strlen(name_));
        le::put8(added, hl::wide::kDrive, static_cast<std::uint8_t>(number_));
    }
    le::put8(added, hl::wide::kNumber, static_cast<std::uint8_t>(free));
    // The new drive keeps the same distance from the old end as the first one has from the start
    // of the array: growing from 1000 to 1500 sectors with start0 at 100 gives 400 sectors from
    // 1100, ending exactly at 1500.
    le::put64(added, hl::wide::kSectors, op.Capacity() - oldCapacity - start0);
    le::put64(added, hl::wide::kStart, oldCapacity + start0);
    le::put8(added, hl::wide::kAttributes, 0);
    const auto length = static_cast<std::uint16_t>(hl::listSize(n + 1, hl::wide::kEntrySize));
    if (!Keep(krxSetHostDrives(handle_, number_, list, length))) return false;
    // Nothing is left to follow on this path, unlike the operations that set 0 and are then
    // watched with kQuery.
    op.SetValue(100);
    return true;
}

bool CArrayDrive::ExpandFromRaid0(ArrayOpRequest& op) {
    // Level 10 is requested without a component. Otherwise the first pending drive becomes the
    // parity drive, and a missing one is refused before any command is sent.
    if (op.Value() == 10) {
        if (!Keep(krxCmd_0x10000030(handle_, number_))) return false;
    } else {
        const CLogDrive* parity = pending_.Count() > 0 ? LogDriveAt(controller_, pending_[0]) : nullptr;
        if (!parity) return Fail(vemorErrInvalidParameter);
        std::uint8_t record[ar::kSize] = {};
        record[ar::kLevel] = 4;
        record[ar::kEntryCount] = 1;
        PutEntry(record + ar::entryAt(0), GetIdentification(), static_cast<std::uint8_t>(parity->GetNumber()), 0);
        if (!Keep(krxCmd_0x1000002E(handle_, number_, record))) return false;
        ReleaseHostDrives(parity->GetNumber());
    }
    op.SetValue(0);
    return true;
}

bool CArrayDrive::ExpandToRaid0(ArrayOpRequest& op) {
    if (GetLevel() == 10) {
        if (!Keep(krxCmd_0x10000031(handle_, number_))) return false;
    } else {
        if (!Keep(krxCmd_0x1000002F(handle_, number_))) return false;
        // Members are removed only after the controller has accepted the migration, and the pool
        // is dealt with after that.
        if (!RemoveMembersAfterRaid0Migration()) return false;
        if (!ClearPoolIfLastArray(false)) return false;
    }
    op.SetValue(100);
    return true;
}

// The drive a migration to RAID-0 frees: the parity component; else an own hot fix drive and the
// member before it; else the last member.
bool CArrayDrive::RemoveMembersAfterRaid0Migration() {
    CLogDrive* members[ar::kMaxEntries];
    const int count = MemberDrives(*this, controller_, members, static_cast<int>(ar::kMaxEntries));
    if (count == 0) return true;
    // The last member is only the fallback; the first match in member order replaces it and ends
    // the search. If the hot fix drive is at place 2, places 2 and 1 are freed; at place 0 there
    // is none before it and the second slot stays null.
    CLogDrive* freed[2] = {members[count - 1], nullptr};
    for (int i = 0; i < count; ++i) {
        if (members[i]->GetArrayEntryByte7()) {
            freed[0] = members[i];
            break;
        }
        if (members[i]->GetArrayEntryByte8()) {
            freed[0] = members[i];
            freed[1] = i > 0 ? members[i - 1] : nullptr;
            break;
        }
    }
    for (CLogDrive* ld : freed)
        if (ld && !ld->Remove(false)) return Fail(ld->GetError());
    return true;
}

bool CArrayDrive::ExpandWithComponents(ArrayOpRequest& op) {
    const int k = pending_.Count();
    // Guards the entry table of the record, which has ar::kMaxEntries places. Zero is allowed and
    // means a change of level without new drives.
    if (k > static_cast<int>(ar::kMaxEntries)) return Fail(vemorErrInvalidParameter);
    std::uint8_t record[ar::kSize] = {};
    record[ar::kLevel] = static_cast<std::uint8_t>(op.Value());
    record[ar::kEntryCount] = static_cast<std::uint8_t>(k);
    for (int i = 0; i < k; ++i) {
        const CLogDrive* ld = LogDriveAt(controller_, pending_[i]);
        if (!ld) return Fail(vemorErrInvalidParameter);
        ReleaseHostDrives(ld->GetNumber());
        PutEntry(record + ar::entryAt(static_cast<std::size_t>(i)), GetIdentification(),
                 static_cast<std::uint8_t>(ld->GetNumber()), 0);
    }
    if (k > 0) {
        const int free = FreeDriveNumber(controller_);
        // Having no free number does not stop the operation here, as it does in ExpandFreeSpace;
        // 0xFF is sent instead. Without components the field stays 0.
        record[ar::kNumber] = static_cast<std::uint8_t>(free >= 0 ? free : 0xFF);
    }
    std::memcpy(record + ar::kName, name_, std::strlen(name_));
    if (!Keep(krxCmd_0x1000002A(handle_, number_, record))) return false;
    op.SetValue(0);
    return true;
}
