// The rescan as a whole, the link steps that tie the rebuilt lists together
// by index, the host-drive order and the geometry of host drives the
// controller gives none for.
#include <vemorlib/controller.h>

#include <krxlib/krxdevices.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/drive_info.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "controller_rescan.h"

namespace rec = rqdx::driveinfo::record;
namespace lde = krxLogicalDeviceEntry;

// Physical devices are rebuilt before drives because RefreshDrives ties logical drives to entries
// of physDrives_ by index. If either half fails, the lists are emptied, so callers see a complete
// picture or an empty one, not a mixture.
bool CController::Rescan() {
    if (!IsFirmwareSupported()) return Fail(vemorErrLevelUnsupported);
    if (RefreshPhysDrives() && RefreshDrives()) return true;
    // Taken before the lists are cleared, so the caller gets the code of the step that failed
    // whatever clearing does to the stored error.
    const std::uint32_t reason = GetError();
    ClearObjectLists();
    // A failure that left no word of its own is still a failure.
    return Fail(reason != 0 ? reason : vemorErrNoMemory);
}

// WalkDriveChain calls this right after appending the drive. The link goes both ways: the drive
// collects indexes into physDrives_, and each matching disk gets the drive's index. Neither list
// may be reordered afterwards. A missing drive has no devices to ask for and counts as success.
bool CController::LinkLogDriveDevices(int logIndex, int controller, int drive) {
    if (logIndex < 0 || logIndex >= logDrives_.Count()) return Fail(vemorErrInvalidParameter);
    CLogDrive& ld = logDrives_[logIndex];
    if (ld.GetKind() == LogDriveKind::kMissing) return true;
    // The drive tells how many devices it has; the record holds at most one per target of every channel.
    constexpr int kMaxDevices = kChannels * kMaxScanTargets;
    const int devices = std::min<int>(le::get16(ld.GetInfo(), rec::kDeviceCount), kMaxDevices);
    if (devices == 0) return true;
    KRXArray<std::uint8_t> record;
    if (!record.SetSize(devices * static_cast<int>(lde::kSize))) return Fail(vemorErrNoMemory);
    // The request travels in the first entry of the buffer that also receives the answer,
    // controller at byte 0 and drive at byte 2. The loop below therefore reads entry 0 as a
    // device, not as the request.
    le::put16(record.Data(), 0, static_cast<std::uint16_t>(controller));
    le::put16(record.Data(), 2, static_cast<std::uint16_t>(drive));
    if (!Keep(krxEnumLogicalDevices(record.Data(), static_cast<std::size_t>(record.Count())))) return false;
    for (int i = 0; i < devices; ++i) {
        const std::uint8_t* entry = record.Data() + static_cast<std::size_t>(i) * lde::kSize;
        const int channel = le::get16(entry, lde::kChannel);
        const int target = le::get16(entry, lde::kTarget);
        if (channel == lde::kNotFound) continue;
        for (int p = 0; p < physDrives_.Count(); ++p) {
            CPhysDrive& pd = physDrives_[p];
            // Comparing the type as well as the address keeps processors and other non-disk
            // devices in physDrives_ out of the drive's disk list.
            if (pd.GetDeviceType() != rqdx::deviceinfo::kTypeDisk || pd.GetChannelIndex() != channel ||
                pd.GetTarget() != target)
                continue;
            if (!rescan::AppendIndex(ld.GetDisks(), p)) return Fail(vemorErrNoMemory);
            pd.SetLogDriveLink(logIndex);
        }
    }
    return true;
}

// The caller passes positions in logDrives_, not drive numbers. Indexes are checked one at a time,
// so links made before a bad one remain; Rescan clears the lists on such a failure.
bool CController::LinkMirrorComponents(int mirrorIndex, const int* logIndexes, int count) {
    if (mirrorIndex < 0 || mirrorIndex >= mirrorDrives_.Count() || (count > 0 && !logIndexes))
        return Fail(vemorErrInvalidParameter);
    CMirrorDrive& mirror = mirrorDrives_[mirrorIndex];
    for (int i = 0; i < count; ++i) {
        const int l = logIndexes[i];
        if (l < 0 || l >= logDrives_.Count()) return Fail(vemorErrInvalidParameter);
        if (!rescan::AppendIndex(mirror.GetMembers(), l)) return Fail(vemorErrNoMemory);
        logDrives_[l].SetMirrorIndex(mirrorIndex);
    }
    return true;
}

// Runs after AddMissingMembers, so members that the drive list lacked already have an entry in
// logDrives_ and are found here too.
bool CController::LinkArrayComponents(int arrayIndex) {
    namespace ar = rqdx::arrayrecord;
    if (arrayIndex < 0 || arrayIndex >= arrayDrives_.Count()) return Fail(vemorErrInvalidParameter);
    CArrayDrive& array = arrayDrives_[arrayIndex];
    KRXArray<int>& members = array.GetMembers();
    // The entry count is the controller's; the record has room for kMaxEntries.
    const int entries = std::min<int>(array.GetEntryCount(), static_cast<int>(ar::kMaxEntries));
    for (int i = 0; i < entries; ++i) {
        const int number = array.GetComponentDrive(i);
        for (int l = 0; l < logDrives_.Count(); ++l) {
            // A component number can name both a logical drive and the mirror built on it, since a
            // mirror carries the number of its chain's first drive. Both get the array's index,
            // but the member list holds logical drives alone.
            if (logDrives_[l].GetNumber() != number) continue;
            if (!rescan::AppendIndex(members, l)) return Fail(vemorErrNoMemory);
            logDrives_[l].SetArrayIndex(arrayIndex);
        }
        for (CMirrorDrive& m : mirrorDrives_)
            if (m.GetNumber() == number) m.SetArrayIndex(arrayIndex);
    }
    // The master component, which carries the array's number, comes first.
    for (int k = 1; k < members.Count(); ++k)
        if (logDrives_[members[k]].GetNumber() == array.GetNumber()) {
            // For array 4 with members numbered 7, 4, 9, the swap gives 4, 7, 9. A master already
            // in front needs no move, which is why the search starts at 1.
            std::swap(members[0], members[k]);
            break;
        }
    return true;
}

// Stores positions in hostDrives_, so it must run after SortHostDrives. Array, mirror and logical
// drive may share one number, and each that matches gets the link. A host drive whose number
// matches none stays unlinked without an error.
bool CController::LinkHostDrive(int hostIndex) {
    if (hostIndex < 0 || hostIndex >= hostDrives_.Count()) return Fail(vemorErrInvalidParameter);
    CHostDrive& host = hostDrives_[hostIndex];
    const int number = host.GetDriveNumber();
    const int a = rescan::FindNumber(arrayDrives_, number);
    if (a >= 0 && !rescan::AppendIndex(arrayDrives_[a].GetHostDriveLinks(), hostIndex)) return Fail(vemorErrNoMemory);
    const int m = rescan::FindNumber(mirrorDrives_, number);
    if (m >= 0 && !rescan::AppendIndex(mirrorDrives_[m].GetHostDrives(), hostIndex)) return Fail(vemorErrNoMemory);
    const int l = rescan::FindNumber(logDrives_, number);
    if (l >= 0) {
        host.SetLdIndex(l);
        if (!rescan::AppendIndex(logDrives_[l].GetHostDrives(), hostIndex)) return Fail(vemorErrNoMemory);
    }
    return true;
}

// Neighbours are swapped until a pass swaps nothing: the lists are short and
// an equal pair never moves, so the controller's order survives among equals.
void CController::SortHostDrives() {
    bool swapped = true;
    while (swapped) {
        swapped = false;
        // Testing i + 1 against the count keeps an empty or single-entry list from being indexed
        // at all.
        for (int i = 0; i + 1 < hostDrives_.Count(); ++i)
            if (hostDrives_[i].GetNumber() > hostDrives_[i + 1].GetNumber()) {
                std::swap(hostDrives_[i], hostDrives_[i + 1]);
                swapped = true;
            }
    }
}

// Picks the first form that needs at most 1024 cylinders: 2,097,152 sectors give exactly 1024 with
// 64 heads and 32 sectors, while 2,099,200 would give 1025 and so become 262 cylinders of 127 by
// 63. Divisions round down, so a partial last cylinder is not counted.
void CController::CapacityToGeometry(std::uint64_t sectors, HostDriveGeometry* geometry) {
    if (!geometry) return;
    struct Form {
        std::uint8_t heads;
        std::uint8_t sectors;
    };
    static constexpr Form kForms[] = {{64, 32}, {127, 63}, {255, 63}};
    constexpr std::uint64_t kMaxCylinders = 1024;
    for (const Form& f : kForms) {
        const std::uint64_t cylinders = sectors / f.heads / f.sectors;
        // The last form is taken whatever the cylinder count, so a result is always written:
        // 20,000,000 sectors end as 1244 cylinders of 255 by 63.
        if (cylinders <= kMaxCylinders || &f == &kForms[std::size(kForms) - 1]) {
            geometry->cylinders = static_cast<std::uint32_t>(std::min<std::uint64_t>(cylinders, 0xFFFFFFFFu));
            geometry->heads = f.heads;
            geometry->sectorsPerTrack = f.sectors;
            return;
        }
    }
}
