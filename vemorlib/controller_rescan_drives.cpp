// The drive part of the rescan: the drive list walked chain by chain into
// logical, mirror and array drives with their host drives, the members an
// array misses, the links, the host drives the controller lists only as a
// whole, and one builder per free number (not the numbers a mirror's lost
// components still hold). Samples and progress values move from the
// previous objects to the new ones of the same number.
#include <vemorlib/controller.h>
#include <vemorlib/mirror_drive.h>

#include <krxlib/krxarrays.h>
#include <krxlib/krxdrives.h>
#include <krxlib/krxhostdrives.h>
#include <krxlib/krxrequest.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/array_record.h>
#include <rqdx/records/cluster_info.h>
#include <rqdx/records/drive_chain.h>
#include <rqdx/records/drive_info.h>
#include <rqdx/records/host_drive_list.h>

#include <algorithm>
#include <cstring>

#include "controller_rescan.h"

namespace {

namespace ar = rqdx::arrayrecord;
namespace al = rqdx::arraylist;
namespace hl = rqdx::hostdrivelist;
namespace rec = rqdx::driveinfo::record;
namespace cl = rqdx::clusterinfo;

constexpr std::uint8_t kWideArrayListMinor = 25;
constexpr std::uint8_t kHostListMinor = 19;
constexpr std::uint8_t kClusterMinor = 30;
constexpr int kDriveNumbers = 255;  // 0 to 254; 255 is no drive
constexpr std::uint16_t kChainEntry = 255;
constexpr std::uint32_t kWholeControllerObject = 0;

// The array list: entry n at kEntries + 12 n for every n up to 255. The wide
// list comes in two requests whose heads land where the other's entries go,
// so the upper half is read first.
constexpr std::size_t kArrayListSize = al::wide::kEntries + 256 * al::kEntrySize;  // 3088
constexpr std::uint32_t kLowerCount = 128;
constexpr std::uint32_t kUpperCount = 127;

// A mirror's member-disk list is asked for with this in its first word; a
// mirror names at most this many disks here.
constexpr std::uint16_t kMirrorListRequest = 15;
constexpr std::uint16_t kMirrorListMaxDisks = 64;

// The host-drive list record: 100 entries, again 100, then 50.
constexpr std::uint32_t kHostListTries[] = {100, 100, 50};
constexpr std::size_t kHostListSize = hl::kEntries + 100 * hl::wide::kEntrySize;  // 4016

}  // namespace

struct CController::DriveRescan {
    KRXArray<CLogDrive> oldLogs;
    KRXArray<CArrayDrive> oldArrays;
    KRXArray<CHostDrive> oldHosts;
    KRXArray<std::uint8_t> arrayList;
    KRXArray<std::uint8_t> hostList;
    bool held[kDriveNumbers] = {};  // numbers the controller keeps for lost mirror components

    std::uint8_t* Entry(std::uint16_t number) {
        return arrayList.Data() + al::wide::kEntries + static_cast<std::size_t>(number) * al::kEntrySize;
    }
    std::uint32_t Word(std::uint16_t number, int i) { return le::get32(Entry(number), static_cast<std::size_t>(4 * i)); }
};

namespace {

krxStatus ReadArrayList(std::uint16_t controller, std::uint8_t minor, std::uint8_t* list) {
    if (minor < kWideArrayListMinor)
        return krxGetArrayList(controller, krxObjectController, list + al::wide::kEntries, al::kNarrowSize);
    struct Part {
        std::uint32_t first;
        std::uint32_t count;
    };
    static constexpr Part kParts[] = {{kLowerCount, kUpperCount}, {0, kLowerCount}};
    for (const Part& p : kParts) {
        std::uint8_t* head = list + static_cast<std::size_t>(p.first) * al::kEntrySize;
        le::put32(head, al::wide::kCount, p.count);
        le::put32(head, al::wide::kReserved, 0);
        le::put32(head, al::wide::kFirst, p.first);
        le::put32(head, al::wide::kOffset, al::wide::kEntries);
        const auto length = static_cast<std::uint16_t>(al::wide::kEntries + p.count * al::kEntrySize);
        const krxStatus status = krxGetArrayListWide(controller, krxObjectController, head, length);
        if (status != krxSuccess) return status;
    }
    return krxSuccess;
}

// false when no size could be read: the drive then has no host drives.
bool ReadHostList(std::uint16_t controller, std::uint32_t drive, bool whole, std::uint8_t* record) {
    for (std::uint32_t count : kHostListTries) {
        std::memset(record, 0, kHostListSize);
        le::put32(record, hl::kCount, count);
        le::put32(record, hl::kEntryOffset, hl::kEntries);
        const auto length = static_cast<std::uint16_t>(hl::listSize(count, hl::wide::kEntrySize));
        const krxStatus status = whole ? krxGetAllHostDrives(controller, drive, record, length)
                                       : krxGetHostDrives(controller, drive, record, length);
        if (status == krxSuccess && le::get32(record, hl::kCount) <= count) return true;
    }
    return false;
}

// Both geometry bytes or none: a list with heads but no sectors per track
// would otherwise divide by zero.
HostDriveGeometry GeometryOf(const std::uint8_t* list, std::uint64_t sectors) {
    HostDriveGeometry g;
    const std::uint8_t heads = list ? list[hl::kHeads] : 0;
    const std::uint8_t perTrack = list ? list[hl::kSectorsPerTrack] : 0;
    if (heads == 0 || perTrack == 0) {
        CController::CapacityToGeometry(sectors, &g);
        return g;
    }
    g.heads = heads;
    g.sectorsPerTrack = perTrack;
    g.cylinders = static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors / heads / perTrack, 0xFFFFFFFFu));
    return g;
}

template <class T>
const T* FindOld(const KRXArray<T>& old, int number) {
    const int i = rescan::FindNumber(old, number);
    return i >= 0 ? &old[i] : nullptr;
}

bool IsBuilding(const CLogDrive& ld) { return (ld.GetInfo()[rec::kState] & rqdx::driveinfo::kStateBuilding) != 0; }

}  // namespace

bool CController::RefreshDrives() {
    if (!IsFirmwareSupported()) return Fail(vemorErrLevelUnsupported);
    DriveRescan scan;
    scan.oldLogs = std::move(logDrives_);
    scan.oldArrays = std::move(arrayDrives_);
    scan.oldHosts = std::move(hostDrives_);
    builders_.SetSize(0);
    mirrorDrives_.SetSize(0);
    if (!scan.arrayList.SetSize(static_cast<int>(kArrayListSize)) || !scan.hostList.SetSize(static_cast<int>(kHostListSize)))
        return Fail(vemorErrNoMemory);
    std::memset(scan.arrayList.Data(), 0, kArrayListSize);

    std::uint8_t countWord[4] = {};
    if (!Keep(krxGetDriveCount(Address(), krxObjectController, countWord))) return false;
    const std::uint32_t count = std::min<std::uint32_t>(le::get32(countWord, 0), kDriveNumbers);
    std::uint8_t drives[kDriveNumbers * krxDriveListEntrySize] = {};
    if (count != 0) {
        if (!Keep(krxGetDriveList(Address(), krxObjectController, drives,
                                  static_cast<std::uint16_t>(count * krxDriveListEntrySize))))
            return false;
        if (!Keep(ReadArrayList(Address(), GetFirmwareMinor(), scan.arrayList.Data()))) return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t d = le::get32(drives, i * krxDriveListEntrySize);
        if (d >= kDriveNumbers) continue;
        if (!WalkDriveChain(scan, static_cast<std::uint16_t>(d))) return false;
    }
    if (!AddMissingMembers(scan)) return false;
    for (int a = 0; a < arrayDrives_.Count(); ++a)
        if (!LinkArrayComponents(a)) return false;
    // The host drives the controller lists only as a whole join before the
    // sort and the links, so that they too come in order and linked.
    if (!AddControllerHostDrives(scan)) return false;
    SortHostDrives();
    for (int h = 0; h < hostDrives_.Count(); ++h)
        if (!LinkHostDrive(h)) return false;
    FindHeldMirrorNumbers(scan);
    if (!AddFreeNumbers(scan)) return false;
    return Keep(krxSuccess);
}

bool CController::WalkDriveChain(DriveRescan& scan, std::uint16_t first) {
    bool chain = false;
    std::uint32_t plain = 0;
    std::uint32_t special = 0;
    std::uint32_t expected = 0;
    int components[kMaxChainLength];
    int length = 0;
    std::uint16_t number = first;
    // The successor numbers are the controller's: a chain that comes back to
    // one of its drives, or never ends, stops here.
    while (number != rqdx::drivechain::kNoSuccessor && length < kMaxChainLength) {
        bool seen = false;
        for (int i = 0; i < length; ++i) seen = seen || logDrives_[components[i]].GetNumber() == number;
        if (seen) break;
        const std::uint16_t entry = chain ? kChainEntry : first;
        CLogDrive ld(Address(), number, scan.Word(entry, 0), scan.Word(entry, 1), scan.Word(entry, 2), this, 1);
        if (ld.GetError() != krxSuccess) return Fail(ld.GetError());
        if (const CLogDrive* before = FindOld(scan.oldLogs, number))
            for (int s = 0; s < CLogDrive::kSamples; ++s) ld.SetSample(s, before->GetSample(s));
        (IsBuilding(ld) ? special : plain) += 1;
        const std::uint16_t successor = ld.GetSuccessor();
        const std::uint32_t members = ld.GetMirrorMemberCount();
        const int index = logDrives_.Count();
        if (!rescan::Append(logDrives_, std::move(ld))) return Fail(vemorErrNoMemory);
        if (!LinkLogDriveDevices(index, Address(), number)) return false;
        components[length++] = index;
        if (!chain) {
            if (successor != rqdx::drivechain::kNoSuccessor || members >= 2) {
                chain = true;
                expected = members;
            }
            const std::uint8_t* e = scan.Entry(first);
            const bool component = e[al::kComponent] != 0;
            const bool master = e[al::kMaster] != 0;
            if (component && master && !AddArrayDrive(scan, first)) return false;
            if (!component || master) {
                const std::uint32_t kind = master ? kHostOnArray : chain ? kHostOnComponents : kHostOnLogical;
                if (!AddHostDrivesOf(scan, logDrives_[index], kind)) return false;
            }
        }
        number = successor;
    }
    if (!chain) return true;
    const std::uint32_t counted = plain + special;
    const std::uint32_t extra = expected > counted ? expected - counted : 0;
    const int mirror = mirrorDrives_.Count();
    CMirrorDrive m(Address(), first, plain, special, extra, this);
    if (m.GetError() != krxSuccess) return Fail(m.GetError());
    if (!rescan::Append(mirrorDrives_, std::move(m))) return Fail(vemorErrNoMemory);
    return LinkMirrorComponents(mirror, components, length);
}

bool CController::AddArrayDrive(DriveRescan& scan, std::uint16_t number) {
    CArrayDrive array(Address(), number, this, 0);
    if (const CArrayDrive* before = FindOld(scan.oldArrays, number))
        array.SetParityProgress(before->GetParityProgress());
    if (!array.Refresh()) return Fail(array.GetError());
    if (!rescan::Append(arrayDrives_, std::move(array))) return Fail(vemorErrNoMemory);
    return true;
}

bool CController::AddHostDrivesOf(DriveRescan& scan, const CLogDrive& drive, std::uint32_t kind) {
    if (drive.IsPoolHotFix()) return true;
    const std::uint16_t d = drive.GetNumber();
    HostDriveCluster cluster;
    std::uint8_t* list = scan.hostList.Data();
    if (GetFirmwareMinor() < kHostListMinor) {
        // No host-drive lists yet: the drive is its own host drive.
        std::memset(list, 0, kHostListSize);
        le::put32(list, hl::kCount, 1);
        le::put32(list, hl::kEntryOffset, hl::kEntries);
        std::uint8_t* entry = list + hl::entryAt(0, hl::wide::kEntrySize);
        const int a = kind == kHostOnArray ? rescan::FindNumber(arrayDrives_, d) : -1;
        const char* name = a >= 0 ? arrayDrives_[a].GetName() : drive.GetName();
        std::memcpy(entry + hl::wide::kName, name, std::min<std::size_t>(std::strlen(name), hl::kNameSize));
        le::put64(entry, hl::wide::kSectors, a >= 0 ? arrayDrives_[a].GetCapacity() : drive.GetCapacity());
        entry[hl::wide::kNumber] = static_cast<std::uint8_t>(d);
        entry[hl::wide::kDrive] = static_cast<std::uint8_t>(d);
    } else if (!ReadHostList(Address(), d, false, list)) {
        return true;
    }
    cluster.clusterType = list[hl::kClusterType];
    cluster.clusterWord = le::get32(list, hl::kClusterWord);
    if (GetFirmwareMinor() >= kClusterMinor) {
        std::uint8_t info[cl::kSize] = {};
        if (krxGetClusterInfo(Address(), d, info) == krxSuccess) {
            cluster.thisNodeAccess = (info[cl::kFlags] & cl::kThisNodeAccess) != 0 ? 1 : 0;
            cluster.otherNodesAccess = (info[cl::kFlags] & cl::kOtherNodesAccess) != 0 ? 1 : 0;
            cluster.clusterInfoWord = le::get32(info, cl::kWord);
        }
    }
    return AddHostDriveEntries(scan, list, d, kind, cluster, false);
}

bool CController::AddHostDriveEntries(DriveRescan& scan, const std::uint8_t* list, std::uint16_t, std::uint32_t kind,
                                      const HostDriveCluster& cluster, bool onlyNew) {
    const std::uint32_t count = le::get32(list, hl::kCount);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = list + hl::entryAt(i, hl::wide::kEntrySize);
        const std::uint8_t number = entry[hl::wide::kNumber];
        if (onlyNew && rescan::FindNumber(hostDrives_, number) >= 0) continue;
        std::uint32_t driveKind = kind;
        if (onlyNew) {
            const std::uint8_t under = entry[hl::wide::kDrive];
            driveKind = rescan::FindNumber(arrayDrives_, under) >= 0    ? kHostOnArray
                        : rescan::FindNumber(mirrorDrives_, under) >= 0 ? kHostOnComponents
                                                                        : kHostOnLogical;
        }
        CHostDrive host(Address(), entry, GeometryOf(list, le::get64(entry, hl::wide::kSectors)), cluster, driveKind,
                        this);
        if (const CHostDrive* before = FindOld(scan.oldHosts, number)) {
            // The current and the previous sample go on; the first is the new series' own.
            host.SetSample(0, before->GetSample(0));
            host.SetSample(1, before->GetSample(1));
        }
        if (!rescan::Append(hostDrives_, std::move(host))) return Fail(vemorErrNoMemory);
    }
    return true;
}

bool CController::AddControllerHostDrives(DriveRescan& scan) {
    if (GetFirmwareMinor() < kHostListMinor) return true;
    std::uint8_t* list = scan.hostList.Data();
    if (!ReadHostList(Address(), kWholeControllerObject, true, list)) return true;
    HostDriveCluster cluster;
    cluster.clusterType = 1;
    cluster.clusterWord = 0xFFFFFFFFu;
    return AddHostDriveEntries(scan, list, 0, kHostOnLogical, cluster, true);
}

// Members an array names but the drive list does not hold are made from
// the array list alone; byte 8 tells whether each stands for a component
// (0) or for one of the array's hot fix drives (1).
bool CController::AddMissingMembers(DriveRescan& scan) {
    const int arrays = arrayDrives_.Count();
    for (int a = 0; a < arrays; ++a) {
        const CArrayDrive& array = arrayDrives_[a];
        const int entries = std::min<int>(array.GetEntryCount(), static_cast<int>(ar::kMaxEntries));
        const std::uint32_t replacement = le::get32(array.GetRecord(), ar::kFirstFailed);
        for (int i = 0; i < entries; ++i) {
            const std::uint8_t number = array.GetComponentDrive(i);
            if (number >= kDriveNumbers || rescan::FindNumber(logDrives_, number) >= 0) continue;
            const bool component = i < array.GetComponentCount() ||
                                   (static_cast<std::uint32_t>(i) == replacement && array.GetState() == ar::kStateReady);
            scan.Entry(number)[al::kHotFix] = component ? 0 : 1;
            CLogDrive missing(Address(), number, scan.Word(number, 0), scan.Word(number, 1), scan.Word(number, 2), this,
                              0);
            if (!rescan::Append(logDrives_, std::move(missing))) return Fail(vemorErrNoMemory);
        }
    }
    return true;
}

// The chain walk reaches a mirror's present components only; the controller
// keeps the number of a lost one until the mirror drops it (opcode 0x9) and
// refuses to build a new drive on it. The mirror's member-disk list still
// names the lost component's disks, with the drive they belong to, so those
// numbers are not offered as free. A list that cannot be read leaves the
// numbers as the walk found them.
void CController::FindHeldMirrorNumbers(DriveRescan& scan) {
    for (CMirrorDrive& m : mirrorDrives_) {
        if (m.GetInfo().missingCount == 0) continue;
        std::uint8_t list[krxArrayMemberList::size(kMirrorListMaxDisks)] = {};
        // First with room for one disk to learn the count, then for all of them.
        std::uint16_t room = 1;
        std::uint16_t read = 0;
        for (int pass = 0; pass < 2; ++pass) {
            std::memset(list, 0, sizeof list);
            le::put16(list, rqdx::memberlist::kPosition, kMirrorListRequest);
            le::put16(list, rqdx::memberlist::kRoom, room);
            if (!m.ReadMemberDiskList(list)) {
                read = 0;
                break;
            }
            const std::uint16_t count = le::get16(list, krxArrayMemberList::kCount);
            read = std::min(count, room);
            if (count <= room) break;
            room = std::min(count, kMirrorListMaxDisks);
        }
        for (std::uint16_t i = 0; i < read; ++i) {
            const std::uint8_t number =
                list[krxArrayMemberList::kEntries + i * krxArrayMemberList::kEntrySize + rqdx::memberlist::kLogical];
            if (number < kDriveNumbers && rescan::FindNumber(logDrives_, number) < 0) scan.held[number] = true;
        }
    }
}

bool CController::AddFreeNumbers(const DriveRescan& scan) {
    for (int n = 0; n < kDriveNumbers; ++n) {
        if (scan.held[n] || rescan::FindNumber(logDrives_, n) >= 0 || rescan::FindNumber(hostDrives_, n) >= 0)
            continue;
        if (!rescan::Append(builders_, CLogDriveBuilder(Address(), n, this))) return Fail(vemorErrNoMemory);
    }
    return true;
}
