#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <krxlib/krxstatus.h>
#include <rqdx/records/host_drive_list.h>
#include <vemorlib/threadlist.h>
#include <vemorlib/vemor_base.h>

class CController;
class CHostDrive;

inline constexpr std::size_t kSectorSize = 512;

// Where the host drive's sectors come from. The partition analysis and the
// boot-code writer read and write through it, so that they can work on any
// source of sectors; the default one asks the controller (whose local
// transport refuses block requests, so on it every table is unavailable).
class IHostDriveBlocks {
public:
    virtual ~IHostDriveBlocks() = default;
    // One 512-byte sector of the host drive.
    virtual krxStatus ReadSector(const CHostDrive& drive, std::uint32_t block, std::uint8_t* sector) = 0;
    virtual krxStatus WriteSector(const CHostDrive& drive, std::uint32_t block, const std::uint8_t* sector) = 0;
};

// The standard PC partition table of a sector: four 16-byte entries at 446,
// the signature at 510.
namespace PartitionLayout {
inline constexpr std::size_t kTable = 446;
inline constexpr std::size_t kTableSize = 64;
inline constexpr std::size_t kSignature = 510;
inline constexpr std::uint16_t kSignatureValue = 0xAA55;
inline constexpr std::size_t kEntrySize = 16;
inline constexpr std::size_t kEntries = 4;
// Inside an entry.
inline constexpr std::size_t kBootFlag = 0;   // u8
inline constexpr std::size_t kStartChs = 1;   // 3 bytes
inline constexpr std::size_t kType = 4;       // u8
inline constexpr std::size_t kEndChs = 5;     // 3 bytes
inline constexpr std::size_t kFirst = 8;      // u32, relative to the table's base
inline constexpr std::size_t kCount = 12;     // u32
inline constexpr std::uint8_t kTypeExtended = 5;
inline constexpr std::uint8_t kTypeFat12 = 1;
inline constexpr std::uint8_t kHiddenBit = 0x10;
static_assert(kTable + kTableSize == kSignature);
static_assert(kEntries * kEntrySize == kTableSize);
}  // namespace PartitionLayout

// What one table entry describes.
struct PartitionDescriptor {
    static constexpr std::size_t kTypeNameSize = 32;
    std::uint32_t empty = 1;  // an empty entry, or a sector without the signature
    std::uint32_t order = 0;  // rank by start cylinder, first sector only
    char typeName[kTypeNameSize] = {};
    std::uint16_t startCylinder = 0;
    std::uint16_t endCylinder = 0;
    std::uint32_t sizeMb = 0;
    std::uint16_t percent = 0;
};

// Partition status of the first record.
inline constexpr std::uint16_t kPartitionRead = 0;
inline constexpr std::uint16_t kPartitionReadFailed = 1;  // also: no memory
inline constexpr std::uint16_t kPartitionNoSignature = 2;

// One partition sector: the first sector of the host drive, or one link of
// its extended-partition chain. The links after the first are allocated
// and owned by the CHostDrive.
struct PartitionRecord {
    std::uint32_t sector = 0;
    std::uint8_t table[PartitionLayout::kTableSize] = {};
    std::uint16_t signature = 0;
    PartitionDescriptor partitions[PartitionLayout::kEntries];
    PartitionRecord* next = nullptr;
    // First record only.
    std::uint32_t logicalPartitionCount = 0;
    std::uint16_t partitionStatus = kPartitionRead;

    bool HasSignature() const { return signature == PartitionLayout::kSignatureValue; }
    std::uint8_t Type(std::size_t i) const;
    std::uint32_t First(std::size_t i) const;
    std::uint32_t Count(std::size_t i) const;
};

// The DOS free-space analysis, valid only on a host running "MS-DOS".
struct DosAnalysis {
    std::uint32_t valid = 0;
    std::uint8_t dosLevel = 0;  // 3 below 3.0, 4 for 3.0-3.29, 5 for 3.30 and later 3.x, 6 from 4
    std::uint32_t maxPartitionCylinders = 0;
    std::uint32_t primaryFreeStart = 0;
    std::uint32_t primaryFreeCylinders = 0;
    std::uint32_t extendedGapStart = 0;
    std::uint32_t extendedGapCylinders = 0;
    // The chain link (0 the first) after whose logical partition the gap lies;
    // -1 when it is the whole extended partition or the space of a bare link.
    std::int32_t extendedGapAfter = -1;
};

struct HostDriveGeometry {
    std::uint32_t cylinders = 0;
    std::uint8_t heads = 0;
    std::uint8_t sectorsPerTrack = 0;
};

// The list header's cluster words and the cluster information.
struct HostDriveCluster {
    std::uint32_t clusterType = 0;  // 0 none, 1 cluster drive, 2 private local drive
    std::uint32_t clusterWord = 0;
    std::uint32_t thisNodeAccess = 0;
    std::uint32_t otherNodesAccess = 0;
    std::uint32_t reserved = 0;
    std::uint32_t clusterInfoWord = 0xFFFFFFFF;  // -1 when not read
};

// One statistics sample: controller time stamp, elapsed milliseconds, five counters.
inline constexpr std::size_t kHostSampleWords = 7;
using HostDriveSample = std::array<std::uint32_t, kHostSampleWords>;

// The kind of drive underneath, as the rescan reports it.
inline constexpr std::uint32_t kHostOnLogical = 0;
inline constexpr std::uint32_t kHostOnComponents = 1;  // a mirror or chain
inline constexpr std::uint32_t kHostOnArray = 16;

// CHostDrive: a host drive: the part of a logical, mirror or array drive that the host sees as one
// disk. It belongs to one controller object, which owns the lists the objects live in and re-points
// them when it is copied or moved.
class CHostDrive : public CVemorBase, public CThreadList {
public:
    static constexpr std::size_t kEntrySize = rqdx::hostdrivelist::wide::kEntrySize;
    static constexpr std::size_t kNameSize = rqdx::hostdrivelist::kNameSize;
    // The extended-partition chain comes from disk: it is followed this far at most.
    static constexpr std::uint32_t kMaxChainLinks = 64;

    CHostDrive() : CThreadList(1) {}
    // A host drive from its list entry (40 bytes, the wide form); reads its
    // siblings to find its place among them, then its partition table.
    CHostDrive(std::uint16_t handle, const std::uint8_t* entry, const HostDriveGeometry& geometry,
               const HostDriveCluster& cluster, std::uint32_t driveKind, CController* controller);
    CHostDrive(const CHostDrive& other);
    CHostDrive& operator=(const CHostDrive& other);
    CHostDrive(CHostDrive&& other) noexcept;
    CHostDrive& operator=(CHostDrive&& other) noexcept;
    ~CHostDrive() override;

    // The host-drive number (drive numbers of all kinds share one range).
    std::uint16_t GetNumber() const { return number_; }
    CController* GetController() const { return controller_; }
    void SetController(CController* controller) { controller_ = controller; }

    // Re-reads the partition table.
    bool Refresh();
    // The drive underneath carries more than one host drive.
    bool IsShared() const { return hostDriveCount_ > 1; }
    // Always true; *out 1 when the controller calls the host drive a cluster drive.
    bool IsClusterDrive(std::uint32_t* out);
    // The extended command 2 on the host drive.
    bool SendExtendedCommand2();

    // List operations: read the drive's host-drive list, change it, write it
    // back; with refresh the controller's drive lists are rebuilt after.
    bool SetName(const char* name, bool refresh);
    bool SetSize(std::uint64_t sectors, bool refresh);
    bool SplitOff(std::uint64_t size, bool refresh, bool sizeInSectors, bool fromFreeSpace);
    bool Merge(bool refresh);
    bool SetClusterType(std::uint8_t type, bool refresh);
    bool SetWriteProtected(bool on, bool refresh);
    bool SetWriteBackCache(bool on, bool refresh);
    bool SetTransactionTracking(bool on, bool refresh);
    // Exchanges host-drive numbers with newNumber.
    bool Swap(std::uint16_t newNumber, bool rescan);
    bool Delete(bool rescan);
    // The host drive with everything under it.
    bool Remove(bool rescan, bool releaseSlots);
    // Lets the drive underneath show itself.
    bool Identify();
    bool HasOldFormatMember();
    bool ReleaseAccess();
    bool WriteMasterBootCode();

    // The first sector of entry i of record: a DOS boot parameter block for it.
    void BuildBootParameters(const PartitionRecord& record, std::size_t i, std::uint8_t* sector) const;

    void AddStatisticsSample(const HostDriveSample& sample, bool first);
    const HostDriveSample& GetSample(int i) const { return samples_[static_cast<std::size_t>(i)]; }
    void SetSample(int i, const HostDriveSample& sample) { samples_[static_cast<std::size_t>(i)] = sample; }
    void KeepFirstSample() { samples_[2] = samples_[0]; }
    void SetRefreshInterval(int seconds);
    int GetRefreshInterval() const { return refreshInterval_; }
    void ThreadProc1(ThreadRec& thread) override { RefreshThread(thread); }
    void RefreshThread(ThreadRec& thread);

    // Null puts the controller back as the source of sectors. Not owned.
    void SetBlocks(IHostDriveBlocks* blocks) { blocks_ = blocks; }

    const std::uint8_t* GetEntry() const { return entry_.data(); }
    std::uint16_t GetDriveNumber() const;  // the drive underneath
    std::uint64_t GetSectors() const;
    std::uint64_t GetStart() const;
    std::uint8_t GetAttributes() const;
    std::uint32_t GetDriveKind() const { return driveKind_; }
    const HostDriveGeometry& GetGeometry() const { return geometry_; }
    const HostDriveCluster& GetCluster() const { return cluster_; }
    bool IsClusterType1() const { return cluster_.clusterType == 1; }
    std::uint32_t GetHostDriveCount() const { return hostDriveCount_; }
    std::uint32_t GetPosition() const { return position_; }
    const PartitionRecord& GetPartitionRecord() const { return mbr_; }
    const DosAnalysis& GetDosAnalysis() const { return dos_; }
    std::int32_t GetLdIndex() const { return ldIndex_; }
    void SetLdIndex(std::int32_t index) { ldIndex_ = index; }
    std::uint16_t GetHandle() const { return handle_; }

private:
    // Changes the list's head or this drive's entry (null when the list has none).
    using EntryEdit = void (*)(std::uint8_t* head, std::uint8_t* entry, std::uint64_t value, const std::uint8_t* bytes);

    bool FindPosition();
    bool EditList(EntryEdit edit, std::uint64_t value, bool refresh, bool fromMinor19,
                  const std::uint8_t* bytes = nullptr);
    bool UpdateDriveLists(bool rescan);
    void CopyFields(const CHostDrive& other);
    void FreeChain();
    void CopyChain(const CHostDrive& other);
    IHostDriveBlocks& Blocks() const;
    std::uint8_t Minor() const;
    bool ReadPartitionTable();
    bool ReadChain(std::uint32_t extendedFirst, std::uint32_t extendedSize);
    bool CheckPrimaryOrder();
    void AnalyseDos();
    void AnalyseRecord(PartitionRecord& record, std::uint32_t base, std::uint32_t extendedBase,
                       std::uint32_t total) const;
    bool DriveCapacity(std::uint64_t* sectors);

    std::uint16_t number_ = 0;
    std::uint32_t driveKind_ = 0;
    std::array<std::uint8_t, kEntrySize> entry_{};
    HostDriveGeometry geometry_;
    HostDriveCluster cluster_;
    std::array<HostDriveSample, 3> samples_{};
    PartitionRecord mbr_;
    DosAnalysis dos_;
    std::int32_t refreshInterval_ = 0;
    std::uint32_t hostDriveCount_ = 0;
    std::uint32_t position_ = 0;
    CController* controller_ = nullptr;
    std::int32_t ldIndex_ = -1;
    std::uint16_t handle_ = 0;
    IHostDriveBlocks* blocks_ = nullptr;
};
