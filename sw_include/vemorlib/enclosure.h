#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <rqdx/records/enclosure.h>
#include <vemorlib/template.h>
#include <vemorlib/threadlist.h>
#include <vemorlib/vemor_base.h>

class CController;

// One slot of an intelligent enclosure, as the slot table exchanges it with its callers.
struct EnclosureSlot {
    std::uint32_t occupied = 0;  // 1: a disk is assigned
    std::int32_t device = -1;    // index into the controller's physical-device list, -1 none
    std::uint8_t deviceId = 0;   // the id the enclosure reports for the slot
    std::uint8_t reserved[3] = {};
};

// What ReadStatusPages reports. Each count comes from the enclosure summary
// of the last refresh; only that many entries of each table carry meaning.
struct EnclosureStatus {
    static constexpr int kMaxParts = 255;  // the summary counts are bytes
    static constexpr std::uint32_t kAlarmOff = 0;
    static constexpr std::uint32_t kAlarmOn = 1;
    static constexpr std::uint32_t kAlarmNone = 2;
    static constexpr std::uint32_t kDoorFixed = 0;  // present but not controllable
    static constexpr std::uint32_t kDoorUnlocked = 1;
    static constexpr std::uint32_t kDoorLocked = 2;
    static constexpr std::uint32_t kDoorNone = 3;
    static constexpr std::uint32_t kFanStateMax = 3;

    struct Sensor {
        std::uint32_t celsius = 0;
        std::uint32_t fahrenheit = 0;
        std::uint32_t status = 0;
    };

    std::uint32_t alarm = kAlarmNone;
    std::uint32_t doorLock = kDoorNone;
    std::uint32_t supplyCount = 0;
    std::uint32_t fanCount = 0;
    std::uint32_t sensorCount = 0;
    std::uint32_t supplies[kMaxParts] = {};
    std::uint32_t fans[kMaxParts] = {};
    std::uint32_t temperature = 0;  // the whole enclosure's temperature state
    Sensor sensors[kMaxParts] = {};
};

// The information block: the kind at the last refresh, the identification
// (rqdx/records/enclosure.h, enclosureinfo) and the summary (enclosuresummary).
struct EnclosureInfo {
    std::uint16_t kindCopy = 0;
    std::array<std::uint8_t, rqdx::enclosureinfo::kSize> identity{};
    std::array<std::uint8_t, rqdx::enclosuresummary::kSize> summary{};
};

// A disk as a non-intelligent enclosure's configuration names it.
struct EnclosureConfigDevice {
    std::uint8_t channel = 0;  // channel index
    std::uint8_t target = 0;
};
struct EnclosureConfigEntry {
    std::uint32_t enclosure = 0;  // the enclosure id
    std::uint8_t channel = 0;
    std::uint8_t target = 0;
    std::uint8_t slot = 0;
};

// The entries a configuration record of length bytes really holds: its
// count word, cut to what the record has room for.
std::uint32_t EnclosureConfigCount(const std::uint8_t* record, std::size_t length);
EnclosureConfigEntry EnclosureConfigEntryAt(const std::uint8_t* record, std::size_t index);

// CEnclosure: one enclosure: found through a device, by enumeration or on the fault bus. It belongs to
// one controller object, which owns the lists the objects live in and re-points them when it is copied
// or moved.
class CEnclosure : public CVemorBase, public CThreadList {
public:
    static constexpr std::uint16_t kKindSafte = rqdx::enclosure::kKindSafte;
    static constexpr std::uint16_t kKindIntelligent2 = rqdx::enclosure::kKindIntelligent2;
    static constexpr std::uint16_t kKindFaultBus = rqdx::enclosure::kKindFaultBus;
    static constexpr std::uint16_t kKindByDevice = rqdx::enclosure::kKindByDevice;
    // SetControl's which.
    static constexpr int kControlAlarm = 0;
    static constexpr int kControlDoorLock = 1;
    // The longest vendor and name texts of a non-intelligent enclosure.
    static constexpr std::size_t kConfigTextMax = rqdx::enclosureconfig::kNameSize - 1;

    CEnclosure() : CThreadList(1) {}
    // The enclosure of a kind and its id within the kind.
    CEnclosure(std::uint16_t handle, std::uint16_t kind, std::uint16_t id, CController* controller);
    // The enclosure whose processor is the device at channel index, target and LUN (kind 0xFFFF until
    // a refresh tells the real kind and id).
    CEnclosure(std::uint16_t handle, std::uint8_t channel, std::uint8_t target, std::uint8_t lun,
               CController* controller);
    CEnclosure(const CEnclosure& other);
    CEnclosure& operator=(const CEnclosure& other);
    CEnclosure(CEnclosure&& other) noexcept;
    CEnclosure& operator=(CEnclosure&& other) noexcept;
    ~CEnclosure() override = default;

    // Reads the identification and the summary. A failing refresh leaves the error word as it was;
    // the scan drops such an enclosure.
    bool Refresh();

    bool ReadStatusPages(EnclosureStatus& status);
    // which kControlAlarm or kControlDoorLock; value 1 on (locked), 0 off (unlocked).
    bool SetControl(int which, std::uint8_t value);

    // One record per slot of the summary's slot count; capacity: the records slots holds.
    bool ReadSlotTable(EnclosureSlot* slots, int capacity);
    // Kind 1 only. Every slot is sent; a failing slot does not stop the others but makes the result false.
    bool WriteSlotTable(const EnclosureSlot* slots, int capacity);

    // Non-intelligent enclosures only: the configuration record (rqdx/records/enclosure.h,
    // enclosureconfig) and its status, with the enclosure address stored in the first word.
    bool ReadConfig(std::uint8_t* buffer, std::size_t length);
    bool WriteConfig(std::uint8_t* buffer, std::size_t length);
    bool WriteConfig24(std::uint8_t* buffer, std::size_t length);
    bool ReadStatus(std::uint8_t* buffer);

    // Configuration edits of a non-intelligent enclosure, each over its whole stored configuration:
    // the status tells the entry count, the configuration is read with room for exactly that many.
    bool LoadConfig(KRXArray<std::uint8_t>& record);
    // New vendor and name (each at most kConfigTextMax characters), the entries kept.
    bool SetConfigNames(const char* vendor, const char* name);
    // Sends the configuration as read back once (0x20024), then the given entries with the vendor and
    // name kept.
    bool ReplaceConfigEntries(const EnclosureConfigEntry* entries, int count);
    // Sends the configuration as read back once (0x20024), removes the first entry of each device and
    // writes the configuration whenever an entry went, also when none is left. removed: how many went.
    bool RemoveConfigDevices(const EnclosureConfigDevice* devices, int count, int* removed);

    void SetRefreshInterval(int seconds);
    int GetRefreshInterval() const { return refreshInterval_; }
    virtual void RefreshThread(ThreadRec& thread);
    void ThreadProc1(ThreadRec& thread) override { RefreshThread(thread); }

    const EnclosureInfo& GetInfo() const { return info_; }
    std::uint16_t GetKind() const { return kind_; }
    std::uint16_t GetId() const { return id_; }
    // kind << 16 | id.
    std::uint32_t GetAddress() const { return rqdx::enclosure::makeAddress(kind_, id_); }
    std::uint8_t GetChannel() const { return channel_; }
    std::uint8_t GetTarget() const { return target_; }
    std::uint8_t GetLun() const { return lun_; }
    std::uint16_t GetHandle() const { return handle_; }
    // The summary's counts.
    int GetSlotCount() const { return info_.summary[rqdx::enclosuresummary::kSlots]; }

    CController* GetController() const { return controller_; }
    void SetController(CController* controller) { controller_ = controller; }

private:
    void CopyFields(const CEnclosure& other);
    bool ControllerHasSafte() const;
    bool RefreshFaultBus();
    // The channel a fault-bus enclosure sits on, from its configuration head.
    std::uint8_t FaultBusChannel(const std::uint8_t* head) const;
    bool RefreshIntelligent();
    bool SendPage(std::uint8_t* record, std::size_t length, std::uint8_t page, std::uint32_t count);
    bool ReadTemperatures(std::uint8_t* record, std::size_t length, EnclosureStatus& status);
    int MatchSlotDevice(int slot, std::uint8_t deviceId) const;
    bool ResolveSlotDevice(const EnclosureSlot& record, std::uint32_t* address);
    krxStatus SendSlot(int slot, std::uint32_t device, bool assign, std::uint32_t now);
    bool SendConfig(std::uint32_t opcode, std::uint8_t* buffer, std::size_t length);
    bool WriteConfigRecord(std::uint8_t* record, std::uint32_t count);

    std::int32_t refreshInterval_ = 0;
    std::uint16_t kind_ = 0;
    std::uint16_t id_ = 0;
    std::uint8_t channel_ = 0;
    std::uint8_t target_ = 0;
    std::uint8_t lun_ = 0;
    EnclosureInfo info_;
    CController* controller_ = nullptr;
    std::uint16_t handle_ = 0;
};
