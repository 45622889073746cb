// CController: the object of one controller, addressed by its number.
// Construction reads the controller (Refresh); the scan keeps the objects
// that could be read, and with keepUnsupported also those whose firmware
// level this program does not support.
//
// The object keeps, in fixed fields, everything the console and the report
// show about the controller itself: the summary of identity and version
// texts, the raw records read from it, its configuration blocks, its
// channel table, the advanced cache parameter set, the statistics samples
// and its edition record. Every text field is terminated within its size,
// whatever the controller sent.
#pragma once

#include <vemorlib/array_drive.h>
#include <vemorlib/edition.h>
#include <vemorlib/enclosure.h>
#include <vemorlib/host_drive.h>
#include <vemorlib/hostinfo.h>
#include <vemorlib/log_drive.h>
#include <vemorlib/mirror_drive.h>
#include <vemorlib/phys_drive.h>
#include <vemorlib/template.h>
#include <vemorlib/threadlist.h>
#include <vemorlib/vemor_base.h>

#include <rqdx/records/channel_info.h>
#include <rqdx/records/controller_record.h>
#include <rqdx/records/fibre_channel.h>

#include <array>
#include <cstddef>
#include <cstdint>

class CReportText;
class IFirmwareProgress;
class CFirmwareUpdate;
struct FirmwareFileRecord;

// The information area: the controller information (0x28), the first 12
// bytes of the cache information (0x04) and the controller record (0x5F).
namespace ControllerInfoArea {
inline constexpr std::size_t kControllerInfo = 0;
inline constexpr std::size_t kControllerInfoSize = 84;
inline constexpr std::size_t kCacheInfo = 84;
inline constexpr std::size_t kCacheInfoSize = 12;
inline constexpr std::size_t kControllerRecord = 96;
inline constexpr std::size_t kControllerRecordSize = 244;
inline constexpr std::size_t kSize = 340;
static_assert(kControllerRecord + kControllerRecordSize == kSize);
}  // namespace ControllerInfoArea

// The controller record of opcode 0x5F, as the controller lays it out.
namespace ControllerRecordLayout = rqdx::controllerrecord;

// The configuration area: configuration block 1 (0x29) and the two
// flash-area records (0x4E, selectors 1 and 2).
namespace ControllerConfigArea {
inline constexpr std::size_t kBlock = 0;
inline constexpr std::size_t kBlockSize = 380;
inline constexpr std::size_t kFlashArea1 = 380;
inline constexpr std::size_t kFlashArea2 = 396;
inline constexpr std::size_t kFlashAreaSize = 16;
inline constexpr std::size_t kSize = 412;
static_assert(kFlashArea2 + kFlashAreaSize == kSize);
}  // namespace ControllerConfigArea

// What the object holds of the controller itself; cleared by every refresh.
struct ControllerSummary {
    static constexpr std::size_t kTextSize = 16;
    static constexpr std::size_t kDriverTextSize = 18;
    // The type name keeps all 16 characters of its field and a terminator.
    static constexpr std::size_t kTypeNameSize = 17;

    std::uint8_t busCode = 0;        // byte 2 of the bus information
    std::uint16_t busWordA = 0;      // bus code 0xFE: high byte the device family, bits 4-6 the board sub-type
    std::uint16_t busWordB = 0;
    std::uint16_t busWordC = 0;
    std::uint8_t typeCode = 0;       // byte 3 of the summary (0x15); bits 4-5 mark RAID firmware
    std::uint32_t summaryByte2 = 0;  // non-zero: RAID 1 possible
    std::uint32_t summaryByte1 = 0;  // non-zero: RAID 0 possible
    std::uint32_t summaryByte0 = 0;  // non-zero: chains possible
    std::int32_t channelCount = 0;   // at most CController::kChannels
    std::int32_t idsPerChannel = 0;  // 16 for a supported firmware level
    std::uint16_t firmwareLevel = 0; // major * 256 + minor
    std::uint16_t driverVersion = 0; // major in the high byte, minor in the low byte
    std::uint32_t driverVersionNumber = 0;
    std::uint16_t busWordD = 0;
    std::uint16_t pciLocation = 0;   // bus number in the high byte, device number in bits 3-7
    char busLocation[kTextSize] = {};       // "[PCI %d/%d]" or empty
    char typeName[kTypeNameSize] = {};
    char firmwareText[kTextSize] = {};      // "2.32.05-R04A"
    char driverText[kDriverTextSize] = {};  // "3.05"
};

// The fault-bus area: a reserved word and the two words of the fault-bus
// summary (0x20023), both non-zero when a fault bus is present; the first
// is the number of non-intelligent enclosures.
struct ControllerFaultBus {
    std::uint32_t reserved = 0;
    std::uint32_t enclosures = 0;
    std::uint32_t channels = 0;
};

// One channel of the channel table.
struct ControllerChannel {
    static constexpr std::size_t kNameSize = 16;

    std::uint32_t flag = 0;  // set by the rescan
    std::array<std::uint8_t, rqdx::channelinfo::kSize> info{};
    std::uint32_t address = 0;  // from the channel description
    std::uint8_t type = 0;      // 2 SCSI, 3 Fibre Channel, 4 SATA
    std::uint8_t number = 0;    // the controller's own number of the channel
    std::uint16_t word = 0;
    char name[kNameSize] = {};  // "SCSI-A", "FCAL-B" or "SATA"
    // Fibre Channel channels only; kUnread in the first word when not read.
    std::array<std::uint8_t, rqdx::fibrechannel::capabilities::kSize> fibre{};
    std::array<std::uint8_t, rqdx::fibrechannel::state::kSize> fibreState{};

    // The bus type code: 4 to 12 the SCSI speed classes, 65 a single-port SATA channel.
    std::uint8_t GetBusKind() const { return info[rqdx::channelinfo::kBusKind]; }
};

// The hot-plug area, filled while hot plug is prepared.
struct ControllerHotPlug {
    static constexpr std::size_t kHostDrives = 255;
    static constexpr std::size_t kChannels = 7;
    static constexpr std::size_t kFibreAnswerSize = 16;

    std::uint16_t hostDriveCount = 0;
    std::uint16_t hostDrives[kHostDrives] = {};
    std::uint16_t channelCount = 0;
    std::uint16_t channels[kChannels] = {};
    std::uint32_t channelFlags[6] = {};
    std::uint8_t fibreAnswers[6][kFibreAnswerSize] = {};
    std::uint32_t prepared = 0;
};

class CController : public CVemorBase, public CThreadList {
public:
    static constexpr int kThreadRecords = 2;
    static constexpr int kChannels = 6;
    static constexpr int kIdsPerChannel = 16;
    static constexpr int kStatRecords = 3;
    static constexpr std::size_t kStatRecordSize = 196;
    static constexpr std::size_t kAdvCacheSize = 72;
    static constexpr std::size_t kModeRecordSize = 10;
    static constexpr int kLedDefaults = 7;
    // Firmware levels (major * 256 + minor) this program supports.
    static constexpr std::uint16_t kLevelRanges[2][2] = {{274, 298}, {530, 554}};
    // Battery pages exist from this firmware version (low 24 bits) on.
    static constexpr std::uint32_t kBbuFirmware = rqdx::controllerrecord::kBbuFirmware;
    // Bit 3 of the status flags: the driver's kind-4 answer was non-zero.
    static constexpr std::uint32_t kFlagDriver4 = 0x08;
    // Set by the console after a change that takes effect after the controller's reboot.
    static constexpr std::uint32_t kFlagChanged = 0x10;

    // Bus classifications (GetBusType).
    static constexpr int kBusWhat = 0;     // 32 a PCI controller, 255 unknown
    static constexpr int kBusClass = 1;    // 34 to 37, 255 unknown
    static constexpr int kBusSubType = 2;  // the board sub-type
    static constexpr int kBusPci = 32;
    static constexpr int kBusFibre = 37;
    static constexpr int kBusUnknown = 255;

    // An unread controller: number -1.
    CController();
    // Reads the controller; when that fails for another reason than an
    // unsupported firmware level the number becomes -1.
    CController(int number, int access, const HostInfoBlock& host);

    // Copies and moves take the object lists along and make their objects
    // belong to the new controller object.
    CController(const CController& other);
    CController& operator=(const CController& other);
    CController(CController&& other) noexcept;
    CController& operator=(CController&& other) noexcept;
    ~CController() override;

    // Reads the controller's own fields again; its object lists stay.
    bool Refresh();

    // 0 the kind of bus (32 PCI), 1 the bus class, 2 the board sub-type;
    // 255 for what the controller's bus code does not tell, or another what.
    int GetBusType(int what) const;
    bool SetAudibleAlarm(bool on);
    bool GetAudibleAlarm(int* on);
    // Whether the controller runs in a cluster (asked from minor version 30 on).
    bool IsClusterCapable();

    int GetNumber() const { return number_; }
    int GetAccess() const { return access_; }
    const ControllerSummary& GetSummary() const { return summary_; }
    const std::uint8_t* GetInfoArea() const { return info_.data(); }
    const ControllerFaultBus& GetFaultBusArea() const { return faultBus_; }
    const std::uint8_t* GetConfigBlock() const { return config_.data() + ControllerConfigArea::kBlock; }
    const std::uint8_t* GetConfigBlock2() const { return config2_.data(); }
    // The flash-area record of selector 1 or 2 (rqdx/records/flash_area.h).
    const std::uint8_t* GetFlashArea(int selector) const;
    // 0 <= i < kChannels.
    const ControllerChannel& GetChannel(int i) const { return channels_[static_cast<std::size_t>(i)]; }
    std::uint32_t GetLogWord() const { return logWord_; }
    const HostInfoBlock& GetHostInfo() const { return host_; }
    const std::uint8_t* GetAdvCacheSet() const { return advCache_.data(); }
    const std::uint8_t* GetModeRecord() const { return mode_.data(); }
    std::uint32_t GetFlags() const { return flags_; }
    void SetFlags(std::uint32_t bits) { flags_ |= bits; }
    // 0 newest, 1 previous, 2 baseline.
    std::uint8_t* GetStatRecord(int i) { return stats_[static_cast<std::size_t>(i)].data(); }
    void KeepStatistics() { stats_[2] = stats_[0]; }
    const ControllerHotPlug& GetHotPlugArea() const { return hotPlug_; }
    const std::uint16_t* GetLedDefaults() const { return ledDefaults_; }
    // Bits 0, 2 and 3 of the controller record's feature bits are all set.
    bool HasFeatureBits() const;
    bool IsFirmwareSupported() const;
    const EditionRecord& GetEdition() const { return edition_; }
    int GetRefreshInterval() const { return refreshInterval_; }
    int GetStatInterval() const { return statInterval_; }
    IFirmwareProgress* GetFirmwareProgress() const { return progress_; }

    // The object lists, rebuilt as a whole by the rescan: one builder per
    // free drive number, the drives, the physical devices and the
    // enclosures. Objects refer to each other by index into these lists.
    KRXArray<CLogDriveBuilder>& GetLogDriveBuilders() { return builders_; }
    const KRXArray<CLogDriveBuilder>& GetLogDriveBuilders() const { return builders_; }
    KRXArray<CLogDrive>& GetLogDrives() { return logDrives_; }
    const KRXArray<CLogDrive>& GetLogDrives() const { return logDrives_; }
    KRXArray<CMirrorDrive>& GetMirrorDrives() { return mirrorDrives_; }
    const KRXArray<CMirrorDrive>& GetMirrorDrives() const { return mirrorDrives_; }
    KRXArray<CArrayDrive>& GetArrayDrives() { return arrayDrives_; }
    const KRXArray<CArrayDrive>& GetArrayDrives() const { return arrayDrives_; }
    KRXArray<CHostDrive>& GetHostDrives() { return hostDrives_; }
    const KRXArray<CHostDrive>& GetHostDrives() const { return hostDrives_; }
    KRXArray<CPhysDrive>& GetPhysDrives() { return physDrives_; }
    const KRXArray<CPhysDrive>& GetPhysDrives() const { return physDrives_; }
    KRXArray<CEnclosure>& GetEnclosures() { return enclosures_; }
    const KRXArray<CEnclosure>& GetEnclosures() const { return enclosures_; }
    // Empties the seven lists, enclosures first.
    void ClearObjectLists();
    // Makes every listed object belong to this controller object.
    void AdoptObjects();

    std::uint16_t GetFirmwareLevel() const { return summary_.firmwareLevel; }
    // The minor version, which the firmware thresholds compare.
    std::uint8_t GetFirmwareMinor() const { return static_cast<std::uint8_t>(summary_.firmwareLevel); }
    std::uint16_t GetDriverVersion() const { return summary_.driverVersion; }
    // The firmware version word of the controller information.
    std::uint32_t GetFirmwareVersion() const;
    // A battery backup unit is present (and the firmware knows battery pages).
    bool HasBbu() const;

    // ---- Maintenance (configuration) mode, the enclosure lock and exclusive access
    // drive: the drive a change concerns, -1 for all drives. Below firmware
    // minor version 23 the whole controller is locked and the drive is not told.
    bool StartMaintMode(int drive);
    bool StopMaintMode(int drive);
    bool LockConfiguration();
    bool UnlockConfiguration();
    bool LockDriveConfiguration(int drive);
    bool UnlockDriveConfiguration(int drive);
    bool RenewConfigLock();
    bool SyncHostDrives();
    bool IsConfigLocked() const { return configLock_ != 0; }
    // The enclosure lock nests: only the outermost lock and release reach the controller.
    bool LockEnclosureConfig();
    bool UnlockEnclosureConfig();
    std::uint32_t GetEnclosureLockNesting() const { return enclosureNesting_; }
    bool BeginExclusiveAccess();
    bool EndExclusiveAccess();

    // ---- Hot plug
    // logIndex: index into GetLogDrives() of the drive the new disk is for,
    // -1 for none. target of the check: in the expected target, out the one
    // found; -1 on Fibre Channel when the disk may arrive at any ID (the add
    // sends it as 0xFF).
    using SleepFunction = void (*)(unsigned milliseconds);
    // The pause between the Fibre Channel preparation's tries; null restores the real one.
    static void SetHotPlugSleep(SleepFunction sleep);
    static constexpr int kFibreTries = 20;
    static constexpr unsigned kFibrePauseMs = 500;
    bool BeginHotPlug(int channel, int logIndex, bool exclude, bool prepare);
    bool EndHotPlug();
    bool PrepareHotPlug(int channel, int logIndex, bool exclude);
    bool SetHotPlugState(bool on);
    // targets: rqdx::settings::hotplug target record, channel and count set by the caller.
    bool HotPlugCreateTargetList(std::uint8_t* targets);
    bool HotPlugAddDisk(int channel, int target, int logIndex, bool exclude, bool prepare);
    bool HotPlugCheckDisk(int channel, int* target, std::uint32_t minimum, int format);
    bool HotPlugFinish(int channel, int target, int* number, bool freeDisk, bool rescan, int format);
    bool HotPlugReplace(int channel, int target, int logIndex, bool rescan);
    bool HotPlugReplaceDisk(int channel, int target, int* number, bool freeDisk, bool rescan, int format);
    bool HotPlugCheckAndReplace(int channel, int* target, int logIndex, bool rescan);
    bool ScanFibreTarget(int channel, int target);
    bool IsHotPlugPrepared() const { return hotPlug_.prepared != 0; }

    // ---- Settings in configuration block 1, the configuration store and the flash handle
    // record: the 156-byte settings record (rqdx/records/controller_settings.h).
    bool GetConfigRecord(std::uint8_t* record) const;
    bool SetConfigRecord(const std::uint8_t* record);
    bool WriteConfigBlock(const std::uint8_t* record);
    bool StoreConfiguration();
    bool ConfirmConfiguration();
    // flags: one per channel, kChannels of them.
    bool SetClusterChannels(const std::uint32_t* flags);
    bool FlashOpen(std::uint32_t* handle);
    // status44: receives the flash status after a refused commit; may be null.
    bool FlashWrite(std::uint32_t handle, std::uint8_t* status44);
    bool FlashClose(std::uint32_t handle);

    // ---- Extended data, event mask, raw requests and the drives under a host drive
    // The extended summary, each channel's record and entry records, the
    // item list and each listed item's record; the first failure ends it.
    bool ReadAllChannelData();
    // record: 12 bytes (rqdx/records/extended_data.h, eventmask); the mask comes back in it.
    bool ReadEventMask(std::uint8_t* record);
    bool WriteEventMask(std::uint32_t value);
    // request: u32 service at kRawService, u32 class at kRawClass, then the
    // block or pass-through record (krxlib/krxblockrequests.h), whose
    // controller word is set to this controller. Service 9 with class 1
    // reads, with class 2 writes blocks; service 3 is the pass-through;
    // anything else is vemorErrNotSupported. error, when not null, receives
    // the status word too.
    static constexpr std::size_t kRawService = 0;
    static constexpr std::size_t kRawClass = 4;
    static constexpr std::size_t kRawRecord = 8;
    bool RawRequest(std::uint32_t* error, std::uint8_t* request);
    // Synchronises every logical drive under the host drive: the members of
    // its array drive, the components of its mirror drive, or its logical drive.
    bool SyncDrivesBelow(const CHostDrive& host);
    // The index of the channel's I/O-processor pseudo device, or -1.
    int FindIoProcessor(int channel) const;

    // ---- Cache mode, Non-Build mode and the advanced cache parameter sets
    bool SetCacheMode(int cache, int delayedWrite);
    bool SetNonBuildMode(bool on);
    // record: the 72-byte parameter set (rqdx/records/cache_tuning.h).
    bool ReadCacheConfig(int set, std::uint8_t* record);
    bool WriteCacheConfig(int set, std::uint8_t* record);
    bool ActivateCacheConfig(int set);
    bool LoadDefaultCacheConfig(int set);

    // ---- Fault bus, enclosure configuration and the automatic hot-plug table
    // record: rqdx::settings::faultbus config record.
    bool SetFaultBusConfig(const std::uint8_t* record);
    // record: its first byte selects; rqdx::settings::faultbus states record.
    bool GetFaultBusStates(std::uint8_t* record);
    // mode 0 ends the test; 1, 2 and others light the codes 4095, 273 and 1365.
    bool FaultBusLedTest(int mode);
    bool RemoveEnclosureConfig(std::uint8_t selector);
    bool ReadAutoHotPlugTable(std::uint8_t* table, std::size_t capacity);

    // ---- Drives as a whole, the log buffer and the hot-fix pool
    bool ResetLogDrives(bool rescan);
    bool ClearLogBuffer();
    bool ClearHotFixPool(bool remove);

    // ---- Channel and device rescans
    bool SetChannelScanMode(int hostDrive, bool mode2);
    bool RescanChannel(int channel, bool rescan);
    bool RescanDevice(int channel, int id, bool rescan);
    bool GetDeviceValue(std::uint32_t address, std::uint32_t* value);

    // ---- Look-ups over the object lists: an index, or -1
    int FindLogDrive(int number) const;
    // A stored number with bit 15 set counts as that number less 32513.
    int FindLogDriveAdjusted(int number) const;
    int FindMirrorDrive(int number) const;
    int FindArrayDrive(int number) const;
    int FindHostDrive(int number) const;
    int FindPhysDrive(int channel, int id, int lun) const;
    // wanted -1: the first number of the highest run of free numbers; else the
    // first free number at or above wanted, or the last one. 0xFFFF: none free.
    int FindFreeDriveNumber(int wanted) const;

    // ---- Feature tests
    bool IsSataChannel(int channel) const;
    bool IsFibreChannel(int channel) const;
    bool IsBbuSupported() const;

    // firmware update: programs a prepared record, with progress set on this
    // object for the duration of the call; the update's error word is kept.
    bool UpdateFirmware(CFirmwareUpdate& update, FirmwareFileRecord* record, IFirmwareProgress* progress);

    // ---- statistics and events
    // A controller sample (GetStatRecord): the controller's time stamp, the
    // elapsed time since the baseline (time-stamp units / 1000, the
    // console's milliseconds), the 45 counter words of the controller's
    // answer, and two words that the combined form fills with the host
    // drives' read and write requests (0 in the separate form).
    static constexpr std::size_t kSampleStamp = 0;
    static constexpr std::size_t kSampleElapsed = 4;
    static constexpr std::size_t kSampleCounters = 8;
    static constexpr std::size_t kSampleHostReads = 188;
    static constexpr std::size_t kSampleHostWrites = 192;
    static_assert(kSampleHostWrites + 4 == kStatRecordSize);
    // An event row: the unit in which the console keeps events.
    static constexpr std::size_t kEventRowCode = 0;    // u32 in: request code; out: severity
    static constexpr std::size_t kEventRowHandle = 4;  // u32 chain handle, -1 to start and after the last
    static constexpr std::size_t kEventRowRecord = 8;  // the 294-byte event record
    static constexpr std::size_t kEventRowSize = 302;
    // Room for the longest event text: the record's 256 characters and the formatted parts.
    static constexpr std::size_t kEventTextSize = 400;

    // One statistics pass: the controller's, the devices', the logical and
    // the host drives' counters; init starts a series (the baseline).
    bool RefreshStatistics(int init);
    // Stores a controller sample (kStatRecordSize bytes) as the newest.
    void UpdateStatisticsSample(const std::uint8_t* sample, int init);
    // The time between two of the controller's time stamps, in its units,
    // across a wrap of the stamp.
    std::uint32_t StatisticsStampDifference(std::uint32_t older, std::uint32_t newer) const;
    // The driver's queue figures for this controller into the 22-byte record
    // (krxGetDriverStatistics); the local transport refuses them.
    bool GetDriverStatistics(std::uint8_t* record22);
    // row: kEventRowSize bytes. 1 when it holds an event (its severity in
    // the first word), 0 at the end of the log or on failure (the error word tells).
    int GetEvent(std::uint32_t code, std::uint8_t* row);
    // The row's event text, cut to size - 1 characters and terminated; 1
    // when the formatter knows the event, else 0 with an empty text.
    int FormatEvent(const std::uint8_t* row, char* text, std::size_t size);
    bool ClearEvents();
    // 0 stops the procedure, a first non-zero value starts it; negative counts as 0.
    void SetRefreshInterval(int seconds);
    void SetStatInterval(int seconds);
    void RefreshThread(ThreadRec& record);
    void StatThread(ThreadRec& record);
    void ThreadProc1(ThreadRec& record) override { RefreshThread(record); }
    void ThreadProc2(ThreadRec& record) override { StatThread(record); }

    // ---- rescan: the seven object lists rebuilt from the controller and linked by index
    // A failed rescan leaves every list empty (an unsupported firmware level leaves them as they were).
    bool Rescan();
    // The physical devices (and the I/O-processor pseudo devices), then the enclosures.
    bool RefreshPhysDrives();
    bool RefreshEnclosures();
    // Logical, mirror, array and host drives and the free numbers.
    bool RefreshDrives();
    bool LinkLogDriveDevices(int logIndex, int controller, int drive);
    bool LinkMirrorComponents(int mirrorIndex, const int* logIndexes, int count);
    bool LinkArrayComponents(int arrayIndex);
    bool LinkHostDrive(int hostIndex);
    void SortHostDrives();
    // The geometry of a host drive whose list gives none: 64 x 32, 127 x 63 or 255 x 63.
    static void CapacityToGeometry(std::uint64_t sectors, HostDriveGeometry* geometry);
    // Bounds on what the controller reports: targets read per channel, enclosure ids counted up per kind,
    // fault-bus enclosures and tables, and the length of one chain of drives.
    static constexpr int kMaxScanTargets = 256;
    static constexpr int kMaxEnclosureIds = 64;
    static constexpr int kMaxFaultBusEnclosures = 255;
    static constexpr int kMaxChainLength = 256;

    // ---- Save Information report
    // The controller's whole configuration as a plain-text report, to the
    // file (created with overwrite) or, with a callback, line by line to it.
    // Read the controller fully before. False when the file cannot be
    // created (vemorErrFileOpen) or what was written could not all reach it
    // (vemorErrFileIo); a failed message-log read leaves its status in the
    // error word but the report is complete and true is returned.
    bool SaveInformation(const char* fileName, const char* title, int (*callback)(char* line));
    void ReportAdvancedCache(CReportText& report);
    void ReportIoProcessor(CReportText& report);
    void ReportDevices(CReportText& report);
    void ReportHotFixPool(CReportText& report);
    void ReportPartitionTable(CReportText& report, const CHostDrive& drive);
    void ReportHostDrive(CReportText& report, const CHostDrive& drive, bool withHeading);
    void ReportArrayDrive(CReportText& report, CArrayDrive& drive, bool withHeading);
    void ReportMirrorDrive(CReportText& report, const CMirrorDrive& drive, bool withHeading);
    void ReportLogDrive(CReportText& report, const CLogDrive& drive, bool withHeading);
    // The member-disk list of the array's component at position, read from the controller.
    void ReportLogDriveComponents(CReportText& report, CArrayDrive& drive, int position);
    // The report's other parts, in the order SaveInformation writes them.
    void ReportHost(CReportText& report, const char* title);
    void ReportControllerInfo(CReportText& report);
    void ReportBattery(CReportText& report);
    void ReportLogDrives(CReportText& report);
    void ReportHostDrives(CReportText& report);
    // False when a block of the message log could not be read (its status is kept).
    bool ReportServiceMessages(CReportText& report);

private:
    struct DriveRescan;
    bool ScanChannelDevices(int channel, std::uint16_t targets, std::uint8_t ownId, KRXArray<CPhysDrive>& old);
    void CountEnclosures(std::uint16_t kind);
    void AddFaultBusEnclosures();
    void LinkEnclosureDevices();
    void RewriteFaultBusSlots();
    void MatchSlotBlocks();
    bool WalkDriveChain(DriveRescan& scan, std::uint16_t first);
    bool AddArrayDrive(DriveRescan& scan, std::uint16_t number);
    bool AddHostDrivesOf(DriveRescan& scan, const CLogDrive& drive, std::uint32_t kind);
    bool AddHostDriveEntries(DriveRescan& scan, const std::uint8_t* list, std::uint16_t drive, std::uint32_t kind,
                             const HostDriveCluster& cluster, bool onlyNew);
    bool AddControllerHostDrives(DriveRescan& scan);
    bool AddMissingMembers(DriveRescan& scan);
    void FindHeldMirrorNumbers(DriveRescan& scan);
    bool AddFreeNumbers(const DriveRescan& scan);

    bool SeparateStatistics(std::uint16_t controller, const std::uint8_t* answer, int init);
    bool ChannelStatistics(std::uint16_t controller, int channel, int init);
    bool DriveStatistics(std::uint16_t controller, bool hostDrives, int init);
    bool CombinedStatistics(std::uint16_t controller, int init);
    void StoreControllerSample(const std::uint8_t* answer, std::uint32_t hostReads, std::uint32_t hostWrites, int init);
    void SetInterval(std::int32_t& interval, std::int32_t& id, std::uint32_t procedure, int seconds);
    void RunPeriodically(ThreadRec& record, const std::int32_t& interval, bool statistics);

    void CopyFields(const CController& other);
    bool CopyObjectLists(const CController& other);
    void Clear();
    bool ReadIdentity(std::uint16_t controller);
    bool ReadChannelCount(std::uint16_t controller, const std::uint8_t* info);
    void FormatTexts();
    bool ReadControllerRecord(std::uint16_t controller);
    bool ReadConfiguration(std::uint16_t controller);
    void ReadLogWord(std::uint16_t controller);
    bool ReadChannels(std::uint16_t controller);
    bool ReadChannelList(std::uint16_t controller);
    void NameChannels(std::uint16_t controller);
    bool ReadAdvCache(std::uint16_t controller);
    void ReadFaultBus(std::uint16_t controller);
    void ReadModeRecord(std::uint16_t controller);
    void ReadEdition(std::uint16_t controller);
    std::uint16_t Address() const { return static_cast<std::uint16_t>(number_); }

    // ---- Settings, hot plug and rescans: shared steps
    bool WriteSettingsBlock(std::uint8_t* block);
    bool RescanWhenAsked(bool rescan);
    void EndHotPlugKeeping(std::uint32_t error);
    bool UndoDriverHotPlug();
    void AddTopHostDrives(int logIndex);
    bool PrepareFibreChannels(int channel);
    bool FindFibreDisk(int channel, int* target, std::uint32_t minimum);
    int HotPlugFormat(int logIndex);
    krxStatus FreeNewDisk(std::uint16_t drive);
    bool IsChannelIndex(int channel) const { return channel >= 0 && channel < summary_.channelCount; }

    std::int32_t number_ = -1;
    std::int32_t access_ = 0;
    std::uint32_t flags_ = 0;
    std::uint32_t logWord_ = 0;
    std::uint32_t configLock_ = 0;
    std::uint32_t exclusiveNesting_ = 0;
    std::uint32_t enclosureNesting_ = 0;  // nesting of the enclosure configuration lock
    ControllerSummary summary_;
    std::array<std::uint8_t, ControllerInfoArea::kSize> info_{};
    ControllerFaultBus faultBus_;
    std::array<std::uint8_t, ControllerConfigArea::kSize> config_{};
    std::array<std::uint8_t, ControllerConfigArea::kBlockSize> config2_{};
    std::array<ControllerChannel, kChannels> channels_{};
    std::uint16_t ledDefaults_[kLedDefaults] = {4095, 4095, 65, 65, 1365, 1365, 0};
    HostInfoBlock host_;
    std::array<std::uint8_t, kAdvCacheSize> advCache_{};
    std::array<std::array<std::uint8_t, kStatRecordSize>, kStatRecords> stats_{};
    ControllerHotPlug hotPlug_;
    std::array<std::uint8_t, kModeRecordSize> mode_{};
    EditionRecord edition_;
    IFirmwareProgress* progress_ = nullptr;
    std::int32_t refreshInterval_ = 0;
    std::int32_t refreshId_ = 0;
    std::int32_t statInterval_ = 0;
    std::int32_t statId_ = 0;
    KRXArray<CLogDriveBuilder> builders_;
    KRXArray<CLogDrive> logDrives_;
    KRXArray<CMirrorDrive> mirrorDrives_;
    KRXArray<CArrayDrive> arrayDrives_;
    KRXArray<CHostDrive> hostDrives_;
    KRXArray<CPhysDrive> physDrives_;
    KRXArray<CEnclosure> enclosures_;
};

// Removes the blanks at the end of text, in place.
void TrimTrailingBlanks(char* text);
// Writes value in base (10 to 16; any other base counts as 10) with the
// digits "0123456789abcdef", most significant first, "0" for zero, into out,
// which has room for 21 characters; returns out.
char* ULongLongToString(std::uint64_t value, char* out, int base);
