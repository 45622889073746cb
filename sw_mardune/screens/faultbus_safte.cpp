// An intelligent enclosure's status page and its slot configuration.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <rqdx/records/device_info.h>
#include <rqdx/records/device_slot_block.h>
#include <rqdx/records/enclosure.h>
#include <vemorlib/controller.h>
#include <vemorlib/enclosure.h>

#include "error_display.h"
#include "faultbus.h"
#include "messages.h"
#include "my_menu.h"
#include "pdrive.h"

namespace {

namespace di = rqdx::deviceinfo;
namespace sb = rqdx::slotblock;
namespace ei = rqdx::enclosureinfo;

// With this bus mark in the enclosure's identity, SafteSelectDisk does not tie a slot to one
// target id.
constexpr std::uint8_t kMatchBySlot = 3;
// Below this firmware minor version a disk in a non-intelligent enclosure
// cannot take an intelligent enclosure's slot.
constexpr int kMixedEnclosuresMinor = 42;
// The status list's fixed lines before the supplies: alarm and door lock.
constexpr int kAlarmLine = 0;
// FillStatusLines starts the supplies at row 2, directly after these two, and ChangeControl
// recognises its rows by the same constants.
constexpr int kDoorLine = 1;

void ShowMenuError() { MBoxAnyKey(MyGetMessage("M4000"), 0, 1); }

// Pairs a reported state with the id of its message; the text is fetched at lookup, not stored.
struct StateText {
    std::uint32_t state;
    const char* id;
};

// Searches the table, because the states need not be consecutive. A state without an entry gets
// the message named by otherwise.
const char* TextOf(const StateText* table, std::size_t n, std::uint32_t state, const char* otherwise) {
    for (std::size_t i = 0; i < n; ++i)
        if (table[i].state == state) return MyGetMessage(table[i].id);
    return MyGetMessage(otherwise);
}

// Takes the length from the array type, so a table can grow without a count to keep up to date.
template <std::size_t N>
const char* TextOf(const StateText (&table)[N], std::uint32_t state, const char* otherwise) {
    return TextOf(table, N, state, otherwise);
}

constexpr StateText kAlarmTexts[] = {{0, "M1036"}, {1, "M1037"}};
constexpr StateText kDoorTexts[] = {{0, "M1039"}, {1, "M1040"}, {2, "M1041"}};
// These states have gaps (0, 1, 16, 17, 32, 33), so the state cannot serve as an index into the
// table.
constexpr StateText kSupplyTexts[] = {{0, "M1043"},  {1, "M1044"},  {16, "M1046"},
                                      {17, "M1047"}, {32, "M1048"}, {33, "M1049"}};
constexpr StateText kFanTexts[] = {{0, "M1042"}, {1, "M1045"}, {2, "M1048"}, {3, "M1049"}};

// The device's enclosure as its slot block names it; kind sb::kNone: none.
std::uint8_t DeviceEnclosureKind(const CPhysDrive& d) { return d.GetEnclosureBlock()[sb::kSlotKind]; }
// Joins kind and enclosure id into one number that can be compared with CEnclosure::GetAddress;
// the id alone could be the same for enclosures of two kinds.
std::uint32_t DeviceEnclosureAddress(const CPhysDrive& d) {
    const std::uint8_t* block = d.GetEnclosureBlock();
    return rqdx::enclosure::makeAddress(block[sb::kSlotKind], block[sb::kEnclosureId]);
}

// device is an index into the controller's drive list. An unoccupied slot does not count, whatever
// its device field holds.
bool AssignedInTable(const EnclosureSlot* slots, int slotCount, int device) {
    for (int s = 0; s < slotCount; ++s)
        if (slots[s].occupied && slots[s].device == device) return true;
    return false;
}

// Fixes the row order: alarm, door lock, supplies, fans, overall temperature, sensors. With 2
// supplies, 1 fan and 3 sensors these are rows 0, 1, 2-3, 4, 5 and 6-8. The line count in
// SafteEnclosureStatus must match this order.
void FillStatusLines(CHRollMenu& list, const EnclosureStatus& st) {
    list.SetMenuEntry(kAlarmLine, AlarmStateText(st.alarm));
    list.SetMenuEntry(kDoorLine, DoorLockStateText(st.doorLock));
    int line = 2;
    char text[kEntryTextSize];
    for (std::uint32_t i = 0; i < st.supplyCount; ++i) {
        FormatBuffer(text, MyGetMessage("M1053"), static_cast<int>(i), SupplyStateText(st.supplies[i]));
        list.SetMenuEntry(line++, text);
    }
    for (std::uint32_t i = 0; i < st.fanCount; ++i) {
        FormatBuffer(text, MyGetMessage("M1033"), static_cast<int>(i), FanStateText(st.fans[i]));
        list.SetMenuEntry(line++, text);
    }
    FormatBuffer(text, MyGetMessage("M1034"), TemperatureStateText(st.temperature));
    list.SetMenuEntry(line++, text);
    for (std::uint32_t i = 0; i < st.sensorCount; ++i) {
        const EnclosureStatus::Sensor& s = st.sensors[i];
        FormatBuffer(text, MyGetMessage("M1035"), static_cast<int>(i), static_cast<int>(s.celsius),
                     static_cast<int>(s.fahrenheit), TemperatureStateText(s.status));
        list.SetMenuEntry(line++, text);
    }
}

// One choice on the status page: the alarm or the door lock.
void ChangeControl(CEnclosure& e, const EnclosureStatus& st, int line) {
    // Acts just on a state that can be switched; for other alarm states and for the supply, fan
    // and temperature rows Enter does nothing.
    if (line == kAlarmLine && (st.alarm == EnclosureStatus::kAlarmOff || st.alarm == EnclosureStatus::kAlarmOn)) {
        // The reported state preselects the entry, which relies on the alarm states having the
        // same numbers as the entries of MenuOnOff.
        int value = static_cast<int>(st.alarm);
        if (!SelectEntry(&MenuOnOff, &value)) return;
        if (!MBoxYesNo(MyGetMessage("M3014"), 0)) return;
        if (!e.SetControl(CEnclosure::kControlAlarm, static_cast<std::uint8_t>(value))) Error(e.GetError());
    } else if (line == kDoorLine &&
               (st.doorLock == EnclosureStatus::kDoorUnlocked || st.doorLock == EnclosureStatus::kDoorLocked)) {
        if (!MBoxYesNo(MyGetMessage("M3014"), 0)) return;
        // The door has no choice list: after the confirmation the opposite of the last state read
        // is sent.
        const std::uint8_t lock = st.doorLock == EnclosureStatus::kDoorUnlocked ? 1 : 0;
        if (!e.SetControl(CEnclosure::kControlDoorLock, lock)) Error(e.GetError());
    }
}

void FillSlotLines(CHRollMenu& list, const CController& c, const EnclosureSlot* slots, int slotCount) {
    for (int s = 0; s < slotCount; ++s) {
        const EnclosureSlot& slot = slots[s];
        // The drive list is indexed below, so the range must be tested first; an index outside it
        // is shown like an empty slot.
        const bool shown = slot.occupied && slot.device >= 0 && slot.device < c.GetPhysDrives().Count();
        std::string text = shown ? BuildPdriveString(&c, &c.GetPhysDrives()[slot.device]) : MyGetMessage("M1032");
        list.SetMenuEntry(s, s, text.c_str());
    }
}

}  // namespace

// An alarm or door state missing from its table gives M1058, a supply or fan state missing from
// its table M1050.
const char* AlarmStateText(std::uint32_t state) { return TextOf(kAlarmTexts, state, "M1058"); }
const char* DoorLockStateText(std::uint32_t state) { return TextOf(kDoorTexts, state, "M1058"); }
const char* SupplyStateText(std::uint32_t state) { return TextOf(kSupplyTexts, state, "M1050"); }
const char* FanStateText(std::uint32_t state) {
    // A fan state beyond the four the enclosure knows has no text of its own.
    return state <= EnclosureStatus::kFanStateMax ? TextOf(kFanTexts, state, "M1050") : MyGetMessage("M1050");
}
const char* TemperatureStateText(std::uint32_t state) { return MyGetMessage(state != 0 ? "M1052" : "M1051"); }

// Each round reads the enclosure, fills the rows, shows them and waits for a key. A refused read
// shows the error and leaves the screen.
void SafteEnclosureStatus(CEnclosure* enclosure) {
    if (enclosure == nullptr) return;
    CEnclosure& e = *enclosure;
    auto st = std::make_unique<EnclosureStatus>();
    if (!e.ReadStatusPages(*st)) return Error(e.GetError());
    // The 3 stands for the alarm, door lock and overall temperature rows: 2 supplies, 1 fan and 3
    // sensors give 6 + 3 = 9 lines.
    const int lines = static_cast<int>(st->supplyCount + st->fanCount + st->sensorCount) + 3;
    CHRollMenu list(&MenuSafteMisc, lines, 0);
    static const int kKeys[] = {kF10, -1};
    int line = 0;
    bool first = true;
    for (;;) {
        // The pages were already read before the loop, as the counts were needed to size the list.
        // From the second round on they are read here, so the result of a control change shows at
        // once.
        if (!first && !e.ReadStatusPages(*st)) return Error(e.GetError());
        FillStatusLines(list, *st);
        if (first) {
            // SetUp comes after the rows are filled and is done once; later rounds just redraw.
            if (!list.IsValid() || !list.SetUp()) return ShowMenuError();
            first = false;
        } else {
            list.Redraw();
        }
        int key = 0;
        const int result = list.Select(line, kKeys, &key);
        if (result == kModalEscape || result == kModalNoWindow) return;
        line = result;
        // Nothing more to do for F10: the top of the loop reads the pages again.
        if (key == kF10) continue;
        ChangeControl(e, *st, line);
    }
}

// Collects the disks that may take this slot and lets the user pick. Returns an index into the
// drive list, or -1 for bad arguments, no candidates or no choice.
int SafteSelectDisk(CController* controller, CEnclosure* enclosure, const EnclosureSlot* slots, int slotCount,
                    int slot) {
    if (controller == nullptr || enclosure == nullptr || slots == nullptr || slot < 0 || slot >= slotCount) return -1;
    const CController& c = *controller;
    const bool bySlot = enclosure->GetInfo().identity[ei::kBusMark] == kMatchBySlot;
    std::vector<int> candidates;
    for (int i = 0; i < c.GetPhysDrives().Count(); ++i) {
        const CPhysDrive& d = c.GetPhysDrives()[i];
        if (d.GetDeviceType() != di::kTypeDisk || d.GetInfo()[di::kInitialized] == 0) continue;
        // Ties the slot to a target id: a slot whose deviceId is 4 offers just disks with target
        // id 4.
        if (!bySlot && d.GetTargetId() != slots[slot].deviceId) continue;
        const std::uint8_t kind = DeviceEnclosureKind(d);
        // Drops disks that belong to another enclosure. Those without one, those in a
        // non-intelligent enclosure and those already in this enclosure pass.
        if (kind != sb::kNone && kind != CEnclosure::kKindFaultBus && DeviceEnclosureAddress(d) != enclosure->GetAddress())
            continue;
        // A disk of this enclosure passes the test above, so without this one it could be put into
        // a second slot. Once its slot has been emptied on screen it is offered again.
        if (AssignedInTable(slots, slotCount, i)) continue;
        // Minor version 41 excludes disks of non-intelligent enclosures, 42 lets them through.
        if (c.GetFirmwareMinor() < kMixedEnclosuresMinor && kind == CEnclosure::kKindFaultBus) continue;
        candidates.push_back(i);
    }
    return PickEnclosureDisk(c, candidates);
}

int PickEnclosureDisk(const CController& c, const std::vector<int>& candidates) {
    if (candidates.empty()) {
        MBoxAnyKey(MyGetMessage("M5003"), 0, 1);
        return -1;
    }
    CHRollMenu list(&MenuSafteDisks, static_cast<int>(candidates.size()), 0);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        std::string text = BuildPdriveString(&c, &c.GetPhysDrives()[candidates[i]]);
        list.SetMenuEntry(static_cast<int>(i), text.c_str());
    }
    if (!list.IsValid() || !list.SetUp()) {
        ShowMenuError();
        return -1;
    }
    const int chosen = list.Select(0);
    return chosen >= 0 && chosen < static_cast<int>(candidates.size()) ? candidates[static_cast<std::size_t>(chosen)] : -1;
}

// Works on a copy of the enclosure's slot table and writes the whole table back after a
// confirmation when leaving.
bool SafteSlotConfig(CController* controller, CEnclosure* enclosure) {
    if (controller == nullptr || enclosure == nullptr) return false;
    CController& c = *controller;
    CEnclosure& e = *enclosure;
    const int slotCount = e.GetSlotCount();
    // At least one element, so that data() can be passed on even when the enclosure reports no
    // slots.
    std::vector<EnclosureSlot> slots(static_cast<std::size_t>(slotCount > 0 ? slotCount : 1));
    if (!e.ReadSlotTable(slots.data(), slotCount)) {
        Error(e.GetError());
        return false;
    }
    // Enclosures of another kind can be looked at here, but Enter changes nothing for them.
    const bool editable = e.GetKind() == CEnclosure::kKindSafte;
    CHRollMenu list(&MenuSafteSlots, slotCount, 0);
    FillSlotLines(list, c, slots.data(), slotCount);
    if (!list.IsValid() || !list.SetUp(nullptr, editable ? nullptr : "")) {
        ShowMenuError();
        return false;
    }
    bool changed = false;
    int line = 0;
    for (;;) {
        const int result = list.Select(line);
        if (result == kModalEscape || result == kModalNoWindow) break;
        if (result < 0 || result >= slotCount) continue;
        line = result;  // the bar stays where Enter was pressed, also where it does nothing
        if (!editable) continue;
        EnclosureSlot& slot = slots[static_cast<std::size_t>(result)];
        // A disk whose slot block has a zero in kAssigned cannot be released here; the message is
        // shown and the slot stays. The test must come before the release below, which clears the
        // device index it needs.
        if (slot.occupied && slot.device >= 0 && slot.device < c.GetPhysDrives().Count() &&
            c.GetPhysDrives()[slot.device].GetEnclosureBlock()[sb::kAssigned] == 0) {
            MBoxAnyKey(MyGetMessage("M5087"), 0, 1);
            continue;
        }
        if (slot.occupied) {
            // Clears the two fields one by one and leaves deviceId, because SafteSelectDisk needs
            // it to find disks with the right target id when the slot is filled again.
            slot.occupied = 0;
            slot.device = -1;
            changed = true;
        } else {
            const int device = SafteSelectDisk(&c, &e, slots.data(), slotCount, result);
            // Without a choice the slot stays empty and the table does not count as changed.
            if (device < 0) continue;
            slot.occupied = 1;
            slot.device = device;
            changed = true;
        }
        FillSlotLines(list, c, slots.data(), slotCount);
        list.Redraw();
    }
    // A refused write is shown but does not alter the result: true means that the slots were
    // shown, and the caller refreshes its drive list on that.
    if (changed && MBoxYesNo(MyGetMessage("M3013"), 0) && !e.WriteSlotTable(slots.data(), slotCount))
        Error(e.GetError());
    return true;
}
