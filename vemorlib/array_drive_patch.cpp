// Patching the state of a failed array: the operator sets it to ready, idle
// or fail once the object has found which members are really missing.
#include <vemorlib/array_drive.h>

#include <krxlib/krxarrays.h>
#include <vemorlib/controller.h>
#include <vemorlib/log_drive.h>
#include <vemorlib/mirror_drive.h>

#include <cstring>

#include "array_drive_internal.h"

using namespace arraydrive;

namespace {

bool IsMissing(CLogDrive& ld) { return ld.GetKind() == LogDriveKind::kMissing || !ld.CanReadDisks(); }

// Patch fills this tally over the members. The count decides which transitions Allowed accepts,
// and last names the one component entry that keeps its state; it stays -1 while nothing is
// missing.
struct Missing {
    int count = 0;
    int last = -1;  // drive number
    void Note(CLogDrive& ld) {
        if (!IsMissing(ld)) return;
        ++count;
        last = ld.GetNumber();
    }
};

// Whether the transition is one a patch may make, by the number of missing members.
bool Allowed(std::uint8_t level, std::uint8_t state, std::uint32_t target, int missing, bool anyMarked) {
    if (missing == 1) return level != 0 && state == ar::kStatePatchable && target == ar::kStateFail;
    if (missing > 1) return false;
    if (level == 0) return state == ar::kStatePatchable && target == ar::kStateReady;
    // Idle to idle changes no array state, so it is accepted only if an entry carried a mark that
    // the patch clears.
    return (state == ar::kStateFail && target == ar::kStateRebuild) ||
           (state == ar::kStatePatchable && target == ar::kStateIdle) ||
           (state == ar::kStateIdle && target == ar::kStateIdle && anyMarked);
}

}  // namespace

// Works on a copy of the record: it counts the missing members, clears the entry states, checks
// the transition and only then writes. A refusal therefore leaves the stored record as it was.
bool CArrayDrive::Patch(ArrayOpRequest& op) {
    const bool testOnly = (op.Kind() & ArrayOpRequest::kTestOnly) != 0;

    Missing missing;
    CLogDrive* members[ar::kMaxEntries];
    const int count = MemberDrives(*this, controller_, members, static_cast<int>(ar::kMaxEntries));
    for (int i = 0; i < count; ++i) {
        CLogDrive& ld = *members[i];
        if (ld.GetArrayEntryByte8() != 0) continue;
        const int m = ld.GetMirrorIndex();
        // A member outside a mirror is judged itself, a mirrored one by its components. A mirror
        // with two missing components thus counts as 2, and Allowed refuses the patch.
        if (!controller_ || m < 0 || m >= controller_->GetMirrorDrives().Count()) {
            missing.Note(ld);
            continue;
        }
        const KRXArray<int>& components = controller_->GetMirrorDrives()[m].GetMembers();
        for (int c = 0; c < components.Count(); ++c)
            if (CLogDrive* component = LogDriveAt(controller_, components[c])) missing.Note(*component);
    }

    std::uint8_t record[ar::kSize];
    std::memcpy(record, info_.record.data(), sizeof record);
    const std::uint8_t level = record[ar::kLevel];
    const int components = record[ar::kComponentCount];
    bool anyMarked = false;
    for (int i = 0; i < record[ar::kEntryCount] && i < static_cast<int>(ar::kMaxEntries) && i <= components; ++i) {
        // Level 4 has one more entry behind its components: with 3 components it visits entries 0
        // to 3, other levels stop at 2.
        if (i == components && level != 4) continue;
        std::uint8_t* entry = record + ar::entryAt(static_cast<std::size_t>(i));
        if (entry[ar::entry::kState] != 0) anyMarked = true;
        // With nothing missing, last is -1, which no drive byte can equal, so the visited entries
        // are all cleared. The mark has to be noted in anyMarked before this.
        if (entry[ar::entry::kDrive] != missing.last) entry[ar::entry::kState] = 0;
    }

    if ((op.Kind() & ~ArrayOpRequest::kTestOnly) != ArrayOpRequest::kStart) return Fail(vemorErrInvalidParameter);
    if (!Allowed(level, record[ar::kState], op.Value(), missing.count, anyMarked)) return Fail(vemorErrNotSupported);
    // A test request has passed the same checks as a real one by now and ends before anything is
    // written.
    if (testOnly) return Keep(krxSuccess);
    record[ar::kState] = static_cast<std::uint8_t>(missing.count == 1 ? ar::kStateFail : op.Value());
    if (!WriteRecord(record)) return false;
    return Refresh();
}
