// The non-intelligent enclosures on the fault bus: their list, their vendor
// and name, and which disk sits in which of their slots.
#include <cstring>
#include <string>
#include <vector>

#include <rqdx/le_bytes.h>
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
namespace ec = rqdx::enclosureconfig;


void ShowMenuError() { MBoxAnyKey(MyGetMessage("M4000"), 0, 1); }

// The controller's non-intelligent enclosures, by index into its list.
std::vector<int> FaultBusEnclosures(const CController& c) {
    // Holds indices rather than pointers, since a rescan may replace the enclosure objects.
    std::vector<int> found;
    for (int i = 0; i < c.GetEnclosures().Count(); ++i)
        if (c.GetEnclosures()[i].GetKind() == CEnclosure::kKindFaultBus) found.push_back(i);
    return found;
}

// Gives an empty text when the record is too short to hold the head with its text fields. strnlen
// is needed because a text that fills its field has no terminating zero.
std::string ConfigText(const KRXArray<std::uint8_t>& record, std::size_t at, std::size_t size) {
    if (record.Count() < static_cast<int>(ec::kHeadSize)) return {};
    const char* p = reinterpret_cast<const char*>(record.Data() + at);
    return std::string(p, strnlen(p, size));
}

int EntryCount(const KRXArray<std::uint8_t>& record) {
    return static_cast<int>(EnclosureConfigCount(record.Data(), static_cast<std::size_t>(record.Count())));
}

// Fills one enclosure's line; false after a refused read (shown).
bool FillEnclosureLine(CHRollMenu& list, int line, CEnclosure& e) {
    KRXArray<std::uint8_t> record;
    if (!e.LoadConfig(record)) {
        Error(e.GetError());
        return false;
    }
    // An enclosure counts as configured by its entries, not by its texts: with no entries, vendor
    // and name stay blank even if the record holds some.
    if (EntryCount(record) > 0)
        list.SetMenuEntry(line, line, ConfigText(record, ec::kVendor, ec::kVendorSize).c_str(),
                          ConfigText(record, ec::kName, ec::kNameSize).c_str(), "Configured");
    else
        list.SetMenuEntry(line, line, "", "", "Not Configured");
    return true;
}

void FillSlotLines(CHRollMenu& list, const CController& c, const EnclosureSlot* slots, int slotCount) {
    for (int s = 0; s < slotCount; ++s) {
        // The range tests must come before the drive is fetched; a slot whose device index is
        // outside the drive list is shown as empty with M1032.
        const bool shown = slots[s].occupied && slots[s].device >= 0 && slots[s].device < c.GetPhysDrives().Count();
        std::string text = shown ? BuildPdriveString(&c, &c.GetPhysDrives()[slots[s].device]) : MyGetMessage("M1032");
        list.SetMenuEntry(s, s, text.c_str());
    }
}

}  // namespace

// Builds the new list in two passes. With 16 slots on screen, disks in slots 3 and 5 and old
// entries for slots 3 and 20, the result is 3, 5, 20: the old entry for 3 is replaced, the one for
// 20 carried over. Returns the number written, at most capacity.
int FaultBusSlotEntries(const CController& c, std::uint32_t enclosureId, const EnclosureSlot* slots, int slotCount,
                        const std::uint8_t* configuration, int entries, EnclosureConfigEntry* out, int capacity) {
    int n = 0;
    for (int s = 0; s < slotCount && n < capacity; ++s) {
        // The device index is checked because channel and target are taken from the drive itself,
        // not from the old entry.
        if (!slots[s].occupied || slots[s].device < 0 || slots[s].device >= c.GetPhysDrives().Count()) continue;
        const CPhysDrive& d = c.GetPhysDrives()[slots[s].device];
        out[n++] = {enclosureId, static_cast<std::uint8_t>(d.GetChannelIndex()), static_cast<std::uint8_t>(d.GetTargetId()),
                    static_cast<std::uint8_t>(s)};
    }
    // Entries for slots the screen does not offer stay as they were.
    for (int i = 0; i < entries && n < capacity; ++i) {
        const EnclosureConfigEntry old = EnclosureConfigEntryAt(configuration, static_cast<std::size_t>(i));
        // Old entries for slots below slotCount are left out, since the first pass has already
        // written what the screen shows for them; keeping them would give a slot two entries.
        if (old.slot >= slotCount) out[n++] = old;
    }
    return n;
}

// Offers initialised disks that are not on a fibre channel, belong to no enclosure by their slot
// block and are not yet in the table being edited. Returns an index into the controller's drive
// list, which the caller stores in the slot, or -1.
int ZorFbusSelectDisk(CController* controller, const EnclosureSlot* slots, int slot, int slotCount) {
    if (controller == nullptr || slots == nullptr || slot < 0 || slot >= slotCount) return -1;
    const CController& c = *controller;
    std::vector<int> candidates;
    for (int i = 0; i < c.GetPhysDrives().Count(); ++i) {
        const CPhysDrive& d = c.GetPhysDrives()[i];
        if (d.GetDeviceType() != di::kTypeDisk || d.GetInfo()[di::kInitialized] == 0) continue;
        if (c.IsFibreChannel(d.GetChannelIndex()) || d.GetEnclosureBlock()[sb::kSlotKind] != sb::kNone) continue;
        bool assigned = false;
        // Looks at the edited table, not the stored one: a disk picked a moment ago for slot 2 is
        // no longer offered for slot 3, though nothing has been saved yet.
        for (int s = 0; s < slotCount; ++s) assigned = assigned || (slots[s].occupied && slots[s].device == i);
        if (!assigned) candidates.push_back(i);
    }
    return PickEnclosureDisk(c, candidates);
}

// Asks for vendor and then name, starting from the stored texts, and sends both in one call.
// Leaving either input without Enter gives false and changes nothing in the enclosure.
bool ZorFbusEnclosureName(CEnclosure* enclosure, std::uint8_t* configuration, int entries) {
    if (enclosure == nullptr || configuration == nullptr || entries <= 0) return false;
    // One byte longer than the longest text and zeroed, so the copy below is terminated even when
    // the stored text fills its field.
    char vendor[CEnclosure::kConfigTextMax + 1] = {};
    char name[CEnclosure::kConfigTextMax + 1] = {};
    std::memcpy(vendor, configuration + ec::kVendor, strnlen(reinterpret_cast<const char*>(configuration + ec::kVendor),
                                                             CEnclosure::kConfigTextMax));
    std::memcpy(name, configuration + ec::kName,
                strnlen(reinterpret_cast<const char*>(configuration + ec::kName), CEnclosure::kConfigTextMax));
    {
        // The block ends the vendor input's lifetime before the name input is made.
        CWinput input(&MenuEnclosureVendor);
        if (!input.IsValid() || !input.SetUp(nullptr, nullptr, 0)) {
            ShowMenuError();
            return false;
        }
        // Both tests are needed: the input must succeed and have been closed with Enter.
        if (!input.Do(vendor) || input.GetLastKey() != kKeyEnter) return false;
    }
    {
        CWinput input(&MenuEnclosureName);
        if (!input.IsValid() || !input.SetUp(nullptr, nullptr, 0)) {
            ShowMenuError();
            return false;
        }
        if (!input.Do(name) || input.GetLastKey() != kKeyEnter) return false;
    }
    if (!enclosure->SetConfigNames(vendor, name)) {
        Error(enclosure->GetError());
        return false;
    }
    return true;
}

// Turns the stored entries into a table indexed by slot, lets the user edit it and writes it back
// as a new entry list. True also when nothing was changed or the user declined; false for bad
// arguments, a list that cannot be shown or a refused write.
bool ZorFbusSlotConfig(CController* controller, CEnclosure* enclosure, const std::uint8_t* configuration,
                       int entries, int slotCount) {
    if (controller == nullptr || enclosure == nullptr || slotCount <= 0) return false;
    CController& c = *controller;
    std::vector<EnclosureSlot> slots(static_cast<std::size_t>(slotCount));
    for (int i = 0; i < entries; ++i) {
        const EnclosureConfigEntry e = EnclosureConfigEntryAt(configuration, static_cast<std::size_t>(i));
        // Cannot be indexed in the table; FaultBusSlotEntries takes such entries straight from the
        // old configuration when saving.
        if (e.slot >= slotCount) continue;
        const int device = c.FindPhysDrive(e.channel, e.target, 0);
        // The entry names a disk that the controller object does not list, so the slot appears
        // empty.
        if (device < 0) continue;
        slots[e.slot].occupied = 1;
        slots[e.slot].device = device;
        // Here deviceId is the position of the entry, unlike in SafteSelectDisk, which compares it
        // with a disk's target id.
        slots[e.slot].deviceId = static_cast<std::uint8_t>(i);
    }
    CHRollMenu list(&MenuSafteSlots, slotCount, 0);
    FillSlotLines(list, c, slots.data(), slotCount);
    if (!list.IsValid() || !list.SetUp()) {
        ShowMenuError();
        return false;
    }
    bool changed = false;
    int line = 0;
    for (;;) {
        const int result = list.Select(line);
        if (result == kModalEscape || result == kModalNoWindow) break;
        if (result < 0 || result >= slotCount) continue;
        line = result;
        EnclosureSlot& slot = slots[static_cast<std::size_t>(result)];
        // Enter works as a switch: an occupied slot is emptied at once, an empty one asks for a
        // disk.
        if (slot.occupied) {
            slot = EnclosureSlot{};
        } else {
            const int device = ZorFbusSelectDisk(&c, slots.data(), result, slotCount);
            // No disk was chosen, so neither the slot nor the changed mark is touched.
            if (device < 0) continue;
            slot.occupied = 1;
            slot.device = device;
        }
        changed = true;
        FillSlotLines(list, c, slots.data(), slotCount);
        list.Redraw();
    }
    if (!changed || !MBoxYesNo(MyGetMessage("M3013"), 0)) return true;
    // Room for the worst case, one entry per slot plus each old entry: 16 slots and 5 old entries
    // make 21. The capacity limit therefore cuts nothing off.
    std::vector<EnclosureConfigEntry> fresh(static_cast<std::size_t>(slotCount + entries));
    const int n = FaultBusSlotEntries(c, enclosure->GetId(), slots.data(), slotCount, configuration, entries,
                                      fresh.data(), static_cast<int>(fresh.size()));
    // Replaces the whole entry list, which is why the entries beyond the screen had to be
    // collected too.
    if (!enclosure->ReplaceConfigEntries(fresh.data(), n)) {
        Error(enclosure->GetError());
        return false;
    }
    return true;
}

// Shows the enclosures and opens the name inputs on F2 or F4 and the slot screen otherwise. The
// returned value is that of the last slot configuration; naming an enclosure does not affect it.
bool ZorFaultBus(CController* controller) {
    if (controller == nullptr) return true;
    CController& c = *controller;
    const ControllerFaultBus& bus = c.GetFaultBusArea();
    if (bus.enclosures == 0 || bus.channels == 0) return true;
    std::vector<int> listed = FaultBusEnclosures(c);
    if (listed.empty()) return true;
    // The list holds the enclosures the controller object found, not the
    // count the fault-bus summary gives.
    CHRollMenu list(&MenuSelEnclosure, static_cast<int>(listed.size()), 0);
    // Filled before SetUp; a refused read has already shown its error and ends the screen.
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (!FillEnclosureLine(list, static_cast<int>(i), c.GetEnclosures()[listed[i]])) return true;
    if (!list.IsValid() || !list.SetUp()) {
        ShowMenuError();
        return true;
    }
    static const int kKeys[] = {kF2, kF4, -1};
    bool result = true;
    int line = 0;
    for (;;) {
        int key = 0;
        const int chosen = list.Select(line, kKeys, &key);
        if (chosen == kModalEscape || chosen == kModalNoWindow) return result;
        if (chosen < 0 || chosen >= static_cast<int>(listed.size())) continue;
        line = chosen;
        // Valid for this round alone, because the rescan below may replace the object it refers
        // to.
        CEnclosure& e = c.GetEnclosures()[listed[static_cast<std::size_t>(chosen)]];
        KRXArray<std::uint8_t> record;
        // Loaded again for each choice, so that names or slots saved in an earlier round are what
        // the next screen starts from.
        if (!e.LoadConfig(record)) {
            Error(e.GetError());
            return result;
        }
        const int entries = EntryCount(record);
        if (key == kF2 || key == kF4) {
            // Naming needs at least one entry; ZorFbusEnclosureName also returns at once when
            // there is none.
            if (entries > 0)
                ZorFbusEnclosureName(&e, record.Data(), entries);
            else
                MBoxAnyKey(MyGetMessage("M5047"), 0, 1);
        } else {
            result = ZorFbusSlotConfig(&c, &e, record.Data(), entries, kFaultBusSlots);
            // Runs after each slot screen that returned true, even if nothing was changed there.
            if (result && !c.RefreshPhysDrives()) Error(c.GetError());
            // The rescan may have made every enclosure object anew.
            const std::size_t shown = listed.size();
            listed = FaultBusEnclosures(c);
            // The list was made with a fixed number of lines. With three shown and two found after
            // the rescan the screen closes; with four found, the resize below drops the fourth so
            // that line numbers and indices still match.
            if (listed.size() < shown) return result;
            listed.resize(shown);
        }
        // Refills each line, since names, entries or the enclosure objects may have changed in
        // this round.
        for (std::size_t i = 0; i < listed.size(); ++i)
            if (!FillEnclosureLine(list, static_cast<int>(i), c.GetEnclosures()[listed[i]])) return result;
        list.Redraw();
    }
}
