/*
 * Encodes the state of one enclosure into its identification, summary, configuration and status
 * records, and answers the state of its single supplies, fans and sensors. All four records carry
 * the address enclosureAddress gives. Counts are limited to what their field or record can hold,
 * and configuration and status use the same limit so that they agree on the number of entries.
 */
#include "records/enclosure_records.h"

#include <rqdx/le_bytes.h>

#include <algorithm>

#include "model/enclosures.h"
#include "records/text_field.h"

namespace rqdxemu::enclosurerecords {

namespace {

namespace ei = rqdx::enclosureinfo;
namespace es = rqdx::enclosuresummary;
namespace ec = rqdx::enclosureconfig;
namespace st = rqdx::enclosurestatus;

// For one-byte count fields: 300 slots become 255 rather than 44.
std::uint8_t clampCount(std::size_t n) { return static_cast<std::uint8_t>(std::min<std::size_t>(n, 0xFF)); }

// A state list may be shorter than the number of elements asked for; an index past its end gives
// the fallback instead of reading outside the vector.
template <class T>
T stateOf(const std::vector<T>& states, std::size_t i, T otherwise) {
    return i < states.size() ? states[i] : otherwise;
}

}  // namespace

// A supply without a recorded state answers 0, and so do fans and sensor states below.
std::uint8_t supplyState(const Enclosure& e, std::size_t i) { return stateOf<std::uint8_t>(e.supplyStates, i, 0); }
std::uint8_t fanState(const Enclosure& e, std::size_t i) { return stateOf<std::uint8_t>(e.fanStates, i, 0); }
// A sensor without a reading of its own takes the enclosure's temperature: with readings 30 and 32
// and an enclosure at 28, index 1 gives 32 and index 2 gives 28.
std::int16_t sensorCelsius(const Enclosure& e, std::size_t i) {
    return stateOf(e.sensorTemperatures, i, e.temperature);
}
std::uint8_t sensorState(const Enclosure& e, std::size_t i) { return stateOf<std::uint8_t>(e.sensorStates, i, 0); }

std::array<std::uint8_t, ei::kSize> encodeInfo(const Controller& c, const Enclosure& e) {
    std::array<std::uint8_t, ei::kSize> r{};
    std::uint8_t* p = r.data();
    le::put8(p, ei::kChannel, e.channel);
    le::put8(p, ei::kTarget, e.target);
    le::put32(p, ei::kAddress, enclosureAddress(c, e));
    le::put8(p, ei::kSlotCount, clampCount(e.slots.size()));
    le::put32(p, ei::kIdentity, enclosureIdentity1(e));
    le::put32(p, ei::kIdentity + 4, enclosureIdentity2(e));
    putTextField(p, ei::kVendor, ei::kVendorSize, e.vendor);
    putTextField(p, ei::kName, ei::kNameSize, e.product);
    putTextField(p, ei::kRevision, ei::kRevisionSize, e.revision);
    return r;
}

std::array<std::uint8_t, es::kSize> encodeSummary(const Controller& c, const Enclosure& e) {
    std::array<std::uint8_t, es::kSize> r{};
    std::uint8_t* p = r.data();
    le::put32(p, es::kAddress, enclosureAddress(c, e));
    // For this kind the slot count comes from the configured entries, not from slots, and the
    // early return leaves the supply, fan, sensor, door lock and alarm bytes zero.
    if (e.kind == kEnclosureFaultBus) {
        le::put8(p, es::kSlots, clampCount(e.entries.size()));
        return r;
    }
    le::put8(p, es::kSlots, clampCount(e.slots.size()));
    le::put8(p, es::kSupplies, e.powerSupplies);
    le::put8(p, es::kFans, e.fans);
    le::put8(p, es::kSensors, e.temperatureSensors);
    le::put8(p, es::kDoorLock, e.hasDoorLock);
    le::put8(p, es::kAlarm, e.hasAlarm);
    return r;
}

std::vector<std::uint8_t> encodeConfig(const Controller& c, const Enclosure& e) {
    // The limit is applied before the buffer is sized, so the record's length, its count field and
    // the loop all follow the same n; entries past the limit are left out. With no entries only
    // the fixed part is sent.
    const std::size_t n = std::min(e.entries.size(), ec::kMaxEntries);
    std::vector<std::uint8_t> r(ec::size(n), 0);
    std::uint8_t* p = r.data();
    le::put32(p, ec::kAddress, enclosureAddress(c, e));
    // Both texts get one byte less than their field, which leaves the last byte at the zero the
    // vector was filled with.
    putTextField(p, ec::kVendor, ec::kVendorSize - 1, e.vendor);
    putTextField(p, ec::kName, ec::kNameSize - 1, e.product);
    le::put32(p, ec::kCount, static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const FaultBusEntry& entry = e.entries[i];
        const std::size_t at = ec::entry(i);
        le::put32(p, at + ec::kEntryEnclosure, entry.enclosure);
        le::put8(p, at + ec::kEntryMark, ec::kEntryMarkValue);
        le::put8(p, at + ec::kEntryChannel, entry.channel);
        le::put8(p, at + ec::kEntryTarget, entry.target);
        le::put8(p, at + ec::kEntrySlot, entry.slot);
    }
    return r;
}

std::array<std::uint8_t, st::kSize> encodeStatus(const Controller& c, const Enclosure& e) {
    std::array<std::uint8_t, st::kSize> r{};
    le::put32(r.data(), st::kAddress, enclosureAddress(c, e));
    // The bound has to stay the same as in encodeConfig, or the status would count entries the
    // configuration does not list.
    le::put32(r.data(), st::kCount, static_cast<std::uint32_t>(std::min(e.entries.size(), ec::kMaxEntries)));
    return r;
}

}  // namespace rqdxemu::enclosurerecords
