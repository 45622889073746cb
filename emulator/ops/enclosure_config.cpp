// Non-intelligent enclosures on the fault bus: the configuration the
// controller stores for each (vendor, name and the disks in its slots),
// read with 0x20021 and written with 0x20020 or 0x20024, and its status
// (0x20022), which tells how many disks it configures. Both writes replace
// the whole configuration.
#include <rqdx/le_bytes.h>
#include <rqdx/records/enclosure.h>

#include <string>
#include <vector>

#include "model/enclosures.h"
#include "ops/ops.h"
#include "records/enclosure_records.h"

namespace rqdxemu {

namespace {

namespace ec = rqdx::enclosureconfig;
namespace st = rqdx::enclosurestatus;
namespace er = enclosurerecords;

Enclosure* faultBusAt(Controller& c, std::uint32_t address) {
    Enclosure* e = enclosureAt(c, address);
    return e && e->kind == kEnclosureFaultBus ? e : nullptr;
}

// The caller's length decides how much of the configuration it gets; the
// count word always tells the whole.
void getConfig(CommandContext& ctx) {
    const auto data = ctx.data();
    if (data.size() < ec::kHeadSize) return ctx.setStatus(kStatusInvalidRequest);
    const Enclosure* e = faultBusAt(ctx.controller(), le::get32(data.data(), ec::kAddress));
    if (!e) return ctx.setStatus(kStatusNoSuchObject);
    ctx.answer(er::encodeConfig(ctx.controller(), *e));
}

std::string textOf(const std::uint8_t* record, std::size_t at, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(record) + at, le::textLength(record, at, size - 1));
}

void setConfig(CommandContext& ctx) {
    const auto data = ctx.data();
    if (data.size() < ec::kHeadSize) return ctx.setStatus(kStatusInvalidRequest);
    const std::uint8_t* p = data.data();
    Controller& c = ctx.controller();
    Enclosure* e = faultBusAt(c, le::get32(p, ec::kAddress));
    if (!e) return ctx.setStatus(kStatusNoSuchObject);
    const std::uint32_t count = le::get32(p, ec::kCount);
    if (count > ec::kMaxEntries || ec::size(count) > data.size()) return ctx.setStatus(kStatusInvalidRequest);
    std::vector<FaultBusEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = ec::entry(i);
        FaultBusEntry entry{le::get32(p, at + ec::kEntryEnclosure), p[at + ec::kEntryChannel],
                            p[at + ec::kEntryTarget], p[at + ec::kEntrySlot]};
        if (p[at + ec::kEntryMark] != ec::kEntryMarkValue || entry.channel >= c.channels.size())
            return ctx.setStatus(kStatusInvalidRequest);
        entries.push_back(entry);
    }
    e->vendor = textOf(p, ec::kVendor, ec::kVendorSize);
    e->product = textOf(p, ec::kName, ec::kNameSize);
    e->entries = std::move(entries);
    ctx.markDirty();
}

void getStatus(CommandContext& ctx) {
    const auto data = ctx.data();
    if (data.size() < st::kSize) return ctx.setStatus(kStatusInvalidRequest);
    const Enclosure* e = faultBusAt(ctx.controller(), le::get32(data.data(), st::kAddress));
    if (!e) return ctx.setStatus(kStatusNoSuchObject);
    ctx.answer(er::encodeStatus(ctx.controller(), *e));
}

constexpr OpEntry kEnclosureConfigOps[] = {
    {0x20020, "enclosure configuration write", setConfig},
    {0x20021, "enclosure configuration", getConfig},
    {0x20022, "enclosure configuration status", getStatus},
    {0x20024, "enclosure configuration rewrite", setConfig},
};

}  // namespace

std::span<const OpEntry> enclosureConfigOps() { return kEnclosureConfigOps; }

}  // namespace rqdxemu
