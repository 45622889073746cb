// The emulated controller world: the driver, its controllers and everything
// they hold, as plain data. It reads like the hardware: a controller has
// channels, a channel has devices by target, drives are built from devices
// and from each other. Records are never kept here; the encoders under
// records/ turn this state into each record's bytes when a request asks.
//
// Every field has a default so that a state file written before a field
// existed still loads; new fields are added the same way.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rqdxemu {

// A byte blob kept as written (settings blocks, parameter sets). Stored as
// hexadecimal text in the state file.
struct Bytes {
    std::vector<std::uint8_t> bytes;
    bool operator==(const Bytes&) const = default;
};

inline constexpr std::uint16_t kNoDrive = 0xFFFF;  // "owned by no logical drive"

// ---- time --------------------------------------------------------------

enum class ClockMode { real, manual };

// The world's clock. A manual clock stands still until it is set or
// advanced, so tests and the control program step long operations.
struct Clock {
    ClockMode mode = ClockMode::real;
    std::int64_t manualNow = 0;  // seconds since the epoch, manual mode only
};

// ---- physical devices --------------------------------------------------

// A disk that is not ready is there but does not answer yet (spun down,
// still starting); a failed one has stopped working.
enum class DeviceState { ready, failed, notReady };

struct IoCounters {
    std::uint64_t readCommands = 0;
    std::uint64_t writeCommands = 0;
    std::uint64_t sectorsRead = 0;
    std::uint64_t sectorsWritten = 0;
};

struct ErrorCounters {
    std::uint32_t mediaErrors = 0;
    std::uint32_t otherErrors = 0;
    std::uint32_t retries = 0;
};

inline constexpr std::uint8_t kDeviceTypeDisk = 0;
inline constexpr std::uint8_t kDeviceTypeProcessor = 3;  // an enclosure's own target
inline constexpr std::uint8_t kDeviceTypeIoProcessor = 131;

// Transfer settings the operator gave the device; until then the device
// runs with what its channel negotiates.
struct TransferSettings {
    bool set = false;
    std::uint8_t flags = 0;  // bit 4 wide, bit 5 DT
    std::uint8_t synchronous = 0;
    std::uint8_t disconnect = 0;
    std::uint8_t taggedQueues = 0;
    std::uint8_t cacheBits = 0;
    std::uint32_t rate = 0;         // thousandths of MB/s
    std::uint32_t deviceFlags = 0;  // the device flags word
};

// The state of a disk's surface check; while it runs, a long operation on
// the device's address moves the percentage with the clock.
struct SurfaceCheck {
    bool running = false;
    std::uint8_t percent = 0;
    std::uint32_t result = 0;  // 0 clean; kSurfaceCheckStopped when the operator stopped it
    std::uint32_t second = 0;  // defects the check found
};
inline constexpr std::uint32_t kSurfaceCheckStopped = 0x400;

// The two ports of a Fibre Channel disk with a second path: port A on the
// loop the disk is listed on, port B on the loop portBOffset channels after
// the controller's first Fibre Channel channel.
struct FibrePorts {
    bool dualPorted = false;
    bool portA = true;
    bool portB = true;
    std::uint8_t portBOffset = 1;
};

// The device flags word: bit 0 reserved for the raw service, bit 1 write
// cache fixed, bits 2 and 3 both set: domain validation on.
inline constexpr std::uint32_t kDeviceRawService = 0x01;
inline constexpr std::uint32_t kDeviceWriteCacheFixed = 0x02;
inline constexpr std::uint32_t kDeviceDomainValidation = 0x0C;

inline constexpr std::int32_t kSmartUnknown = -1;

struct PhysicalDevice {
    std::uint8_t target = 0;
    std::uint8_t lun = 0;
    std::uint8_t type = kDeviceTypeDisk;
    std::string vendor;          // at most 8 characters
    std::string product;         // at most 16
    std::string revision;        // at most 4
    std::string serial;          // at most 20
    std::uint64_t capacity = 0;  // sectors
    std::uint32_t sectorSize = 512;
    DeviceState state = DeviceState::ready;
    std::uint16_t owner = kNoDrive;  // logical drive the disk belongs to
    bool oldFormat = false;          // written in the controller's older disk format
    bool locked = false;             // removal lock of removable media
    ErrorCounters errors;
    IoCounters io;
    bool initialized = true;     // carries the controller's disk format (deinitialising clears it)
    bool removable = false;
    bool writeProtected = false;  // the medium refuses writes
    TransferSettings transfer;
    SurfaceCheck surfaceCheck;
    std::uint32_t grownDefects = 0;    // error counter selector 8
    std::uint32_t primaryDefects = 0;  // error counter selector 16
    std::int64_t identifyUntil = 0;    // clock seconds until which the disk shows itself
    std::uint8_t deviceByte = 0;       // the byte of the last opcode 0x20000012
    std::uint32_t lastStatus = 0;      // status of the disk's last failed command, 0 none
    bool fragment = false;             // holds a fragment of a drive no longer configured
    bool supportsSettings = true;      // read cache, write cache and tagged queues can be set
    std::int32_t smartStatus = 0;      // the disk's S.M.A.R.T. state: kSmartUnknown, 0 good, else exceptions
    FibrePorts ports;
};

// ---- channels ----------------------------------------------------------

inline constexpr std::uint8_t kChannelScsi = 2;
inline constexpr std::uint8_t kChannelFibre = 3;
inline constexpr std::uint8_t kChannelSata = 4;
inline constexpr std::uint8_t kBusTypeSataSinglePort = 65;

struct Channel {
    std::uint8_t number = 0;              // the controller's own number of the channel
    std::uint8_t type = kChannelScsi;     // 3 Fibre Channel, 4 SATA, any other parallel SCSI
    std::uint8_t busType = 10;            // 4..12 SCSI speed classes, 65 single-port SATA
    std::uint32_t address = 0;            // low 16 bits 0, high half never 0x0002, distinct per channel
    std::uint16_t word = 0;               // the channel word of the channel description
    std::uint8_t ownId = 7;               // the controller's own target ID on the channel
    std::uint8_t targets = 16;            // number of targets the channel addresses
    std::uint8_t flag = 0;                // the flag byte of the channel's device count
    bool faultBus = false;                // a fault bus runs along the channel
    std::uint32_t swapCounter = 0;        // disks the fault bus saw swapped on the channel
    bool shelfFault = false;              // the SHELF monitoring reports a fault
    std::vector<PhysicalDevice> devices;  // sorted by target, then LUN
};

// ---- drives ------------------------------------------------------------
// Logical, array, mirror and host drives share one number range: an array
// drive carries the number of its first member and a host drive normally
// the number of the drive under it. A number is free when it is neither a
// logical drive nor a host drive.

struct DeviceRef {
    std::uint8_t channel = 0;  // index into the controller's channels
    std::uint8_t target = 0;
    std::uint8_t lun = 0;
    bool operator==(const DeviceRef&) const = default;
};

enum class LogicalKind { disk, raid0, chain };
enum class LogicalState { ready, fault, missing };

struct LogicalDrive {
    std::uint16_t number = 0;
    LogicalKind kind = LogicalKind::disk;
    LogicalState state = LogicalState::ready;
    std::vector<DeviceRef> members;
    std::uint64_t capacity = 0;  // sectors
    std::string name;            // at most 8 characters
    bool hotFix = false;         // in the controller's hot-fix pool
    bool removable = false;
    bool readOnly = false;
    IoCounters io;
    // A damaged chain: the successor the drive's information names in place of its mirror's next
    // component; -1 leaves the successor to the mirror.
    std::int32_t chainSuccessor = -1;
};

enum class ArrayState : std::uint8_t { idle = 0, build = 2, ready = 4, fail = 6, rebuild = 8, error = 128 };

struct ArrayDrive {
    std::uint16_t number = 0;    // the number of its first member
    std::uint8_t raidLevel = 5;  // 0, 4, 5 or 10
    ArrayState state = ArrayState::ready;
    std::vector<std::uint16_t> members;   // logical drives in component order
    std::vector<std::uint16_t> hotFixes;  // dedicated hot fix logical drives
    std::uint32_t identification = 0;     // repeated in every component entry
    std::uint32_t stripe = 128;           // sectors
    std::uint64_t capacity = 0;           // sectors
    std::string name;
    bool poolAccess = false;
    bool removable = false;
    bool readOnly = false;
    std::uint8_t parityVerifyState = 0;  // 0 never, 1/2 running, 3 in order, 4 aborted
    // Per member, in component order: bit 0 failed, bit 1 missing, bit 2 invalid (missing entries: 0).
    std::vector<std::uint8_t> componentStates;
    std::uint8_t flags = 0;           // bit 0 patched, bit 3 parity error, bit 4 expanding, bit 5 destructive build
    std::uint8_t expandTarget = 0;    // the level a running expansion or migration ends in
    // The free number an expansion with new components gives the host drive over the added space
    // when it ends (kNoDrive: none).
    std::uint16_t expandHostDrive = kNoDrive;
    std::uint32_t firstFailed = 0;    // position of the first failed component
    std::uint32_t sectorSize = 512;
    bool offline = false;
    bool parityDamaged = false;  // a parity verification ends with a parity error
    bool stateFrozen = false;    // hung firmware: starts and stops are accepted but no state moves
};

enum class MirrorState { ready, build, degraded, rebuild, error };

struct MirrorDrive {
    std::uint16_t number = 0;  // the number of its first component
    MirrorState state = MirrorState::ready;
    std::vector<std::uint16_t> components;  // logical drives
    std::uint64_t capacity = 0;
    std::string name;
    bool poolAccess = false;
};

struct HostDrive {
    std::uint16_t number = 0;
    std::uint16_t drive = 0;     // the logical, mirror or array drive under it
    std::uint64_t start = 0;     // first sector on that drive
    std::uint64_t capacity = 0;  // sectors
    std::string name;
    bool clusterOwned = false;
    bool privateLocal = false;    // cluster type 2: a private local drive of this node
    bool configuredElsewhere = false;  // another cluster node holds the drive's configuration access
    bool onlyThisNode = false;    // a cluster drive no other node uses at present
    std::uint8_t attributes = 0;  // bit 0 write-back cache off, bit 1 write protected, bit 2 no transaction tracking
    IoCounters io;
    // A private drive of another controller whose disks sit on this one, or
    // a cluster drive mounted on another controller: that controller's
    // serial number (0: this controller), the host-drive list's word 12;
    // and whether a private drive is mounted there now.
    std::uint32_t ownerSerial = 0;
    bool mountedElsewhere = false;
};

// ---- enclosures, battery, flash, settings ------------------------------

struct EnclosureSlot {
    std::uint8_t target = 0;  // the target the slot holds on the enclosure's channel
    bool used = false;        // a disk is assigned to the slot
    DeviceRef device;         // that disk, while used; kept when the disk is pulled
    bool placed = false;      // the enclosure placed the disk itself (its slot cannot be changed)
    bool manualOverride = false;  // the slot's automatic hot plug is overridden by hand
};

// A disk a non-intelligent enclosure's configuration places in a slot.
struct FaultBusEntry {
    std::uint32_t enclosure = 0;  // the enclosure id the entry names
    std::uint8_t channel = 0;     // the disk's channel index and target
    std::uint8_t target = 0;
    std::uint8_t slot = 0;
};

inline constexpr std::uint8_t kEnclosureSafte = 1;
inline constexpr std::uint8_t kEnclosureIntelligent = 2;  // the second intelligent class
inline constexpr std::uint8_t kEnclosureFaultBus = 3;     // non-intelligent, on the fault bus

struct Enclosure {
    std::uint8_t kind = kEnclosureSafte;
    std::uint8_t channel = 0;
    std::uint8_t target = 0;
    std::string vendor;
    std::string product;
    std::string revision;
    std::vector<EnclosureSlot> slots;
    std::uint8_t fans = 0;
    std::uint8_t powerSupplies = 0;
    std::uint8_t temperatureSensors = 0;
    std::int16_t temperature = 0;  // degrees Celsius
    bool alarm = false;
    // The status pages of an intelligent enclosure: what it has, and the
    // states of its parts (a part without a state of its own reads 0).
    bool hasAlarm = true;
    bool hasDoorLock = false;
    bool doorLocked = false;
    std::vector<std::uint8_t> supplyStates;
    std::vector<std::uint8_t> fanStates;
    std::vector<std::int16_t> sensorTemperatures;  // degrees Celsius; a sensor without one reads `temperature`
    std::vector<std::uint8_t> sensorStates;
    std::uint8_t temperatureState = 0;  // the whole enclosure's
    // Non-intelligent enclosures: the configuration the controller stores
    // (vendor and product above are its vendor and name).
    std::vector<FaultBusEntry> entries;
};

struct Battery {
    bool supported = false;
    bool present = false;
    std::string firmware;
    std::string manufacturer;
    std::uint16_t chargePercent = 0;
    std::uint16_t voltage = 0;         // millivolts
    std::int16_t temperature = 0;      // degrees Celsius
    std::uint32_t designCapacity = 0;  // milliamp-hours
    std::uint32_t cycles = 0;
    bool charging = false;
};

// A flash area of the controller (firmware image, configuration).
struct FlashArea {
    std::uint32_t id = 0;
    std::string name;
    std::uint32_t sizeKb = 0;
    std::uint32_t imageVersion = 0;  // firmware version word of the image held
    std::uint32_t bytesWritten = 0;  // of the image being written
};

// Bytes written into a flash bank at an address of the bank: bank 1 the
// firmware area, 2 the second area, 3 the separate BIOS area, 0 what the
// old flash protocol was sent and has not yet committed.
struct FlashExtent {
    std::uint8_t bank = 1;
    std::uint32_t address = 0;
    Bytes data;
};

struct Flash {
    std::uint32_t baseKb = 0;
    std::uint32_t extensionKb = 0;  // 0: not present
    // Where the flash-area records place the firmware area (in the base
    // flash) and the second area (in the extension flash, none without one).
    std::uint32_t firmwareBase = 0x00100000;
    std::uint32_t secondBase = 0x00400000;
    bool separateBios = false;  // the BIOS components have an area of their own
    std::vector<FlashArea> areas;
    bool open = false;
    std::uint32_t handle = 0;
    // What the flash holds beyond erased cells (0xFF). Until its first
    // erase the firmware area holds the image the board left the factory
    // with, made from the controller's own state.
    bool factoryImage = true;
    std::vector<FlashExtent> contents;
    std::uint32_t nextHandle = 1;
    std::uint32_t writes = 0;       // flash writes since the flash was opened
    std::uint32_t failWrite = 0;    // 0 none; else the write of this number since the open fails, once
    std::uint16_t lastStatus = 1;   // of the last flash write, for the status request
    std::uint32_t biosChecks = 0;   // final checks of the separate BIOS area
};

struct Firmware {
    std::uint16_t level = 0;          // major * 256 + minor
    std::uint16_t parameterHigh = 0;  // with the level forms the parameter version word
    std::uint32_t version = 0;        // byte 3 major, byte 2 minor, byte 0 sub-version
    std::uint32_t build = 0;
    // What an update may bring: the oldest version (low 24 bits) and the
    // image type; the controller's own file-name pattern; its family (255 none).
    std::uint32_t minimumUpdate = 0;
    std::uint8_t imageType = 0;
    std::string filePattern;  // at most 16 characters
    std::uint8_t family = 255;
};

// The controller's PCI bus identity, as the driver reports it.
struct BusIdentity {
    std::uint8_t code = 0xFE;  // bus code (0xFE: classified by its device family)
    std::uint8_t pciBus = 0;
    std::uint8_t pciDevice = 0;
    std::uint8_t pciFunction = 0;
    std::uint16_t deviceId = 0;
    std::uint8_t family = 0x61;     // device family (high byte of bus word A)
    std::uint8_t boardSubType = 0;  // bits 4-6 of bus word A
    std::uint16_t subsystemVendor = 0;
    std::uint16_t subsystemId = 0;
    std::uint8_t interruptLine = 0;
};

struct CacheSettings {
    std::uint16_t cacheOn = 1;       // the cache switch
    std::uint16_t delayedWrite = 1;  // the delayed-write switch
};

// Maintenance (configuration) locks the controller grants.
struct Locks {
    bool configuration = false;        // whole-controller lock of older firmware
    std::vector<std::int32_t> drives;  // timed drive locks; -1 stands for all drives
    std::uint32_t exclusiveLevel = 0;  // nesting of exclusive access
    bool enclosure = false;            // enclosure configuration lock
    // Strict mode: drive changes while no maintenance lock is held are
    // refused (driveChangeCovered), so that a missing bracket shows in tests.
    // The console's brackets name one drive and may change others, so any
    // held lock lets a change pass; names and pool-access switches need none.
    bool strict = false;
};

// A disk that has been plugged in but is not yet seen by the controller:
// it joins its channel on the controller's next rescan of that target.
struct PendingArrival {
    std::uint8_t channel = 0;
    PhysicalDevice device;
};

// Phases of the controller's hot-plug state: begun (0x20), armed with the
// expected channel and target (0x10000002/3), finished (0x24, 0x10000004);
// the end (0x21) always returns to idle.
inline constexpr std::uint8_t kHotPlugIdle = 0;
inline constexpr std::uint8_t kHotPlugBegun = 1;
inline constexpr std::uint8_t kHotPlugArmed = 2;
inline constexpr std::uint8_t kHotPlugFinished = 3;
// The target a Fibre Channel loop is armed with when the disk may log in at any ID.
inline constexpr std::uint8_t kHotPlugAnyTarget = 0xFF;

struct HotPlug {
    bool active = false;  // the controller's hot-plug state
    std::uint8_t channel = 0;  // index of the channel armed
    std::uint8_t target = 0;   // kHotPlugAnyTarget: any ID of a Fibre Channel loop
    std::vector<PendingArrival> arrivals;
    std::uint8_t phase = kHotPlugIdle;
    // Fibre Channel: how many more channel preparations answer "not ready".
    std::uint32_t fibreNotReady = 0;
    std::uint32_t fibreTries = 0;  // channel preparations asked, for tests
};

// What the driver was told about hot plug: the host drives to quiesce (list
// form) and the channels involved (single form), with counts so that tests
// see whether every "on" found its "off".
struct DriverHotPlug {
    std::vector<std::uint16_t> hostDrives;
    std::vector<std::uint16_t> channels;
    std::uint32_t listOn = 0;
    std::uint32_t listOff = 0;
    std::uint32_t entryOn = 0;
    std::uint32_t entryOff = 0;
};

struct ConfigModeAnnouncement {
    std::uint8_t mode = 0;
    std::uint8_t phase = 0;  // 1 begins, 0 ends
    std::uint16_t timeout = 0;
    std::uint16_t callerValue = 0;
    std::int64_t time = 0;
};

struct ActiveConfigMode {
    std::uint8_t mode = 0;
    std::uint16_t callerValue = 0;
    std::uint16_t timeout = 0;
    std::int64_t since = 0;
};

// Configuration-mode announcements the driver received.
struct ConfigModes {
    std::uint64_t announcements = 0;
    std::uint32_t unmatchedEnds = 0;
    std::vector<ActiveConfigMode> active;
    std::vector<ConfigModeAnnouncement> recent;  // newest last, bounded
};

struct DriverValue {
    std::uint8_t selector = 0;
    std::uint32_t value = 0;
};

// Boards and modules fitted to the controller.
struct Hardware {
    std::uint32_t boardCode = 0;
    bool forcedType = false;  // boards whose type code is forced to 0x33
    bool xorEngine = true;
    bool duplexingModule = false;
    bool threeChannelModule = false;
    bool cacheExpansion = false;
    bool faultBus = false;  // intelligent fault bus supported
    bool hardwareLevelValid = true;
    std::uint8_t hardwareLevel = 1;
    std::uint8_t eccParity = 2;  // ECC/parity support
};


// ---- what the controller tells of itself ---------------------------------

// The RAID levels the firmware builds. Firmware without levels 4 and 5 is
// not RAID firmware.
struct RaidLevels {
    bool chaining = true;
    bool raid0 = true;
    bool raid1 = true;
    bool raid4 = true;
    bool raid5 = true;
    bool raid10 = true;
};

// Memory, buses and processor of the board.
struct Board {
    std::uint8_t ramType = 5;   // 0 30-pin, 1 FPM, 2 FPM i., 3 EDO, 4 BEDO, 5 SDRAM
    std::uint8_t ramCheck = 2;  // 1 parity, 2 ECC
    std::uint8_t ramSpeed = 10; // ns, 0 unknown
    bool memoryBus64 = true;
    bool primaryPci64 = true;
    bool secondaryPci64 = false;
    std::uint8_t primaryPciSpeed = 1;  // 0 33 MHz, 1 66 MHz
    std::uint8_t secondaryPciSpeed = 0;
    bool acpi = true;
    std::uint32_t processorId = 0x00690002;
    std::uint32_t processorStepping = 0x00000001;
};

// Features and rules the firmware reports beyond its information record.
struct Capabilities {
    bool safte = false;              // SAF-TE enclosures supported
    bool cluster = false;            // the cluster features
    bool standalone = false;         // with the cluster features but in no cluster: the cluster information says so
    std::string vendor;              // the controller record's vendor text, at most 64 characters
    std::uint32_t reservedArea = 0;  // bytes kept at the start of every drive
    bool nonBuildMode = false;       // Non-Build mode offered
};

// The controller's own branding: the texts of its edition record and how
// much of the record it fills (a full record is 748 bytes). Its edition id
// is the PCI device id.
struct Branding {
    std::string vendor;   // at most 32 characters
    std::string title;    // title part, at most 32
    std::string product;  // product part, at most 32
    std::uint32_t recordLength = 748;
};

// One advanced cache parameter set.
struct CacheTuning {
    bool eventHit = false;
    bool readAhead = true;
    bool addFlushProcs = true;
    bool useXorEngine = true;
    std::uint32_t numSets = 4;
    std::uint32_t blockSize = 16;
    std::uint32_t parityFraction = 10;
    std::uint32_t maxReadAheadProcs = 4;
    std::uint32_t minReadAheadDepth = 64;
    std::uint32_t maxReadAheadDepth = 1024;
    std::uint32_t readAheadFactor = 2;
    std::uint32_t maxBlocks = 64;
    std::uint32_t flushStartRate = 4;
    std::uint32_t maxTimeStopped = 5000000;  // millionths of a second
    std::uint32_t maxAgeDirty = 300000000;   // millionths of a second
    std::uint32_t strategy1Threshold = 4;
    std::uint32_t strategy2Length = 8;
    std::uint32_t strategy2Count = 16;
    std::uint32_t minPercentDirty = 10;
};

// The parameter sets the controller keeps, by number, and the one in force.
struct AdvancedCache {
    std::uint8_t active = 0;
    std::vector<CacheTuning> sets{CacheTuning{}, CacheTuning{}};
};

inline constexpr std::size_t kConfigBlockSize = 380;

// The configuration store: a written block (0x2B) runs at once and is kept
// over a restart once stored (0x2C) and confirmed (0x2D). A controller that
// keeps its configuration in the flash refuses the store until the block
// was staged there under an open flash handle (0x2E).
struct SettingsStore {
    bool throughFlash = false;
    bool stagedInFlash = false;
    bool unstored = false;
    bool unconfirmed = false;
    std::uint32_t writes = 0;
    std::uint32_t stores = 0;
};

// The fault-bus LED test (0x51) while it runs: one channel, one code in every slot.
struct FaultBusTest {
    bool on = false;
    std::uint8_t channel = 0;
    std::uint16_t code = 0;
};

// The load the controller runs under (model/statistics_load.h): every
// second of the clock its host drives see requests, which reach the drives
// and disks below them and hit the cache. The counters hold the load up to
// the clock second `since`.
enum class LoadProfile { varying, steady, off };
// A host drive's own reads and writes a second, whatever the profile.
struct FixedLoad {
    std::uint16_t host = 0;
    std::uint32_t reads = 0;
    std::uint32_t writes = 0;
};
struct StatisticsLoad {
    LoadProfile profile = LoadProfile::varying;
    std::vector<FixedLoad> fixed;
    bool started = false;  // the first statistics request starts the load
    std::int64_t since = 0;
    std::uint32_t stampBase = 0;  // added to every time stamp (tests put it near the wrap)
    // The cache's hits up to since, and the parity cache's requests.
    std::uint64_t readHits = 0;
    std::uint64_t writeHits = 0;
    std::uint64_t parityRequests = 0;
    std::uint64_t parityReadHits = 0;
    std::uint64_t parityWriteHits = 0;
    // What the buffers hold: the requests of the last second the load ran,
    // and the dirty share then (percent).
    std::uint64_t recentRequests = 0;
    std::uint64_t recentParity = 0;
    std::uint32_t recentDirty = 0;
};

// What the controller was told about drive configuration changes: every
// commit (0x03) and the drives whose host drives were released (0x10010004),
// newest last and bounded.
inline constexpr std::size_t kReleasedDrivesKept = 256;
struct DriveRequests {
    std::uint32_t commits = 0;
    std::vector<std::uint16_t> released;
    std::vector<std::uint16_t> synced;  // logical drives synchronised (0x12), newest last, bounded like released
};

// One entry of the controller's service message log: a screen service
// message or an asynchronous event (kind 3), oldest first.
inline constexpr std::uint16_t kServiceMessageEvent = 3;
inline constexpr std::size_t kServiceMessagesKept = 4096;  // the oldest give way
struct ServiceMessage {
    std::uint16_t kind = 1;
    std::int64_t time = 0;   // clock seconds
    std::string source;      // at most 27 characters (31 for kind 3) are kept
    std::string text;        // at most 255 characters are kept
};

struct Controller {
    std::string name;  // at most 16 characters
    std::uint32_t serialNumber = 0;
    Firmware firmware;
    std::uint32_t cacheSize = 0;  // bytes
    std::uint8_t cacheBanks = 1;
    Hardware hardware;
    CacheSettings cache;
    BusIdentity bus;
    Battery battery;
    Flash flash;
    std::vector<DriverValue> driverValues;  // answers of the driver-value request
    std::vector<Channel> channels;
    std::vector<LogicalDrive> logicalDrives;
    std::vector<ArrayDrive> arrayDrives;
    std::vector<MirrorDrive> mirrorDrives;
    std::vector<HostDrive> hostDrives;
    // The geometry the host-drive lists' heads name; 0 leaves it to the reader.
    std::uint8_t hostListHeads = 0;
    std::uint8_t hostListSectorsPerTrack = 0;
    std::vector<Enclosure> enclosures;
    Bytes config1;  // configuration block 1, as stored
    Bytes config2;  // configuration block 2, as running
    IoCounters statistics;
    std::uint32_t statisticsClock = 1000000;  // time-stamp units per second
    StatisticsLoad statisticsLoad;
    Locks locks;
    HotPlug hotPlug;
    DriverHotPlug driverHotPlug;
    ConfigModes configModes;
    RaidLevels raid;
    Board board;
    Capabilities capabilities;
    Branding branding;
    AdvancedCache advancedCache;
    bool audibleAlarm = true;
    bool nonBuild = false;     // in Non-Build mode (when offered)
    std::uint32_t logWord = 0; // the position of the controller's log
    SettingsStore settingsStore;
    FaultBusTest faultBusTest;
    DriveRequests driveRequests;
    std::vector<ServiceMessage> serviceMessages;
    std::uint32_t eventMask = 0xFFFF;  // the event classes the controller reports (extended commands 10, 11)
};

// ---- the driver-wide event log -----------------------------------------

inline constexpr std::size_t kEventDataSize = 20;
inline constexpr std::size_t kEventTextSize = 256;

struct Event {
    std::uint32_t id = 0;
    std::int64_t first = 0;  // clock seconds of the first occurrence
    std::int64_t last = 0;   // of the last
    std::uint16_t count = 1;
    std::uint16_t source = 1;  // 1 controller, 2 driver, 3 test, 4 command status
    std::uint16_t index = 0;
    std::uint8_t application = 0;
    Bytes data;        // at most 20 bytes; with a text only the adapter and severity count
    std::string text;  // a text-only event when not empty, at most 255 characters
};

struct EventLog {
    std::uint32_t nextId = 1;
    std::uint32_t capacity = 1000;
    std::uint32_t delivered = 0;  // id of the newest event handed to the polling readers
    std::vector<Event> events;  // oldest first
};

// ---- long operations, faults, trace ------------------------------------

// A controller operation that takes time. Progress follows the clock; the
// completion is applied on the first request after it is due.
struct LongOperation {
    std::uint32_t id = 0;
    std::string kind;  // names an entry of the long-operation kinds
    std::uint16_t controller = 0;
    std::uint32_t object = 0;  // the drive, device or area it works on
    std::int64_t start = 0;
    std::int64_t duration = 0;  // seconds
    std::uint32_t argument = 0;
};

struct Fault {
    std::uint32_t ioctl = 0;
    bool matchOpcode = false;
    std::uint32_t opcode = 0;
    // A command matches only when its data begins with this u32 (one
    // drive's lock, one long operation's kind).
    bool matchWord = false;
    std::uint32_t word = 0;
    int error = 0;             // errno for the ioctl to fail with, or 0
    std::uint16_t status = 0;  // controller status to answer with, or 0
    bool once = false;
    std::uint32_t skip = 0;  // matches still to let through before the fault fires
};

struct Driver {
    std::uint32_t version = 0x0305;  // major in the high, minor in the low byte of the low half
};

struct World {
    std::uint32_t format = 1;
    std::uint64_t generation = 0;
    std::string preset;
    Clock clock;
    Driver driver;
    std::vector<Controller> controllers;
    EventLog eventLog;
    std::uint32_t nextOperationId = 1;
    std::vector<LongOperation> operations;
    std::vector<Fault> faults;
    bool trace = false;
};

// ---- derived values and look-ups ---------------------------------------

// The cache information's first word: it begins with the firmware level,
// and as a whole selects the layouts of device records and lists.
inline std::uint32_t parameterVersion(const Controller& c) {
    return (static_cast<std::uint32_t>(c.firmware.parameterHigh) << 16) | c.firmware.level;
}
inline std::uint8_t firmwareMajor(const Controller& c) { return static_cast<std::uint8_t>(c.firmware.version >> 24); }
inline std::uint8_t firmwareMinor(const Controller& c) { return static_cast<std::uint8_t>(c.firmware.version >> 16); }
inline std::uint8_t firmwareSubVersion(const Controller& c) { return static_cast<std::uint8_t>(c.firmware.version); }
// Byte 26 of the controller information is the firmware version's minor
// byte; from 42 on the controller exchanges the wide drive lists.
inline bool isWide(const Controller& c) { return firmwareMinor(c) >= 42; }

// The 16-bit value a channel's device list holds for a device: the
// channel's own number, the LUN and the target. It names the channel too,
// so that the device address of a controller whose channels go undescribed
// (kUndescribedChannels | value) still finds its device.
inline constexpr unsigned kValueChannelShift = 12;
inline constexpr unsigned kValueLunShift = 8;
inline constexpr std::uint8_t kMaxChannelNumber = 15;
inline constexpr std::uint8_t kMaxLun = 15;
inline std::uint16_t deviceValue(const Channel& ch, const PhysicalDevice& d) {
    return static_cast<std::uint16_t>((ch.number << kValueChannelShift) | (d.lun << kValueLunShift) | d.target);
}
// The value's LUN and target alone, without the channel.
inline std::uint16_t deviceValue(const PhysicalDevice& d) {
    return static_cast<std::uint16_t>((d.lun << kValueLunShift) | d.target);
}
// The high half of the address that names channels by their own number.
inline constexpr std::uint32_t kUndescribedChannels = 0x20000;

// The channel with the controller's own number.
Channel* channelByNumber(Controller& c, std::uint32_t number);
const Channel* channelByNumber(const Controller& c, std::uint32_t number);
// The device a device address names: the high half of its channel's
// address, or kUndescribedChannels, with its device value.
PhysicalDevice* deviceAtAddress(Controller& c, std::uint32_t address, Channel** channel = nullptr);
const PhysicalDevice* deviceAtAddress(const Controller& c, std::uint32_t address,
                                      const Channel** channel = nullptr);

// Keeps a channel's device list in its order: by target, then LUN.
void sortDevices(Channel& channel);

Controller* findController(World& w, std::uint32_t number);
PhysicalDevice* findDevice(Controller& c, DeviceRef ref);
const PhysicalDevice* findDevice(const Controller& c, DeviceRef ref);
LogicalDrive* findLogicalDrive(Controller& c, std::uint16_t number);
const LogicalDrive* findLogicalDrive(const Controller& c, std::uint16_t number);
ArrayDrive* findArrayDrive(Controller& c, std::uint16_t number);
const ArrayDrive* findArrayDrive(const Controller& c, std::uint16_t number);
MirrorDrive* findMirrorDrive(Controller& c, std::uint16_t number);
const MirrorDrive* findMirrorDrive(const Controller& c, std::uint16_t number);
HostDrive* findHostDrive(Controller& c, std::uint16_t number);
// The array or mirror drive a logical drive is a member of, if any.
ArrayDrive* arrayOf(Controller& c, std::uint16_t logical);
MirrorDrive* mirrorOf(Controller& c, std::uint16_t logical);
// Whether a mirror's component is there to read from: a logical drive that
// is ready. A failed or missing component counts as missing to the mirror.
bool mirrorComponentPresent(const Controller& c, std::uint16_t logical);
// The first present component of the mirror: the drive its chain starts
// from, which carries its name; its number when none is present.
std::uint16_t mirrorHead(const Controller& c, const MirrorDrive& m);
// The controller's hot-plug phase in words, for the control program:
// "idle", "begun", "armed at channel N, ID T" (channel by its number; "any
// ID" on a Fibre Channel loop) or "finished".
std::string hotPlugPhaseText(const Controller& c);
// Numbers that are neither a logical nor a host drive, below the limit.
std::vector<std::uint16_t> freeDriveNumbers(const Controller& c, std::uint16_t limit = 35);

// Whether the controller takes a drive change now: in strict mode only
// while a maintenance lock (the configuration lock or any drive lock) is
// held; always outside strict mode.
bool driveChangeCovered(const Controller& c);

// Names of the enumerations, shared by the state file and the summary.
template <class E>
struct EnumEntry {
    E value;
    const char* name;
};
template <class E>
std::span<const EnumEntry<E>> enumTable();
template <>
std::span<const EnumEntry<ClockMode>> enumTable<ClockMode>();
template <>
std::span<const EnumEntry<DeviceState>> enumTable<DeviceState>();
template <>
std::span<const EnumEntry<LogicalKind>> enumTable<LogicalKind>();
template <>
std::span<const EnumEntry<LogicalState>> enumTable<LogicalState>();
template <>
std::span<const EnumEntry<ArrayState>> enumTable<ArrayState>();
template <>
std::span<const EnumEntry<MirrorState>> enumTable<MirrorState>();
template <>
std::span<const EnumEntry<LoadProfile>> enumTable<LoadProfile>();

template <class E>
const char* name(E value) {
    for (const auto& e : enumTable<E>())
        if (e.value == value) return e.name;
    return "?";
}
template <class E>
bool parseName(std::string_view text, E& out) {
    for (const auto& e : enumTable<E>())
        if (text == e.name) {
            out = e.value;
            return true;
        }
    return false;
}

}  // namespace rqdxemu
