// The configuration a controller stores for a non-intelligent enclosure:
// its vendor, its name and which disk sits in which slot. The record's
// entry count comes from the controller, so every walk over the entries is
// cut to the record's own length.
#include <vemorlib/enclosure.h>

#include <krxlib/krxenclosures.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/enclosure.h>

#include <cstring>

namespace {

namespace ec = rqdx::enclosureconfig;
namespace st = rqdx::enclosurestatus;

// Null is refused as well, so a caller cannot use it to mean that a text should stay as it is.
bool FitsText(const char* text) { return text && std::strlen(text) <= CEnclosure::kConfigTextMax; }

// Writes the mark along with the data, because CEnclosure::FaultBusChannel ignores a first entry
// without it. The record must already be large enough for the index.
void PutEntry(std::uint8_t* record, std::size_t index, const EnclosureConfigEntry& entry) {
    const std::size_t at = ec::entry(index);
    le::put32(record, at + ec::kEntryEnclosure, entry.enclosure);
    record[at + ec::kEntryMark] = ec::kEntryMarkValue;
    record[at + ec::kEntryChannel] = entry.channel;
    record[at + ec::kEntryTarget] = entry.target;
    record[at + ec::kEntrySlot] = entry.slot;
}

// Removes entry index of count, moving the later ones up.
void DeleteEntry(std::uint8_t* record, std::uint32_t index, std::uint32_t count) {
    // With index 1 of 5, the entries 2 to 4 move up by one place and the old last one is zeroed.
    // The ranges overlap, hence memmove. The index must be below count, or the unsigned length
    // would wrap around.
    std::memmove(record + ec::entry(index), record + ec::entry(index + 1), ec::kEntrySize * (count - index - 1));
    std::memset(record + ec::entry(count - 1), 0, ec::kEntrySize);
}

}  // namespace

// Takes the smaller of the count the record claims and the number of entries that fit behind the
// head. A record of the head plus three entry sizes that claims 7 gives 3; a null record or one
// shorter than the head gives 0.
std::uint32_t EnclosureConfigCount(const std::uint8_t* record, std::size_t length) {
    if (!record || length < ec::kHeadSize) return 0;
    const std::size_t room = (length - ec::kHeadSize) / ec::kEntrySize;
    const std::uint32_t count = le::get32(record, ec::kCount);
    return count < room ? count : static_cast<std::uint32_t>(room);
}

// Does not check the index; callers keep it below the count that EnclosureConfigCount or
// LoadConfig has cut to the record.
EnclosureConfigEntry EnclosureConfigEntryAt(const std::uint8_t* record, std::size_t index) {
    const std::size_t at = ec::entry(index);
    return EnclosureConfigEntry{le::get32(record, at + ec::kEntryEnclosure), record[at + ec::kEntryChannel],
                                record[at + ec::kEntryTarget], record[at + ec::kEntrySlot]};
}

// ---- the four requests ------------------------------------------------------

bool CEnclosure::SendConfig(std::uint32_t opcode, std::uint8_t* buffer, std::size_t length) {
    if (kind_ != kKindFaultBus) return Fail(vemorErrNotSupported);
    // The upper limit exists because the length is narrowed to 16 bits below; a larger one would
    // be cut and describe a different record.
    if (!buffer || length < ec::kHeadSize || length > 0xFFFF) return Fail(vemorErrInvalidParameter);
    // A record that claims more entries than it holds is not sent.
    if (opcode != 0x20021 && ec::size(le::get32(buffer, ec::kCount)) > length) return Fail(vemorErrInvalidParameter);
    // The address is stamped into the caller's buffer, so a record read from one enclosure can be
    // passed on without preparing it, and callers need not fill this field.
    le::put32(buffer, ec::kAddress, GetAddress());
    const auto n = static_cast<std::uint16_t>(length);
    switch (opcode) {
    case 0x20020:
        return Keep(krxSetEnclosureConfig(handle_, buffer, n));
    case 0x20021:
        return Keep(krxGetEnclosureConfig(handle_, buffer, n));
    default:
        return Keep(krxCmd_0x20024(handle_, buffer, n));
    }
}

bool CEnclosure::ReadConfig(std::uint8_t* buffer, std::size_t length) { return SendConfig(0x20021, buffer, length); }
bool CEnclosure::WriteConfig(std::uint8_t* buffer, std::size_t length) { return SendConfig(0x20020, buffer, length); }
// Goes out with the old record before ReplaceConfigEntries and RemoveConfigDevices write the new
// one; SetConfigNames, which leaves the entries alone, does not use it.
bool CEnclosure::WriteConfig24(std::uint8_t* buffer, std::size_t length) {
    return SendConfig(0x20024, buffer, length);
}

// Takes no length, so the caller must provide a buffer of st::kSize bytes.
bool CEnclosure::ReadStatus(std::uint8_t* buffer) {
    if (kind_ != kKindFaultBus) return Fail(vemorErrNotSupported);
    if (!buffer) return Fail(vemorErrInvalidParameter);
    le::put32(buffer, st::kAddress, GetAddress());
    return Keep(krxGetEnclosureStatus(handle_, buffer));
}

// ---- edits over the whole configuration ---------------------------------------

bool CEnclosure::LoadConfig(KRXArray<std::uint8_t>& record) {
    // The status is read first because it tells how many entries exist, and with that how large
    // the record has to be. The count is capped at kMaxEntries before it sets the size, so a wild
    // number cannot ask for a huge allocation.
    std::uint8_t status[st::kSize] = {};
    if (!ReadStatus(status)) return false;
    std::uint32_t count = le::get32(status, st::kCount);
    if (count > ec::kMaxEntries) count = static_cast<std::uint32_t>(ec::kMaxEntries);
    if (!record.SetSize(0) || !record.SetSize(static_cast<int>(ec::size(count)))) return Fail(vemorErrNoMemory);
    // Tells the request how many entries the buffer has been sized for; the answer may replace
    // this number, which is why it is cut again after the read.
    le::put32(record.Data(), ec::kCount, count);
    if (!ReadConfig(record.Data(), static_cast<std::size_t>(record.Count()))) return false;
    // The configuration may have grown since the status was read: keep what the record holds.
    le::put32(record.Data(), ec::kCount, EnclosureConfigCount(record.Data(), static_cast<std::size_t>(record.Count())));
    return true;
}

// Sends just the bytes that count entries need. After a removal the buffer is longer than that,
// and its unused tail stays behind.
bool CEnclosure::WriteConfigRecord(std::uint8_t* record, std::uint32_t count) {
    le::put32(record, ec::kCount, count);
    return WriteConfig(record, ec::size(count));
}

bool CEnclosure::SetConfigNames(const char* vendor, const char* name) {
    if (kind_ != kKindFaultBus) return Fail(vemorErrNotSupported);
    // Both texts are checked before the first request, so a bad one changes nothing on the
    // controller.
    if (!FitsText(vendor) || !FitsText(name)) return Fail(vemorErrInvalidParameter);
    KRXArray<std::uint8_t> record;
    // The record is written as a whole, so the entries have to be read first and sent back along
    // with the new texts.
    if (!LoadConfig(record)) return false;
    le::putText(record.Data(), ec::kVendor, ec::kVendorSize, vendor);
    le::putText(record.Data(), ec::kName, ec::kNameSize, name);
    return WriteConfigRecord(record.Data(), le::get32(record.Data(), ec::kCount));
}

bool CEnclosure::ReplaceConfigEntries(const EnclosureConfigEntry* entries, int count) {
    if (kind_ != kKindFaultBus) return Fail(vemorErrNotSupported);
    // A count of 0 is allowed, even with a null pointer, and writes a configuration that has its
    // texts but no entries.
    if (count < 0 || static_cast<std::size_t>(count) > ec::kMaxEntries || (count > 0 && !entries))
        return Fail(vemorErrInvalidParameter);
    KRXArray<std::uint8_t> old;
    if (!LoadConfig(old)) return false;
    if (!WriteConfig24(old.Data(), static_cast<std::size_t>(old.Count()))) return false;
    KRXArray<std::uint8_t> fresh;
    if (!fresh.SetSize(static_cast<int>(ec::size(static_cast<std::size_t>(count))))) return Fail(vemorErrNoMemory);
    // Carries the vendor and the name over in one copy, which relies on the name field directly
    // following the vendor field.
    std::memcpy(fresh.Data() + ec::kVendor, old.Data() + ec::kVendor, ec::kVendorSize + ec::kNameSize);
    for (int i = 0; i < count; ++i) PutEntry(fresh.Data(), static_cast<std::size_t>(i), entries[i]);
    return WriteConfigRecord(fresh.Data(), static_cast<std::uint32_t>(count));
}

bool CEnclosure::RemoveConfigDevices(const EnclosureConfigDevice* devices, int count, int* removed) {
    // Set at the start, so every early failure reports 0 removed entries.
    if (removed) *removed = 0;
    if (kind_ != kKindFaultBus) return Fail(vemorErrNotSupported);
    if (count < 0 || (count > 0 && !devices)) return Fail(vemorErrInvalidParameter);
    KRXArray<std::uint8_t> record;
    if (!LoadConfig(record)) return false;
    std::uint8_t* p = record.Data();
    if (!WriteConfig24(p, static_cast<std::size_t>(record.Count()))) return false;
    // Counts down as entries go, so the inner loop does not run into the zeroed places at the end.
    // LoadConfig has already cut the number to what the record holds.
    std::uint32_t entries = le::get32(p, ec::kCount);
    int gone = 0;
    for (int d = 0; d < count; ++d)
        for (std::uint32_t i = 0; i < entries; ++i) {
            const EnclosureConfigEntry entry = EnclosureConfigEntryAt(p, i);
            // Slot and enclosure number are not compared; channel and target alone identify the
            // disk. A device without an entry is passed over and is no error.
            if (entry.channel != devices[d].channel || entry.target != devices[d].target) continue;
            DeleteEntry(p, i, entries);
            --entries;
            ++gone;
            // One entry goes per listed device. With entries for targets 1, 2, 3 on channel 0 and
            // the devices 0/2 and 1/5, one entry is deleted, gone is 1 and two entries are written
            // back.
            break;
        }
    // Reported before the final write, so the number can be above 0 although the call then returns
    // false.
    if (removed) *removed = gone;
    // Also when the last entry went: an empty configuration must reach the controller too.
    if (gone == 0) return Keep(krxSuccess);
    return WriteConfigRecord(p, entries);
}
