/*
 * Finds enclosures by address, by processor or by the disk in a slot, scanning the controller's
 * list in the order it is held. An enclosure's id is its rank among those of its kind and is
 * counted afresh on each call, so inserting or removing one shifts the ids after it. Fault-bus
 * enclosures are matched through their configuration entries, the others through their slots.
 */
#include "model/enclosures.h"

#include <rqdx/records/enclosure.h>

namespace rqdxemu {

namespace {

namespace en = rqdx::enclosure;

// Counts the id down over enclosures of the wanted kind: for kind 1 and id 1 the first match
// lowers id to 0 and the second is returned. An id past the last one gives null.
template <class C>
auto enclosureAtIn(C& c, std::uint32_t address) -> decltype(&c.enclosures.front()) {
    const std::uint16_t kind = en::kindOf(address);
    std::uint32_t id = en::idOf(address);
    for (auto& e : c.enclosures) {
        if (e.kind != kind) continue;
        if (id == 0) return &e;
        --id;
    }
    return nullptr;
}

}  // namespace

Enclosure* enclosureAt(Controller& c, std::uint32_t address) { return enclosureAtIn(c, address); }
const Enclosure* enclosureAt(const Controller& c, std::uint32_t address) { return enclosureAtIn(c, address); }

// Matches by object identity, so e must be the element held in c.enclosures; a copy would never
// match and the count would run on to the end.
std::uint32_t enclosureAddress(const Controller& c, const Enclosure& e) {
    std::uint16_t id = 0;
    for (const Enclosure& other : c.enclosures) {
        if (&other == &e) break;
        id = static_cast<std::uint16_t>(id + (other.kind == e.kind));
    }
    return en::makeAddress(e.kind, id);
}

const Enclosure* enclosureOfProcessor(const Controller& c, std::uint8_t channel, std::uint8_t target,
                                      std::uint8_t lun) {
    if (lun != 0) return nullptr;
    for (const Enclosure& e : c.enclosures)
        if (e.kind != kEnclosureFaultBus && e.channel == channel && e.target == target) return &e;
    return nullptr;
}

// A fixed maker prefix with the enclosure's place; a second word from its
// product name, so that two enclosures moved between places stay apart.
std::uint32_t enclosureIdentity1(const Enclosure& e) {
    // Kind 1, channel 2, target 6 gives 0x5A010206.
    return 0x5A000000u | (static_cast<std::uint32_t>(e.kind) << 16) | (static_cast<std::uint32_t>(e.channel) << 8) |
           e.target;
}

std::uint32_t enclosureIdentity2(const Enclosure& e) {
    // 32-bit FNV-1a over the product's bytes; equal product names give equal words.
    std::uint32_t hash = 2166136261u;
    for (const char ch : e.product) hash = (hash ^ static_cast<std::uint8_t>(ch)) * 16777619u;
    return hash;
}

SlotPlace slotOfDevice(const Controller& c, DeviceRef device) {
    for (const Enclosure& e : c.enclosures) {
        if (e.kind == kEnclosureFaultBus) {
            for (const FaultBusEntry& entry : e.entries)
                if (entry.channel == device.channel && entry.target == device.target && device.lun == 0)
                    return SlotPlace{&e, enclosureAddress(c, e), entry.slot};
            continue;
        }
        for (std::size_t s = 0; s < e.slots.size(); ++s)
            if (e.slots[s].used && e.slots[s].device == device) return SlotPlace{&e, enclosureAddress(c, e), s};
    }
    return SlotPlace{};
}

HotPlugSlot hotPlugSlotOf(const Controller& c, DeviceRef device) {
    HotPlugSlot slot;
    const PhysicalDevice* d = findDevice(c, device);
    slot.state = !d ? kSlotAwaitingDisk : d->state == DeviceState::failed ? kSlotFailed : kSlotIdle;
    for (const Enclosure& e : c.enclosures) {
        if (e.kind == kEnclosureFaultBus) {
            for (const FaultBusEntry& entry : e.entries)
                if (entry.channel == device.channel && entry.target == device.target && device.lun == 0) {
                    slot.mode = e.kind;
                    return slot;
                }
            continue;
        }
        // Unlike slotOfDevice this ignores the used mark, so a slot assigned to a disk that has
        // gone still reports its mode.
        for (const EnclosureSlot& s : e.slots)
            if (s.device == device) {
                slot.mode = e.kind;
                slot.manualOverride = s.manualOverride;
                return slot;
            }
    }
    return slot;
}

}  // namespace rqdxemu
