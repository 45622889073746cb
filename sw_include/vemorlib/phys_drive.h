#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <rqdx/records/device_info.h>
#include <rqdx/records/device_slot_block.h>
#include <vemorlib/array_drive.h>
#include <vemorlib/threadlist.h>
#include <vemorlib/vemor_base.h>

class CController;

// The transfer parameters the console hands to CPhysDrive::SetParameters,
// each going to the place of the device information named beside it.
struct PhysDriveParams {
    std::uint8_t transferFlags = 0;  // byte 52; kTransferNegotiate lets the controller choose
    std::uint8_t disconnect = 0;     // byte 54
    std::uint8_t synchronous = 0;    // byte 53
    std::uint8_t cacheBits = 0;      // byte 56
    std::uint8_t taggedQueues = 0;   // byte 55
    std::uint32_t transferRate = 0;  // word 32, thousandths of MB/s
    std::uint32_t flags = 0;         // word 76, the device flags word
    std::uint8_t format = 0;         // byte 103: 1 old, 2 current; anything else counts as current
};

// CPhysDrive: one target of a channel: a disk, the controller's own processor or an enclosure's pseudo
// device. It belongs to one controller object, which owns the lists the objects live in and re-points
// them when it is copied or moved.
class CPhysDrive : public CVemorBase, public CThreadList {
public:
    static constexpr std::size_t kInfoSize = rqdx::deviceinfo::kSize;
    static constexpr std::size_t kBlockSize = rqdx::slotblock::kSize;
    static constexpr std::size_t kOwnerSize = 16;
    static constexpr std::size_t kLabelSize = 8;  // "B:255" and its terminator
    static constexpr std::size_t kSampleWords = 10;
    static constexpr int kSamples = 3;  // current, previous, first
    static constexpr std::size_t kInfoPagesSize = 256;

    // Surface-check progress besides a percentage.
    static constexpr std::int32_t kProgressNever = -1;
    static constexpr std::int32_t kProgressDone = -2;     // ended, result word 0
    static constexpr std::int32_t kProgressFailed = -3;   // ended, result word non-zero
    static constexpr std::int32_t kProgressStopped = -4;  // stopped by the operator

    // How long a surface-check start or stop waits for the controller to show it.
    static constexpr int kSurfaceWaitTries = 200;
    static constexpr int kSurfaceWaitMillis = 10000;

    // Transfer flags that ask the controller to choose them itself.
    static constexpr std::uint8_t kTransferNegotiate = 17;
    // The cache bits SetCacheBits sends for "on".
    static constexpr std::uint8_t kCacheBitsOn = 21;
    // The synchronous transfer rates of SetSyncRate, index 1 to 14.
    static constexpr std::uint32_t kSyncRates[] = {3600,  4000,  4400,  5000,  5700,  6700,  8000,
                                                   10000, 11400, 13400, 16000, 20000, 40000, 80000};
    static constexpr std::uint8_t kSyncRateUnknown = 255;

    static constexpr std::uint16_t kNoLogicalDrive = 0xFFFF;
    // The removable-media byte.
    static constexpr std::uint8_t kRemovableMedia = 0x01;
    static constexpr std::uint8_t kMediumUnlocked = 0x04;
    // The device flags word.
    static constexpr std::uint32_t kFlagRawService = 0x01;
    static constexpr std::uint32_t kFlagWriteCacheFixed = 0x02;
    static constexpr std::uint32_t kFlagsDomainValidation = 0x0C;  // both bits: on

    // The ownership block (opcode 0x10010007).
    static constexpr std::size_t kOwnerPrivate = 4;     // u8, the disk belongs to a private host drive
    static constexpr std::size_t kOwnerFlag = 5;        // u8
    static constexpr std::size_t kOwnerElsewhere = 6;   // u8, that host drive is mounted on another controller
    static constexpr std::size_t kOwnerController = 8;  // u32, the identity of the owning controller
    static constexpr std::size_t kOwnerSelf = 12;       // u32, this controller's identity

    CPhysDrive() : CThreadList(1) {}
    // The device at target of the channel (index). With pseudo, the controller's own processor on the
    // channel, named by the channel's type and never read; otherwise, with refresh, read at once.
    CPhysDrive(std::uint32_t handle, std::uint32_t channel, std::uint32_t target, std::uint32_t pseudo,
               CController* controller, std::uint32_t refresh);
    // The copy starts without information pages of its own.
    CPhysDrive(const CPhysDrive& other);
    CPhysDrive& operator=(const CPhysDrive& other);
    CPhysDrive(CPhysDrive&& other) noexcept;
    CPhysDrive& operator=(CPhysDrive&& other) noexcept;
    ~CPhysDrive() override;

    // The device address in the object model's terms: channel index, target and LUN.
    int GetChannelIndex() const { return static_cast<int>(channel_); }
    // The target through which requests reach the device (its place in the channel's device list).
    int GetTarget() const { return static_cast<int>(target_); }
    int GetLun() const { return lun_; }
    // The device's own id, as its information reports it; -1 until read.
    int GetTargetId() const { return static_cast<int>(targetId_); }

    CController* GetController() const { return controller_; }
    void SetController(CController* controller) { controller_ = controller; }
    std::uint32_t GetHandle() const { return handle_; }

    // ---- refresh and identity -------------------------------------------
    bool Refresh();
    // A processor device the scan found by inquiry (the 36-byte inquiry answer).
    void SetFromInquiry(const std::uint8_t* inquiry, std::size_t size);
    bool IsSataChannel() const;
    const char* GetLabel() const { return label_; }

    // ---- operations -------------------------------------------------------
    bool SetParameters(const PhysDriveParams& params);
    bool Deinitialize();
    bool Lock();
    bool Unlock();
    // op's kind: ArrayOpRequest::kStart, kQuery or kStop; back: the percentage as the value, the
    // result word as the state and the check's second word as the capacity.
    bool SurfaceCheck(ArrayOpRequest& op);
    // Lets the disk show itself for ten seconds; buffer: 32 bytes for the request.
    bool Identify(std::uint8_t* buffer = nullptr);
    bool ReadOwnerInfo();
    std::uint32_t GetErrorCount8(int cached);
    std::uint32_t GetErrorCount16(int cached);
    bool IsEnclosureSlotUsed(std::uint32_t* out);
    // count sectors of 512 bytes from block first into buffer (bufferSize bytes).
    bool ReadSectors(std::uint32_t first, std::uint32_t count, std::uint8_t* buffer, std::size_t bufferSize);
    // Sends one byte to the device with opcode 0x20000012.
    bool SendDeviceByte(std::uint8_t value);

    // ---- information pages ----------------------------------------------
    bool ReadInfoPages();
    bool FreeInfoPages();
    // The blob item n (1 to 6) and, when asked, its size; null on failure.
    const std::uint8_t* GetInfoItem(std::uint32_t n, std::uint32_t* size = nullptr);
    const std::uint8_t* GetInfoPages() const { return infoPages_; }

    // ---- single-field setters over SetParameters ------------------------
    bool SetTransferFlags(std::uint8_t flags);
    bool SetDisconnect(bool on);
    bool SetTaggedQueues(bool on);
    bool SetCacheBits(bool on);
    bool SetSyncRate(int index);
    std::uint8_t GetSyncRateIndex() const;
    // The parameters as the device information holds them now.
    PhysDriveParams CurrentParams() const;

    // ---- statistics -------------------------------------------------------
    void AddStatisticsSample(const std::uint32_t* sample, bool first);
    const std::uint32_t* GetSample(int i) const { return samples_[static_cast<std::size_t>(i)].data(); }
    void SetSample(int i, const std::uint32_t* sample);
    void KeepFirstSample() { samples_[2] = samples_[0]; }

    // ---- background refresh -----------------------------------------------
    void SetRefreshInterval(int seconds);
    int GetRefreshInterval() const { return refreshInterval_; }
    virtual void RefreshThread(ThreadRec& thread);
    void ThreadProc1(ThreadRec& thread) override { RefreshThread(thread); }

    // ---- plain accessors --------------------------------------------------
    const std::uint8_t* GetInfo() const { return info_.data(); }
    std::uint8_t GetDeviceType() const { return info_[rqdx::deviceinfo::kType]; }
    bool IsReady() const { return info_[rqdx::deviceinfo::kReady] != 0; }
    // The initialised byte as the device reports it (1 for the controller's format).
    std::uint8_t GetInitialized() const { return info_[rqdx::deviceinfo::kInitialized]; }
    bool IsInitialized() const { return GetInitialized() != 0; }
    bool IsWriteProtected() const { return info_[rqdx::deviceinfo::kWriteProtected] != 0; }
    bool IsRemovable() const { return (info_[rqdx::deviceinfo::kRemovable] & kRemovableMedia) != 0; }
    bool IsMediumUnlocked() const { return (info_[rqdx::deviceinfo::kRemovable] & kMediumUnlocked) != 0; }
    bool IsFragment() const { return info_[rqdx::deviceinfo::kFragment] != 0; }
    // The logical drive the disk belongs to; kNoLogicalDrive none.
    std::uint16_t GetLogicalDrive() const;
    std::uint32_t GetCapacity() const;
    std::uint16_t GetSectorSize() const;
    std::uint8_t GetTransferFlags() const { return info_[rqdx::deviceinfo::kTransferFlags]; }
    bool SupportsSettings() const { return info_[rqdx::deviceinfo::kSupportsSettings] != 0; }
    std::uint8_t GetSynchronous() const { return info_[rqdx::deviceinfo::kSynchronous]; }
    std::uint8_t GetDisconnect() const { return info_[rqdx::deviceinfo::kDisconnect]; }
    std::uint8_t GetTaggedQueues() const { return info_[rqdx::deviceinfo::kTaggedQueues]; }
    std::uint8_t GetCacheBits() const { return info_[rqdx::deviceinfo::kCacheBits]; }
    std::uint32_t GetTransferRate() const;
    std::uint32_t GetDeviceFlags() const;
    std::uint8_t GetFormat() const { return info_[rqdx::deviceinfo::kFormat]; }
    std::uint32_t GetLastStatus() const;
    // Fibre Channel: the ports of a disk with a second path, and the loop data.
    bool HasPortInfo() const { return info_[rqdx::deviceinfo::kSecondPath] != 0; }
    bool IsPortAAvailable() const { return info_[rqdx::deviceinfo::kPortA] != 0; }
    bool IsPortBAvailable() const { return info_[rqdx::deviceinfo::kPortB] != 0; }
    std::uint8_t GetPortBOffset() const { return info_[rqdx::deviceinfo::kPortBOffset]; }
    bool HasFibreData() const { return info_[rqdx::deviceinfo::kFibre] != 0; }
    std::uint16_t GetFrameSize() const;
    std::uint32_t GetWorldWideNameHigh() const;
    std::uint32_t GetWorldWideNameLow() const;
    const std::uint8_t* GetEnclosureBlock() const { return block_.data(); }
    void SetEnclosureBlock(const std::uint8_t* block53);
    // The automatic hot plug of the device's slot, as its slot block reads
    // (the presets "manual" and no state when the device is in no slot).
    std::uint8_t GetHotPlugMode() const { return block_[rqdx::slotblock::kHotPlugMode]; }
    std::uint8_t GetManualOverride() const { return block_[rqdx::slotblock::kManualOverride]; }
    std::uint8_t GetSlotState() const { return block_[rqdx::slotblock::kSlotState]; }
    std::uint32_t GetEnclosureLink() const { return enclosureLink_; }
    void SetEnclosureLink(std::uint32_t link) { enclosureLink_ = link; }
    int GetEnclosureIndex() const { return enclosureIndex_; }
    void SetEnclosureIndex(int index) { enclosureIndex_ = index; }
    int GetLogDriveLink() const { return logDriveLink_; }
    void SetLogDriveLink(int index) { logDriveLink_ = index; }
    std::int32_t GetProgress() const { return progress_; }
    void SetProgress(std::int32_t progress) { progress_ = progress; }
    // Brings a progress value taken over from an earlier object up to date with the information read.
    void UpdateProgress() { TakeProgress(); }
    bool IsPrivateOwned() const { return owner_[kOwnerPrivate] != 0; }
    std::uint8_t GetOwnerFlag() const { return owner_[kOwnerFlag]; }
    bool IsMountedElsewhere() const { return owner_[kOwnerElsewhere] != 0; }
    std::uint32_t GetOwnerController() const;
    std::uint32_t GetOwnerSelf() const;

private:
    friend void CopyPhysDriveFields(CPhysDrive& to, const CPhysDrive& from);

    void MakePseudo();
    void MakeLabel();
    void TakeProgress();
    bool ReadSlotBlock();
    void ProbeEnclosure();
    bool SendParameters(const PhysDriveParams& params);
    // A device command without data, then a refresh whose own outcome does not count.
    bool SendAndRefresh(krxStatus (*command)(std::uint8_t* request8));
    // The device request head {handle, 0, channel, target} at the start of record.
    void PutDeviceRequest(std::uint8_t* record) const;
    bool SurfaceRunning() const;
    // Refreshes until done() holds, within kSurfaceWaitTries reads and kSurfaceWaitMillis.
    template <class Done>
    bool RefreshUntil(Done done);
    std::uint32_t GetErrorCount(std::uint16_t selector, std::uint32_t& stored, int cached);
    std::uint8_t ChannelType() const;

    std::uint32_t channel_ = 0;
    std::uint32_t targetId_ = 0xFFFFFFFFu;
    std::int32_t lun_ = -1;
    std::uint32_t target_ = 0;
    std::array<std::uint8_t, kInfoSize> info_{};
    std::array<std::array<std::uint32_t, kSampleWords>, kSamples> samples_{};
    std::array<std::uint8_t, kOwnerSize> owner_{};
    std::array<std::uint8_t, kBlockSize> block_{};
    std::uint32_t enclosureLink_ = 0;
    std::int32_t refreshInterval_ = 0;
    char label_[kLabelSize] = {};
    std::uint8_t* infoPages_ = nullptr;
    std::uint32_t errorCount8_ = 0;
    std::uint32_t errorCount16_ = 0;
    CController* controller_ = nullptr;
    std::uint32_t handle_ = 0;
    std::int32_t logDriveLink_ = -1;
    std::int32_t enclosureIndex_ = -1;
    std::int32_t progress_ = kProgressNever;
    std::int32_t reserved_ = -1;
};

// The label of a device: with the channel "%c" ('A' + channel) for a negative target, else "%c:%d";
// without it "%d". out holds CPhysDrive::kLabelSize bytes; a label that would not fit is cut there.
void FormatDeviceLabel(char* out, std::uint32_t channel, int target, bool withChannel);
