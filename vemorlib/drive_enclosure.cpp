/*
 * Takes the disks of given drives out of the enclosure records, either the slot tables or the
 * stored configurations, depending on the enclosure's kind. Both operations walk the disks in
 * drive order through the same visitor and gather the edits for one enclosure at a time. The
 * gathered edits go out when the walk reaches another enclosure of the same sort, and once more
 * after the walk, so the final write must not be dropped. The first failure ends the work and
 * leaves its error in the asker.
 */
#include "drive_enclosure.h"

#include <vemorlib/controller.h>
#include <vemorlib/enclosure.h>
#include <vemorlib/log_drive.h>
#include <vemorlib/phys_drive.h>

namespace drive_enclosure {

namespace {

bool TakeFailure(const CVemorBase& from, CVemorBase& asker) {
    asker.SetError(from.GetError());
    return false;
}

// The enclosure index of a disk of the controller's device list, -1 when it sits in none.
int EnclosureOf(const CController& c, int disk) {
    const KRXArray<CPhysDrive>& devices = c.GetPhysDrives();
    if (disk < 0 || disk >= devices.Count()) return -1;
    const int e = devices[disk].GetEnclosureIndex();
    return e >= 0 && e < c.GetEnclosures().Count() ? e : -1;
}

// Calls visit(disk, enclosure) for every disk of the drives that sits in an enclosure.
template <class Visit>
bool ForEachEnclosedDisk(const CController& c, CLogDrive* const* drives, int count, Visit visit) {
    // Null drive pointers and disks without a valid enclosure are passed over, so a visitor gets
    // indexes that have been checked against both lists. A visitor returning false ends the whole
    // walk.
    for (int i = 0; i < count; ++i) {
        if (!drives[i]) continue;
        for (int disk : drives[i]->GetDisks()) {
            const int e = EnclosureOf(c, disk);
            if (e >= 0 && !visit(disk, e)) return false;
        }
    }
    return true;
}

}  // namespace

bool ClearSlotTableEntries(CController& controller, CLogDrive* const* drives, int count, CVemorBase& asker) {
    KRXArray<CEnclosure>& enclosures = controller.GetEnclosures();
    KRXArray<EnclosureSlot> slots;
    int current = -1;
    auto writeBack = [&]() {
        if (current < 0) return true;
        CEnclosure& e = enclosures[current];
        // Cleared before the write, so the same table is not sent a second time. If the disks lie
        // in enclosures A, B, A, table A is written, and later read again with the first edit in
        // it.
        current = -1;
        return e.WriteSlotTable(slots.Data(), slots.Count()) || TakeFailure(e, asker);
    };
    const bool walked = ForEachEnclosedDisk(controller, drives, count, [&](int disk, int e) {
        CEnclosure& enclosure = enclosures[e];
        if (enclosure.GetKind() == CEnclosure::kKindFaultBus) return true;
        if (e != current) {
            if (!writeBack()) return false;
            // The buffer is shared by all enclosures and only ever grows, so it may be longer than
            // this enclosure's table; the loop below therefore stops at the enclosure's own slot
            // count.
            if (slots.Count() < enclosure.GetSlotCount() && !slots.SetSize(enclosure.GetSlotCount())) {
                asker.SetError(vemorErrNoMemory);
                return false;
            }
            if (!enclosure.ReadSlotTable(slots.Data(), slots.Count())) return TakeFailure(enclosure, asker);
            current = e;
        }
        for (int s = 0; s < enclosure.GetSlotCount(); ++s)
            if (slots[s].device == disk) slots[s].occupied = 0;
        return true;
    });
    // The write after the walk sends the last enclosure's table, which no later disk would
    // trigger. It is skipped when the walk has failed.
    if (!walked || !writeBack()) return false;
    asker.SetError(krxSuccess);
    return true;
}

bool RemoveConfigEntries(CController& controller, CLogDrive* const* drives, int count, CVemorBase& asker) {
    KRXArray<CEnclosure>& enclosures = controller.GetEnclosures();
    const KRXArray<CPhysDrive>& devices = controller.GetPhysDrives();
    KRXArray<EnclosureConfigDevice> pending;
    int current = -1;
    auto writeBack = [&]() {
        if (current < 0) return true;
        CEnclosure& e = enclosures[current];
        current = -1;
        const bool done = e.RemoveConfigDevices(pending.Data(), pending.Count(), nullptr) || TakeFailure(e, asker);
        // The list is emptied even when the removal failed; otherwise these disks would be sent
        // along to the next enclosure.
        return pending.SetSize(0) && done;
    };
    const bool walked = ForEachEnclosedDisk(controller, drives, count, [&](int disk, int e) {
        if (enclosures[e].GetKind() != CEnclosure::kKindFaultBus) return true;
        // The disks gathered so far belong to the previous enclosure and must leave before the new
        // one becomes current. Three disks lying in A, A, B make one edit with two devices and one
        // with a single device.
        if (e != current && !writeBack()) return false;
        current = e;
        const int n = pending.Count();
        if (!pending.SetSize(n + 1)) {
            asker.SetError(vemorErrNoMemory);
            return false;
        }
        // The configuration identifies a disk by channel and target, not by its index in the
        // device list, so the index is translated here.
        pending[n].channel = static_cast<std::uint8_t>(devices[disk].GetChannelIndex());
        pending[n].target = static_cast<std::uint8_t>(devices[disk].GetTarget());
        return true;
    });
    if (!walked || !writeBack()) return false;
    asker.SetError(krxSuccess);
    return true;
}

}  // namespace drive_enclosure
