#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <rqdx/records/drive_info.h>
#include <vemorlib/template.h>
#include <vemorlib/threadlist.h>
#include <vemorlib/vemor_base.h>

class CController;

// The kind in the low part of a logical drive's flag word, and the pool bit.
namespace LogDriveKind {
inline constexpr std::uint32_t kDisk = 0;
inline constexpr std::uint32_t kRaid0 = 1;
inline constexpr std::uint32_t kChain = 2;
inline constexpr std::uint32_t kMissing = 3;
inline constexpr std::uint32_t kMask = 3;
inline constexpr std::uint32_t kPoolHotFix = 4;  // the drive is in the controller's hot-fix pool
}  // namespace LogDriveKind

// Drive types of the create request (CLogDriveBuilder::Create): the kinds
// the drive information reports for such a drive.
namespace LogDriveType {
inline constexpr int kDisk = rqdx::driveinfo::kKindDisk;
inline constexpr int kRaid0 = rqdx::driveinfo::kKindRaid0;
inline constexpr int kChain = rqdx::driveinfo::kKindChain;
}  // namespace LogDriveType

// One statistics sample of a logical drive: word 0 the controller's raw time
// stamp, word 1 the elapsed milliseconds, words 2 to 6 its counters.
using LogDriveSample = std::array<std::uint32_t, 7>;

// CLogDrive: a logical drive: a disk, a chain or a RAID-0 of disks, as the controller reports it. It
// belongs to one controller object, which owns the lists the objects live in and re-points them when
// it is copied or moved. Indexes into the controller's lists (members, links, pending drives) hold
// until the controller's next rescan.
class CLogDrive : public CVemorBase, public CThreadList {
public:
    static constexpr std::size_t kTextSize = 16;
    static constexpr std::size_t kNameSize = rqdx::driveinfo::kNameSize;
    static constexpr int kSamples = 3;  // current, previous, first

    CLogDrive() : CThreadList(1) {}
    // Word 0 of the array-list entry is not kept; bytes 2 and 3 of word 1 and byte 0 of word 2 are.
    // With refresh the drive is read; without it the object stands for a missing drive.
    CLogDrive(int handle, int number, std::uint32_t arrayWord0, std::uint32_t arrayWord1, std::uint32_t arrayWord2,
              CController* controller, int refresh);
    // A copy that runs short of memory for its lists keeps 0x04000001 in its error word.
    CLogDrive(const CLogDrive& other);
    CLogDrive& operator=(const CLogDrive& other);
    CLogDrive(CLogDrive&& other) noexcept = default;
    CLogDrive& operator=(CLogDrive&& other) noexcept = default;
    ~CLogDrive() override = default;

    bool RefreshInfo();
    bool Refresh() { return RefreshInfo(); }

    // The drive number (logical, mirror, array and host drives share one range).
    std::uint16_t GetNumber() const { return number_; }
    // Numbers with bit 15 set are shown as number - 32513.
    int GetDisplayNumber() const;
    std::uint32_t GetFlags() const { return flags_; }
    std::uint32_t GetKind() const { return flags_ & LogDriveKind::kMask; }
    bool IsPoolHotFix() const { return (flags_ & LogDriveKind::kPoolHotFix) != 0; }
    // The 51-byte drive information record (rqdx/records/drive_info.h, record layout).
    const std::uint8_t* GetInfo() const { return info_.data(); }
    // The drive's own name, terminated.
    const char* GetName() const { return name_; }
    std::uint32_t GetCapacity() const;
    // The next drive of the drive's chain (0xFFFF: none) and, on a mirror's first drive, its
    // expected component count (rqdx/records/drive_chain.h).
    std::uint16_t GetSuccessor() const;
    std::uint32_t GetMirrorMemberCount() const;
    const char* GetStateText() const { return stateText_; }
    const char* GetAccessText() const { return accessText_; }
    const char* GetTypeText() const { return typeText_; }

    // Bytes 6, 7 and 8 of the drive's array-list entry: master, parity (also: removed by a
    // migration to RAID-0) and hot fix marks.
    std::uint32_t GetArrayEntryByte6() const { return arrayByte6_; }
    std::uint32_t GetArrayEntryByte7() const { return arrayByte7_; }
    std::uint32_t GetArrayEntryByte8() const { return arrayByte8_; }
    void SetArrayEntryByte8(std::uint32_t value) { arrayByte8_ = value; }

    // Links set by the rescan: member disks (physical-device indexes), the mirror and array the
    // drive belongs to (-1 none) and its host drives (host-drive indexes).
    KRXArray<int>& GetDisks() { return disks_; }
    const KRXArray<int>& GetDisks() const { return disks_; }
    int GetMirrorIndex() const { return mirrorIndex_; }
    void SetMirrorIndex(int index) { mirrorIndex_ = index; }
    int GetArrayIndex() const { return arrayIndex_; }
    void SetArrayIndex(int index) { arrayIndex_ = index; }
    KRXArray<int>& GetHostDrives() { return hostDrives_; }
    const KRXArray<int>& GetHostDrives() const { return hostDrives_; }

    // Drives (logical-drive indexes) to link to this one or to build an array with.
    int AddComponent(int ldIndex);
    // The removed index, or -1 (0x04000001 when memory runs out, 0x04000003 for a bad position).
    int RemoveComponent(int i);
    const KRXArray<int>& GetPending() const { return pending_; }

    // Links the pending drives to this one: a chain or a mirror with this drive first.
    bool LinkComponents(bool refresh);
    // level: 0, 4, 5 or 10, bit 7 for a destructive build. redundantOut: whether every mirror of a
    // RAID-10 spans two channels. numberOut: the new array's number.
    bool CreateArray(int level, int* redundantOut, int* numberOut, std::uint32_t stripe, bool refresh);
    bool SendCreateArray(int level, int* redundantOut, int* numberOut, std::uint32_t stripe);
    bool FinishCreateArray(bool refresh);
    bool GetArrayCapacity(std::uint64_t* maximumOut, std::uint64_t* currentOut);
    bool SetArrayCapacity(std::uint64_t sectors);
    bool CreateHostDrive(int hostNumber);
    // At most 8 characters.
    bool SetName(const char* name);
    bool Remove(bool rescan);

    // The member disks identify themselves for ten seconds.
    bool Identify();
    // Sector 0 of every member disk reads; a failing read is the answer, not an error.
    bool CanReadDisks();
    bool HasOldFormatMember() const;
    // The member-disk list (opcode 0x6F): the caller puts the room for n entries into the u16 at 22.
    bool ReadMemberDiskList(std::uint8_t* buffer);
    bool HasConfigAccess() const;
    bool IsAccessedByOtherNodes() const;
    // pairs: pairCount pairs of two positions into drives (logical-drive indexes). -1 when a position
    // is in more than one pair, else the number of pairs whose drives have disks on a common channel.
    int CountSameChannelPairs(const std::uint8_t (*pairs)[2], int pairCount, const KRXArray<int>& drives) const;

    // Statistics: sample 0 current, 1 previous, 2 first.
    void AddStatisticsSample(const LogDriveSample& sample, bool first);
    const LogDriveSample& GetSample(int i) const { return samples_[static_cast<std::size_t>(i)]; }
    void SetSample(int i, const LogDriveSample& sample) { samples_[static_cast<std::size_t>(i)] = sample; }
    void KeepFirstSample() { samples_[2] = samples_[0]; }

    int GetRefreshInterval() const { return refreshInterval_; }
    // Going from 0 to non-zero starts the background refresh, going to 0 stops it and waits.
    void SetRefreshInterval(int seconds);
    void ThreadProc1(ThreadRec& thread) override { RefreshThread(thread); }
    void RefreshThread(ThreadRec& thread);

    CController* GetController() const { return controller_; }
    void SetController(CController* controller) { controller_ = controller; }
    std::uint16_t GetHandle() const { return handle_; }

private:
    void CopyFrom(const CLogDrive& other);
    void SetMissing();
    void DeriveTexts();
    int OwnIndex() const;
    bool SendHostDriveRelease(std::uint16_t drive);
    bool BuildMirrorPairs(int* redundantOut);
    bool ComponentsShareChannel(int ldIndex) const;
    std::uint32_t ChannelSet(int ldIndex) const;
    void Commit();
    bool UpdateDriveLists();

    std::uint16_t number_ = 0;
    std::uint32_t flags_ = 0;
    std::array<std::uint8_t, rqdx::driveinfo::record::kSize> info_{};
    char name_[kNameSize + 1] = {};
    char stateText_[kTextSize] = {};
    char accessText_[kTextSize] = {};
    char typeText_[kTextSize] = {};
    std::uint32_t arrayByte6_ = 0;
    std::uint32_t arrayByte7_ = 0;
    std::uint32_t arrayByte8_ = 0;
    KRXArray<int> pending_;
    std::array<LogDriveSample, kSamples> samples_{};
    std::int32_t refreshInterval_ = 0;
    CController* controller_ = nullptr;
    KRXArray<int> disks_;
    std::int32_t mirrorIndex_ = -1;
    std::int32_t arrayIndex_ = -1;
    KRXArray<int> hostDrives_;
    std::uint16_t handle_ = 0;
};

// CLogDriveBuilder: one free drive number, through which a new logical drive is created from physical
// devices. It belongs to one controller object, which owns the lists the objects live in and re-points
// them when it is copied or moved.
class CLogDriveBuilder : public CVemorBase {
public:
    static constexpr std::size_t kExtendedSize = 312;

    CLogDriveBuilder() = default;
    CLogDriveBuilder(int handle, int number, CController* controller);
    CLogDriveBuilder(const CLogDriveBuilder& other);
    CLogDriveBuilder& operator=(const CLogDriveBuilder& other);
    CLogDriveBuilder(CLogDriveBuilder&& other) noexcept = default;
    CLogDriveBuilder& operator=(CLogDriveBuilder&& other) noexcept = default;
    ~CLogDriveBuilder() = default;

    // The drive number (logical, mirror, array and host drives share one range).
    std::uint16_t GetNumber() const { return number_; }

    // Disks (physical-device indexes) to build from.
    int AddPhysDrive(int pdIndex);
    // The removed index, or -1 (0x04000001 when memory runs out, 0x04000003 for a bad position).
    int RemovePhysDrive(int i);
    const KRXArray<int>& GetDisks() const { return disks_; }
    // The extended command 1 with the caller's 312-byte buffer.
    bool SendExtendedCommand(std::uint8_t* buffer);

    // type: LogDriveType.
    bool Create(int type, bool rescan);
    bool SendCreate(int type);
    bool GetCapacity(std::uint32_t* maximumOut, std::uint32_t* currentOut);
    bool SetCapacity(std::uint32_t sectors);
    bool NameNewDrive(bool rescan);

    CController* GetController() const { return controller_; }
    void SetController(CController* controller) { controller_ = controller; }

private:
    std::uint16_t number_ = 0;
    KRXArray<int> disks_;
    CController* controller_ = nullptr;
    std::uint32_t handle_ = 0;
};
