#pragma once

#include <array>
#include <cstdint>

#include <rqdx/records/array_record.h>
#include <vemorlib/template.h>
#include <vemorlib/threadlist.h>
#include <vemorlib/vemor_base.h>

class CController;
class CLogDrive;

// The request through which the long-running drive operations are started
// (kind 1), queried (kind 2) and stopped (kind 3): five 32-bit words. The
// 64-bit capacity sits in the fourth and fifth words, where a natural
// struct would pad it away, so the words are kept as an array.
class ArrayOpRequest {
public:
    static constexpr std::uint32_t kStart = 1;
    static constexpr std::uint32_t kQuery = 2;
    static constexpr std::uint32_t kStop = 3;
    static constexpr std::uint32_t kTestOnly = 0x80;  // added to kStart

    ArrayOpRequest() = default;
    ArrayOpRequest(std::uint32_t kind, std::uint32_t value) : words_{kind, value, 0, 0, 0} {}

    std::uint32_t Kind() const { return words_[0]; }
    void SetKind(std::uint32_t kind) { words_[0] = kind; }
    // In: the target RAID level or state; out: the percentage.
    std::uint32_t Value() const { return words_[1]; }
    void SetValue(std::uint32_t value) { words_[1] = value; }
    // Out: the array state (or the parity verification state).
    std::uint32_t State() const { return words_[2]; }
    void SetState(std::uint32_t state) { words_[2] = state; }
    std::uint64_t Capacity() const { return (static_cast<std::uint64_t>(words_[4]) << 32) | words_[3]; }
    void SetCapacity(std::uint64_t sectors) {
        words_[3] = static_cast<std::uint32_t>(sectors);
        words_[4] = static_cast<std::uint32_t>(sectors >> 32);
    }
    std::uint32_t Word(int i) const { return words_[static_cast<std::size_t>(i)]; }

private:
    std::array<std::uint32_t, 5> words_{};
};

// What the object shows of the array: pool access, the record as last read
// and the three texts.
struct ArrayDriveInfo {
    static constexpr std::size_t kTextSize = 16;

    std::uint32_t poolAccess = 0;
    std::array<std::uint8_t, rqdx::arrayrecord::kSize> record{};
    char stateText[kTextSize] = {};
    char accessText[kTextSize] = {};
    char typeText[kTextSize] = {};
};

// CArrayDrive: an array drive: a RAID 0, 4, 5 or 10 set built from logical drives. It belongs to one
// controller object, which owns the lists the objects live in and re-points them when it is copied or
// moved.
class CArrayDrive : public CVemorBase, public CThreadList {
public:
    // Parity progress values below 0.
    static constexpr int kParityNeverStarted = -1;
    static constexpr int kParityInOrder = -2;
    static constexpr int kParityEndedOtherwise = -3;
    static constexpr int kParityStopped = -4;
    // How long an operation waits for the controller to show a state change.
    static constexpr int kStateWaitTries = 200;
    static constexpr int kStateWaitMillis = 10000;

    CArrayDrive() : CThreadList(1) {}
    CArrayDrive(std::uint16_t handle, std::uint16_t number, CController* controller, int refresh);
    CArrayDrive(const CArrayDrive& other);
    CArrayDrive& operator=(const CArrayDrive& other);
    CArrayDrive(CArrayDrive&& other) noexcept = default;
    CArrayDrive& operator=(CArrayDrive&& other) noexcept = default;
    ~CArrayDrive() override = default;

    // The drive number (logical, mirror, array and host drives share one range).
    std::uint16_t GetNumber() const { return number_; }

    CController* GetController() const { return controller_; }
    void SetController(CController* controller) { controller_ = controller; }

    // ---- reading (array_drive.cpp) ----
    const ArrayDriveInfo& GetInfo() const { return info_; }
    const std::uint8_t* GetRecord() const { return info_.record.data(); }
    const char* GetName() const { return name_; }
    std::uint32_t GetPoolAccess() const { return info_.poolAccess; }
    int GetRefreshInterval() const { return refreshInterval_; }
    int GetParityProgress() const { return parityProgress_; }
    void SetParityProgress(int progress) { parityProgress_ = progress; }
    std::uint16_t GetHandle() const { return handle_; }
    std::uint8_t GetLevel() const { return info_.record[rqdx::arrayrecord::kLevel]; }
    std::uint8_t GetState() const { return info_.record[rqdx::arrayrecord::kState]; }
    std::uint8_t GetComponentCount() const { return info_.record[rqdx::arrayrecord::kComponentCount]; }
    std::uint8_t GetEntryCount() const { return info_.record[rqdx::arrayrecord::kEntryCount]; }
    std::uint8_t GetParityState() const { return info_.record[rqdx::arrayrecord::kParityState]; }
    std::uint8_t GetFlags() const { return info_.record[rqdx::arrayrecord::kFlags]; }
    std::uint32_t GetIdentification() const;
    std::uint64_t GetCapacity() const;
    // The drive number of component entry i (0 <= i < 35).
    std::uint8_t GetComponentDrive(int i) const;
    std::uint8_t GetComponentState(int i) const;

    bool Refresh();
    bool Identify();
    int FindComponentPosition(int memberIndex) const;
    bool HasConfigAccess() const;
    bool IsAccessedByOtherNodes() const;
    bool IsClusterDrive() const;
    bool HasOldFormatMember();
    bool HasMirrorMember() const;
    bool ReadMemberDiskList(std::uint8_t* buffer);

    // The links the drive-list rescan sets: indexes into the controller's
    // logical-drive and host-drive lists.
    KRXArray<int>& GetMembers() { return members_; }
    const KRXArray<int>& GetMembers() const { return members_; }
    KRXArray<int>& GetHostDriveLinks() { return hostDrives_; }
    const KRXArray<int>& GetHostDriveLinks() const { return hostDrives_; }
    const KRXArray<int>& GetPending() const { return pending_; }
    CLogDrive* GetFirstMember();
    // Appends a logical-drive index to the drives an operation adds; the previous count, -1 without memory.
    int AddComponent(int ldIndex);
    // Removes pending entry i; the removed index, -1 for a bad i or without memory.
    int RemoveComponent(int i);

    bool krxExtCmd_12(std::uint8_t* buffer300);
    bool krxExtCmd_10(std::uint8_t* buffer12);
    bool krxExtCmd_11(std::uint8_t* buffer8);

    // ---- operations ----
    bool SetName(const char* name);
    bool SetHotFixPoolAccess(bool on);
    bool Remove(bool removeMembers, bool refresh);
    // The enclosure clean-up before a removal: the slot tables, then the stored configurations.
    bool ReleaseEnclosureSlots();
    bool ClearSlotTableEntries();
    bool RemoveEnclosureConfigEntries();
    bool CreateHostDrive(std::uint16_t hostNumber);
    bool AddHotFix(bool usePool, bool rescan);
    bool RemoveHotFix(int ldIndex, bool removeDrive, bool rescan);
    bool ReplaceLogDrive(int position, int ldIndex, bool rescan);
    bool ParityVerify(ArrayOpRequest& op);
    bool RecalculateParity(ArrayOpRequest& op);
    bool GetProgress(ArrayOpRequest& op);
    bool GetExpandProgress(ArrayOpRequest& op);
    bool Expand(ArrayOpRequest& op);
    bool Patch(ArrayOpRequest& op);

    bool SetRefreshInterval(int seconds);
    void ThreadProc1(ThreadRec& thread) override;

private:
    void FormatTexts();
    bool WriteRecord(std::uint8_t* record);
    // Re-reads until done() holds, within kStateWaitTries reads and
    // kStateWaitMillis; a read that fails ends it with its status, a state
    // that does not come with vemorErrWrongState.
    template <class Done, class Read>
    bool WaitForState(Done done, Read read);
    // The drive number of an entry of the controller's logical-drive list, -1 when there is none.
    int LogDriveNumber(int ldIndex) const;
    void ReleaseHostDrives(std::uint16_t drive);
    bool Commit();
    // The controller's drive-list update (after a removal) and its full rescan (after hot-fix and
    // replacement changes), each only when wanted.
    bool UpdateDriveLists(bool wanted);
    bool RescanController(bool wanted);
    bool ExpandFreeSpace(ArrayOpRequest& op);
    bool ExpandToRaid0(ArrayOpRequest& op);
    bool ExpandFromRaid0(ArrayOpRequest& op);
    bool ExpandWithComponents(ArrayOpRequest& op);
    bool RemoveMembersAfterRaid0Migration();
    bool ClearPoolIfLastArray(bool removeDrives);

    std::uint16_t number_ = 0;
    ArrayDriveInfo info_;
    char name_[rqdx::arrayrecord::kNameSize] = {};
    KRXArray<int> pending_;
    std::int32_t refreshInterval_ = 0;
    CController* controller_ = nullptr;
    KRXArray<int> members_;
    KRXArray<int> hostDrives_;
    std::uint16_t handle_ = 0;
    std::int32_t parityProgress_ = kParityNeverStarted;
};
