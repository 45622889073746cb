#pragma once

#include <cstddef>
#include <cstdint>

#include <rqdx/records/drive_info.h>
#include <vemorlib/template.h>
#include <vemorlib/threadlist.h>
#include <vemorlib/vemor_base.h>

class CController;
class CLogDrive;
class ArrayOpRequest;

// What a mirror drive shows: its component counts, pool access and texts.
struct MirrorDriveInfo {
    static constexpr std::size_t kTextSize = 16;

    std::uint32_t readyCount = 0;     // present and not building
    std::uint32_t buildingCount = 0;  // present and building
    std::uint32_t missingCount = 0;   // expected but not present
    std::uint32_t poolAccess = 0;     // 1: may take drives from the hot-fix pool
    char stateText[kTextSize] = {};   // "fail", "build" or "ready"
    char typeText[kTextSize] = {};    // "RAID-1"
};

// CMirrorDrive: a mirror drive: a chain of logical drives kept as copies of each other. It belongs to
// one controller object, which owns the lists the objects live in and re-points them when it is copied
// or moved. Indexes into the controller's lists hold until the controller's next rescan.
class CMirrorDrive : public CVemorBase, public CThreadList {
public:
    // Drives the hot-fix pool takes in one request.
    static constexpr int kMaxPoolDrives = 34;

    CMirrorDrive() : CThreadList(1) {}
    // Reads the pool access.
    CMirrorDrive(int handle, int number, std::uint32_t readyCount, std::uint32_t buildingCount,
                 std::uint32_t missingCount, CController* controller);
    CMirrorDrive(const CMirrorDrive& other);
    CMirrorDrive& operator=(const CMirrorDrive& other);
    CMirrorDrive(CMirrorDrive&& other) noexcept = default;
    CMirrorDrive& operator=(CMirrorDrive&& other) noexcept = default;
    ~CMirrorDrive() override = default;

    // The drive number (logical, mirror, array and host drives share one range).
    std::uint16_t GetNumber() const { return number_; }
    const MirrorDriveInfo& GetInfo() const { return info_; }
    std::uint32_t GetPoolAccess() const { return info_.poolAccess; }
    bool Refresh();

    // Links set by the rescan: the component logical drives (first component first), the array
    // (RAID-10) the mirror belongs to (-1 none) and its host drives.
    KRXArray<int>& GetMembers() { return members_; }
    const KRXArray<int>& GetMembers() const { return members_; }
    int GetArrayIndex() const { return arrayIndex_; }
    void SetArrayIndex(int index) { arrayIndex_ = index; }
    KRXArray<int>& GetHostDrives() { return hostDrives_; }
    const KRXArray<int>& GetHostDrives() const { return hostDrives_; }

    // Drives (logical-drive indexes) to add as components or to the hot-fix pool.
    int AddComponent(int ldIndex);
    // The removed index, or -1 (0x04000001 when memory runs out, 0x04000003 for a bad position).
    int RemoveComponentAt(int i);
    const KRXArray<int>& GetPending() const { return pending_; }

    bool LinkComponents(bool refresh);
    // index: the component to split off, -1 for all.
    bool Split(bool removeDrives, bool refresh, int index);
    bool Remove(bool refresh);
    bool SetName(const char* name);
    bool SetHotFixPoolAccess(bool on);
    bool AddPoolHotFix(bool rescan);
    bool RemovePoolHotFix(int ldIndex, bool removeDrive, bool rescan);
    // op.kind 2: the build progress in op.value; true while below 100 %.
    bool GetProgress(ArrayOpRequest& op);

    bool Identify();
    CLogDrive* GetFirstComponent() const;
    // The first component's drive information record, or none.
    const std::uint8_t* GetFirstComponentInfo() const;
    // The mirror's name: the head name its first component's drive
    // information carries (that component's own name is the logical
    // drive's); empty without a first component.
    void GetName(char (&name)[rqdx::driveinfo::kNameSize + 1]) const;
    bool ReadMemberDiskList(std::uint8_t* buffer);
    bool HasConfigAccess() const;
    bool IsAccessedByOtherNodes() const;
    bool IsClusterDrive() const;
    bool HasOldFormatMember() const;
    // The enclosure clean-up before a removal, over the disks of all components: the slot tables,
    // then the stored configurations.
    bool ReleaseEnclosureSlots();
    bool ClearSlotTableEntries();
    bool RemoveEnclosureConfigEntries();

    int GetRefreshInterval() const { return refreshInterval_; }
    void SetRefreshInterval(int seconds);
    void ThreadProc1(ThreadRec& thread) override { RefreshThread(thread); }
    void RefreshThread(ThreadRec& thread);

    CController* GetController() const { return controller_; }
    void SetController(CController* controller) { controller_ = controller; }

private:
    void CopyFrom(const CMirrorDrive& other);
    bool SplitComponent(int ldIndex, std::uint16_t newNumber, bool removeDrives);
    bool SwitchPoolAccess(bool on);
    void Commit();
    bool UpdateDriveLists();
    bool IsOnlyRedundantDrive() const;

    std::uint16_t number_ = 0;
    MirrorDriveInfo info_;
    KRXArray<int> pending_;
    std::int32_t refreshInterval_ = 0;
    std::int32_t arrayIndex_ = -1;
    CController* controller_ = nullptr;
    KRXArray<int> members_;
    KRXArray<int> hostDrives_;
    std::uint16_t handle_ = 0;
};
