// The planning of a firmware update: the space check, the variant-table
// compaction and every write the programming will make, worked out from the
// validated image alone. Everything that can refuse an image is decided
// here, before the controller's flash is erased.
#include <vemorlib/firmware.h>

#include <rqdx/le_bytes.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

namespace fh = FirmwareFileHeader;
namespace ch = FirmwareComponentHeader;
namespace ve = FirmwareVariantEntry;

// Turns an image into the writes that programming will replay, without touching the controller.
// CheckFlashSpace must run first, because it settles in the action table which components go to
// the second bank; PlanFirmware then lays out the body upwards from behind the file header, and
// the boot and BIOS parts in a region taken off the top of the budget. Both size the variant table
// through ExtractVariantTable, so the check and the layout agree. BuildFlashHeader and
// FillBootTrailer run later, during programming, since they need the header the controller holds
// at that time.
constexpr std::uint32_t kChunk = 2048;
// Above kTrailerSize, so the trailer fits inside the smallest boot block.
constexpr std::uint32_t kBootMinimum = 64;
// Must not exceed kChunk: the boot data has to stay a single write, because bootWrite names one
// entry and the trailer is filled in there.
constexpr std::uint32_t kBootMaximum = 2048;
constexpr std::size_t kTrailerSize = 28;
constexpr std::uint32_t kTrailerWord = 0x30000008;
// Set on top of the action: 129 is action 1 and 131 is action 3, both for bank 2.
constexpr std::uint8_t kBank2Bit = 0x80;

// Rounds up to a multiple of four, 5 to 8 and 8 to 8, in 64 bits so that sizes near 2^32 do not
// wrap.
std::uint64_t Round4(std::uint64_t n) { return (n + 3) & ~static_cast<std::uint64_t>(3); }
std::uint8_t Low7(std::uint8_t action) { return action & 0x7F; }
bool Written(std::uint8_t action) { return Low7(action) == 1 || Low7(action) == 3; }

// Without an area of their own the BIOS components go with the image.
bool BiosWithImage(const FirmwareControllerFacts& facts, int type) {
    if (facts.separateBios) return false;
    if (type == kFirmwareTypeBios2) return true;
    return type == kFirmwareTypeBios && (facts.boardSubType == 0 || facts.boardSubType == 1);
}

// The device id must match first; what the key is compared with then depends on the bus code. For
// 0xFD and 0xFE the key is byte-swapped, 0x1234 to 0x3412, and held against busWordA. Otherwise
// the key without its low four bits, less 16 and cut to a byte, must equal the bus code, so 0x0120
// gives 18 - 16 = 2.
bool VariantFits(const FirmwareControllerFacts& facts, std::uint16_t deviceId, std::uint16_t key) {
    if (deviceId != facts.busWordD) return false;
    if (facts.busCode == 0xFD || facts.busCode == 0xFE)
        return facts.busWordA == static_cast<std::uint16_t>((key >> 8) | (key << 8));
    return static_cast<std::uint8_t>((key >> 4) - 16) == facts.busCode;
}

// A header copy and data of one component as it goes to the flash.
struct Outgoing {
    std::vector<std::uint8_t> header;
    std::vector<std::uint8_t> data;
    std::uint64_t advance = 0;
};

// Splits data into writes of at most one transfer each.
void AddWrites(std::vector<FirmwarePlannedWrite>* out, std::uint8_t bank, std::uint64_t address,
               const std::uint8_t* data, std::size_t size, bool counted) {
    // 5000 bytes become writes of 2048, 2048 and 904; empty data adds none.
    for (std::size_t at = 0; at < size; at += kChunk) {
        FirmwarePlannedWrite w;
        w.bank = bank;
        w.address = static_cast<std::uint32_t>(address + at);
        w.bytes.assign(data + at, data + at + std::min<std::size_t>(kChunk, size - at));
        w.counted = counted;
        out->push_back(std::move(w));
    }
}

// Header writes are uncounted because the plan's total adds up data sizes alone.
void AddComponent(std::vector<FirmwarePlannedWrite>* out, std::uint8_t bank, std::uint64_t address,
                  const Outgoing& c, bool counted) {
    AddWrites(out, bank, address, c.header.data(), c.header.size(), false);
    AddWrites(out, bank, address + c.header.size(), c.data.data(), c.data.size(), counted);
}

Outgoing Taken(const std::uint8_t* image, const FirmwareComponent& c, std::uint32_t dataBytes) {
    Outgoing o;
    o.header.assign(image + c.offset, image + c.DataOffset());
    o.data.assign(image + c.DataOffset(), image + c.DataOffset() + dataBytes);
    // The last component's next field is an end mark, not a distance.
    o.advance = c.IsLast() ? std::uint64_t{c.headerLength} + c.dataSize : c.next;
    return o;
}

// A variant table goes compacted: its size field the compacted length, its
// next distance what that length takes in the flash, its variants flag off.
Outgoing Compacted(const std::uint8_t* image, const FirmwareComponent& c, std::vector<std::uint8_t> table) {
    Outgoing o;
    o.header.assign(image + c.offset, image + c.DataOffset());
    const auto length = static_cast<std::uint32_t>(table.size());
    le::put32(o.header.data(), ch::kDataSize, length);
    le::put8(o.header.data(), ch::kFlags, static_cast<std::uint8_t>(c.flags & ~ch::kFlagVariants));
    if (c.IsLast()) {
        o.advance = std::uint64_t{c.headerLength} + length;
    } else {
        // A table of 70 bytes behind a header of 40 keeps 70 in its size field, gets 40 + 72 = 112
        // as its next distance and two zero bytes of padding.
        o.advance = c.headerLength + Round4(length);
        le::put32(o.header.data(), ch::kNext, static_cast<std::uint32_t>(o.advance));
        table.resize(static_cast<std::size_t>(Round4(length)), 0);
    }
    o.data = std::move(table);
    return o;
}

}  // namespace

// Builds a table of just the entries that fit this controller: the entries, a zeroed one as
// terminator, then their data. Returns its length; 0 means that no entry fits or the table is
// malformed, and out is then empty.
std::uint32_t ExtractVariantTable(const FirmwareControllerFacts& facts, const std::uint8_t* table,
                                  std::uint32_t length, std::vector<std::uint8_t>* out) {
    out->clear();
    std::vector<std::size_t> kept;
    for (std::size_t at = 0; at + 4 <= length; at += ve::kSize) {
        if (le::get32(table, at) == 0) break;
        if (at + ve::kSize > length) return 0;
        if (VariantFits(facts, le::get16(table, at + ve::kDeviceId), le::get16(table, at + ve::kKey)))
            kept.push_back(at);
    }
    if (kept.empty()) return 0;
    out->assign((kept.size() + 1) * ve::kSize, 0);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const std::uint8_t* entry = table + kept[i];
        const std::uint64_t offset = le::get32(entry, ve::kOffset);
        const std::uint64_t size = le::get32(entry, ve::kLength);
        if (offset > length || size > length - offset) {
            out->clear();
            return 0;
        }
        // Taken afresh for each entry, because the insert below can move the vector's memory.
        std::uint8_t* copy = out->data() + i * ve::kSize;
        std::memcpy(copy, entry, ve::kSize);
        // The present end of the table is where the insert puts this entry's data.
        le::put32(copy, ve::kOffset, static_cast<std::uint32_t>(out->size()));
        out->insert(out->end(), table + offset, table + offset + size);
    }
    return static_cast<std::uint32_t>(out->size());
}

krxStatus CheckFlashSpace(const FirmwareControllerFacts& facts, const std::uint8_t* image,
                          const std::vector<FirmwareComponent>& chain, std::uint8_t* actions, std::uint32_t budget,
                          std::uint32_t bank2Capacity, std::uint32_t keptAllowance) {
    // First fit in chain order: a component too big for what is left of bank 2 loses the top bit,
    // 131 becoming 3, and is counted against the budget below. A smaller one after it may still
    // fit.
    if (bank2Capacity) {
        std::uint64_t used = fh::kSize;
        for (const FirmwareComponent& c : chain) {
            if (c.type > ch::kMaxType) return vemorErrComponentMissing;
            const std::uint8_t a = actions[c.type];
            if (a != 129 && a != 131) continue;
            const std::uint64_t cost = std::uint64_t{c.dataLength} + ch::kSize;
            if (used + cost <= bank2Capacity)
                used += cost;
            else
                actions[c.type] = Low7(a);
        }
    } else {
        for (int type = 0; type < ch::kTypes; ++type) actions[type] = Low7(actions[type]);
    }
    std::uint64_t used = fh::kSize + std::uint64_t{keptAllowance};
    for (const FirmwareComponent& c : chain) {
        if (c.type > ch::kMaxType) return vemorErrUnknownComponent;
        // Components left in bank 2 carry 129 or 131, so the comparison with 1 and 3 leaves them
        // out of the budget.
        const std::uint8_t a = actions[c.type];
        if (BiosWithImage(facts, c.type)) {
            used += std::uint64_t{c.dataSize} + ch::kSize;
        } else if (a == 1 || a == 3) {
            if (c.type != kFirmwareTypeVariants) {
                used += std::uint64_t{c.dataLength} + ch::kSize;
                continue;
            }
            if (c.variantFormat != 2 && c.variantFormat != 3) return vemorErrComponentMissing;
            std::vector<std::uint8_t> table;
            // The compacted size counts, not the one in the file, which could refuse an image that
            // fits.
            const std::uint32_t n = ExtractVariantTable(facts, image + c.DataOffset(), c.dataLength, &table);
            if (n == 0) return vemorErrComponentMissing;
            used += Round4(n) + ch::kSize;
        }
    }
    return used > budget ? vemorErrNoFreeSpace : krxSuccess;
}

// Fills the first 16 of the last 28 bytes. The word PlanFirmware put at trailer offset 20 has to
// survive, so nothing here may reach it.
void FillBootTrailer(const FirmwareControllerFacts& facts, const std::uint8_t* header, std::uint8_t* boot,
                     std::size_t size) {
    if (size < kTrailerSize) return;
    std::uint8_t* t = boot + size - kTrailerSize;
    le::put8(t, 0, 2);
    le::put8(t, 1, 1);
    le::put8(t, 2, le::get8(header, fh::kTrailerByte23));
    le::put8(t, 3, le::get8(header, fh::kTrailerByte20));
    le::put32(t, 4, kTrailerWord);
    le::put32(t, 8, (static_cast<std::uint32_t>(le::get16(header, fh::kIdentityB)) << 16) |
                        le::get16(header, fh::kIdentityA));
    le::put16(t, 12, static_cast<std::uint16_t>(facts.busCode >> 4));
    le::put16(t, 14, le::get16(header, fh::kIdentityC));
}

void BuildFlashHeader(const FirmwareControllerFacts& facts, const FirmwareFileRecord& record,
                      const std::uint8_t* current, std::uint8_t* out) {
    std::uint8_t image[fh::kSize];
    for (int i = 0; i < fh::kWords; ++i) le::put32(image, static_cast<std::size_t>(i) * 4, record.header[i]);
    // Starting from the controller's current header keeps the fields not set below as they are in
    // the flash.
    std::memcpy(out, current, fh::kSize);
    le::put32(out, fh::kVersion, record.ImageVersion());
    le::put8(out, fh::kImageByte18, le::get8(image, fh::kImageByte18));
    le::put8(out, fh::kImageByte22, le::get8(image, fh::kImageByte22));
    le::put16(out, fh::kFlags, static_cast<std::uint16_t>(le::get16(image, fh::kFlags) & ~fh::kFlagCleared));
    le::put8(out, fh::kFlashByte21, 0xFF);
    std::uint8_t mirror = le::get8(out, fh::kMirrorByte);
    mirror = facts.infoByte19 ? (mirror | fh::kMirrorBit) : (mirror & ~fh::kMirrorBit);
    le::put8(out, fh::kMirrorByte, mirror);
}

// Works on copies of the plan and the actions and stores both at the end, so a refusal leaves the
// record with an empty plan and its actions unchanged.
krxStatus PlanFirmware(const FirmwareControllerFacts& facts, FirmwareFileRecord* record) {
    record->plan = FirmwarePlan{};
    const std::uint8_t* image = record->image.data();
    const std::vector<FirmwareComponent>& chain = record->chain;
    std::uint8_t actions[ch::kTypes];
    std::memcpy(actions, record->actions, sizeof actions);
    const bool banks = !facts.OldFlashProtocol();
    FirmwarePlan plan;

    std::uint64_t total = 0;
    for (const FirmwareComponent& c : chain) {
        if (!Written(actions[c.type])) continue;
        total += c.dataSize;
        // The validation leaves at least the terminator's four bytes.
        if (c.type == kFirmwareTypeVariants && le::get16(image, c.DataOffset()) != facts.busWordD)
            return vemorErrNotSupported;
    }
    if (total > 0xFFFFFFFF) return vemorErrNoFreeSpace;
    plan.total = static_cast<std::uint32_t>(total);

    // Indexed by bank number, so entry 0 is unused; both banks start behind the file header.
    std::uint64_t address[3] = {0, fh::kSize, fh::kSize};
    const FirmwareComponent* boot = nullptr;
    const FirmwareComponent* bios = nullptr;
    std::uint64_t setAside = 0;
    for (const FirmwareComponent& c : chain) {
        if (!Written(actions[c.type]) && !BiosWithImage(facts, c.type)) continue;
        if (c.type == kFirmwareTypeBootBlock || c.type == kFirmwareTypeBios || c.type == kFirmwareTypeBios2) {
            (c.type == kFirmwareTypeBootBlock ? boot : bios) = &c;
            setAside += std::uint64_t{c.headerLength} + c.dataSize;
            continue;
        }
        Outgoing o;
        if (c.type == kFirmwareTypeVariants) {
            std::vector<std::uint8_t> table;
            if (ExtractVariantTable(facts, image + c.DataOffset(), c.dataLength, &table) == 0)
                return vemorErrComponentMissing;
            o = Compacted(image, c, std::move(table));
        } else {
            o = Taken(image, c, c.dataLength);
        }
        const std::uint8_t bank = banks && (actions[c.type] & kBank2Bit) ? 2 : 1;
        AddComponent(&plan.body, bank, address[bank], o, true);
        address[bank] += o.advance;
        // A later component of the same type is then skipped, and the closing check is satisfied.
        actions[c.type] = 2;
    }
    // Checked before the subtraction, which would otherwise wrap. A budget of 0x80000 with 0x1000
    // set aside leaves 0x7F000.
    if (setAside > record->budget) return vemorErrNoFreeSpace;
    plan.budget = record->budget - static_cast<std::uint32_t>(setAside);

    if (record->keptData) {
        Outgoing kept;
        kept.header.assign(record->keptHeader, record->keptHeader + ch::kSize);
        kept.data.assign(record->keptData.get(), record->keptData.get() + record->keptLength);
        const std::uint8_t headerLength = le::get8(record->keptHeader, ch::kHeaderLength);
        AddWrites(&plan.body, 1, address[1], kept.header.data(), kept.header.size(), false);
        // The data starts where the component's own header length says, even if that is more than
        // the ch::kSize bytes of header written.
        AddWrites(&plan.body, 1, address[1] + headerLength, kept.data.data(), kept.data.size(), false);
        address[1] += std::uint64_t{headerLength} + record->keptLength;
    }
    // The image must end below the set-aside region, and bank 2 inside its capacity.
    if (address[1] > plan.budget) return vemorErrNoFreeSpace;
    // An address[2] still at fh::kSize means bank 2 is unused, and a capacity of 0 must not refuse
    // that.
    if (address[2] > fh::kSize && address[2] > record->bank2Capacity) return vemorErrNoFreeSpace;

    std::uint64_t at = plan.budget;
    if (bios) {
        if (bios->dataSize > kChunk) return vemorErrNoFreeSpace;
        Outgoing o = Taken(image, *bios, bios->dataSize);
        AddComponent(&plan.tail, 1, at, o, false);
        at += std::uint64_t{bios->headerLength} + bios->dataSize;
        actions[bios->type] = 2;
    }
    if (boot) {
        // The trailer goes at the end of the data size, so the size must be
        // the length that is written, and leave room for it.
        if (boot->dataLength < kBootMinimum || boot->dataLength > kBootMaximum || boot->dataSize != boot->dataLength)
            return vemorErrNoFreeSpace;
        Outgoing o = Taken(image, *boot, boot->dataSize);
        std::uint8_t* trailer = o.data.data() + o.data.size() - kTrailerSize;
        // The length from the start of the set-aside region to the end of the boot block: 1040
        // bytes of BIOS, a header of 40 and 512 of data give 1592.
        le::put32(trailer, 20, static_cast<std::uint32_t>(at - plan.budget + boot->headerLength + boot->dataSize));
        AddWrites(&plan.tail, 1, at, o.header.data(), o.header.size(), false);
        // Taken between the two calls, so it is the index of the data write and not of the header.
        plan.bootWrite = static_cast<int>(plan.tail.size());
        AddWrites(&plan.tail, 1, at + boot->headerLength, o.data.data(), o.data.size(), false);
        actions[kFirmwareTypeBootBlock] = 2;
    }
    // Types absent from the image are checked too: a leftover 0 or 1 means a component is missing,
    // while a leftover 3 is accepted.
    for (std::uint8_t a : actions)
        if (Low7(a) != 2 && Low7(a) != 3) return vemorErrComponentMissing;

    plan.planned = true;
    record->plan = std::move(plan);
    std::memcpy(record->actions, actions, sizeof actions);
    return krxSuccess;
}
