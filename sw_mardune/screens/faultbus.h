// The enclosure and fault-bus screens: an intelligent (SAF-TE) enclosure's
// status page and slot configuration, the intelligent fault bus (settings,
// channel states, LED tests), the non-intelligent enclosures on the fault
// bus with their names and slots, the cluster channels and the removal of
// the stored enclosure configurations.
#pragma once

#include <cstdint>
#include <vector>

#include <vemorlib/enclosure.h>

class CController;

// ---- intelligent enclosures (faultbus_safte.cpp) -----------------------------

void SafteEnclosureStatus(CEnclosure* enclosure);
// true when the slots were shown: the caller then rebuilds the controller's
// physical-device list (RefreshPhysDrives); false when the slot table could
// not be read or the list not be made.
bool SafteSlotConfig(CController* controller, CEnclosure* enclosure);
// The index of the chosen physical device, or -1.
int SafteSelectDisk(CController* controller, CEnclosure* enclosure, const EnclosureSlot* slots, int slotCount,
                    int slot);

// The disk choice of the slot screens: "M5003" without candidates, else the
// list of them; the chosen device's index, or -1.
int PickEnclosureDisk(const CController& controller, const std::vector<int>& candidates);

// The status lines' value texts (the message table's), by the states the
// enclosure reports.
const char* AlarmStateText(std::uint32_t state);
const char* DoorLockStateText(std::uint32_t state);
const char* SupplyStateText(std::uint32_t state);
const char* FanStateText(std::uint32_t state);
const char* TemperatureStateText(std::uint32_t state);

// ---- the intelligent fault bus (faultbus.cpp) --------------------------------

void DECFaultBus(CController* controller);
// true when a setting was changed.
bool FaultBusConfig(CController* controller);
void FaultBusStates(CController* controller);
void FaultBusLedTests(CController* controller);

// A channel's fault-bus value as the settings show it: its enable byte of
// the current configuration block; 2 (not available) when the second block
// differs; 3 (not installed) without a fault bus.
enum FaultBusChannelValue { kFbDisabled = 0, kFbEnabled = 1, kFbNotAvailable = 2, kFbNotInstalled = 3 };
int FaultBusChannelValue(const CController& controller, int channel);
// The settings record the fault-bus write sends: the three switches and one
// word per channel, a channel still at kFbNotAvailable or kFbNotInstalled
// sending its current enable byte. values: one per channel.
void BuildFaultBusRecord(const CController& controller, int autoHotPlug, int shelfMonitoring, int shelfAlarm,
                         const int* values, int channels, std::uint8_t* record);
// The line of one channel in the state list, for page 0 or 1 of its ids.
struct FaultBusChannelState {
    const char* state;      // "Enabled", "Disabled", "Not available", "Not installed"
    long counter;           // the swap counter modulo 100000
    const char* shelf;      // "OK", "Not OK", "NA"
    int codes[16];
};
// answer: the states record of CController::GetFaultBusStates, or null for
// a channel without a fault bus.
FaultBusChannelState FaultBusStateOf(const CController& controller, int channel, const std::uint8_t* answer);

// ---- non-intelligent enclosures (faultbus_enclosures.cpp) --------------------

// The result of the last slot configuration (true also when none ran).
bool ZorFaultBus(CController* controller);
bool ZorFbusEnclosureName(CEnclosure* enclosure, std::uint8_t* configuration, int entries);
bool ZorFbusSlotConfig(CController* controller, CEnclosure* enclosure, const std::uint8_t* configuration,
                       int entries, int slotCount);
int ZorFbusSelectDisk(CController* controller, const EnclosureSlot* slots, int slot, int slotCount);
// The slots a non-intelligent enclosure's slot screen offers.
inline constexpr int kFaultBusSlots = 16;
// The entries a slot screen's save writes: one per occupied slot in slot
// order, then the old entries whose slot lies beyond the screen's slots.
int FaultBusSlotEntries(const CController& controller, std::uint32_t enclosureId, const EnclosureSlot* slots,
                        int slotCount, const std::uint8_t* configuration, int entries, EnclosureConfigEntry* out,
                        int capacity);

// ---- cluster channels and the removal of configurations (faultbus.cpp) -------

void ClusterChannels(CController* controller);
void RemoveEnclosureConfig(CController* controller);
