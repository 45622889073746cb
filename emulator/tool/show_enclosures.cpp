/*
 * Prints the enclosure and fault bus part of a controller's summary. printEnclosures goes through
 * the enclosures first, then shows the fault bus bytes of the stored and the running configuration
 * block, and ends with the fault bus channels, the LED test and the write-back cache of each host
 * drive.
 */
#include "tool/show_enclosures.h"

#include <cinttypes>
#include <string>

#include <rqdx/records/controller_settings.h>

#include "records/config_block.h"

namespace rqdxemu {

namespace {

namespace blk = rqdx::settings::block;

// A kind other than the two tested here is shown as "intelligent".
const char* kindText(std::uint8_t kind) {
    return kind == kEnclosureSafte ? "SAF-TE" : kind == kEnclosureFaultBus ? "non-intelligent" : "intelligent";
}

// The device reference is read only for a used slot.
std::string slotText(const EnclosureSlot& s) {
    if (!s.used) return "free";
    return "channel " + std::to_string(s.device.channel) + " target " + std::to_string(s.device.target);
}

void printEnclosure(std::FILE* out, const Enclosure& e) {
    std::fprintf(out, "    enclosure at channel %u target %u: %s %s, %s, %zu slots\n", e.channel, e.target,
                 e.vendor.c_str(), e.product.c_str(), kindText(e.kind), e.slots.size());
    // A fault bus enclosure is described by its configuration entries, so the function returns
    // before the slot, alarm and door lines.
    if (e.kind == kEnclosureFaultBus) {
        std::fprintf(out, "      configuration: vendor \"%s\" name \"%s\", %zu entries\n", e.vendor.c_str(),
                     e.product.c_str(), e.entries.size());
        for (const FaultBusEntry& en : e.entries)
            std::fprintf(out, "      entry: enclosure %" PRIu32 " channel %u target %u slot %u\n", en.enclosure,
                         en.channel, en.target, en.slot);
        return;
    }
    for (std::size_t i = 0; i < e.slots.size(); ++i)
        std::fprintf(out, "      slot %zu (target %u): %s\n", i, e.slots[i].target, slotText(e.slots[i]).c_str());
    // Whether the part exists is tested first: without an alarm or a door lock the text is "none",
    // whatever the state flag holds.
    std::fprintf(out, "      alarm %s, door %s\n", !e.hasAlarm ? "none" : e.alarm ? "on" : "off",
                 !e.hasDoorLock ? "none" : e.doorLocked ? "locked" : "unlocked");
}

void printFaultBusBlock(std::FILE* out, const char* which, const Controller& c, const Bytes& kept) {
    // The bytes shown come from the block that configblock::answer builds from the controller and
    // the kept bytes, not from the kept bytes directly.
    const Bytes block = configblock::answer(c, kept);
    const auto& b = block.bytes;
    std::fprintf(out, "    fault bus block %s: auto hot plug %u, SHELF monitoring %u, SHELF alarm %u, enable", which,
                 b[blk::kFaultBusSwitch2], b[blk::kFaultBusSwitch0], b[blk::kFaultBusSwitch1]);
    // Bounded twice: by the channels the controller has and by the number of enable bytes the
    // block provides, so the index stays within those bytes.
    for (std::size_t ch = 0; ch < c.channels.size() && ch < blk::kChannels; ++ch)
        std::fprintf(out, " %u", b[blk::kFaultBusEnable + ch]);
    std::fprintf(out, "; cluster mask 0x%02x\n", b[blk::kClusterMask]);
}

}  // namespace

void printEnclosures(std::FILE* out, const Controller& c) {
    for (const Enclosure& e : c.enclosures) printEnclosure(out, e);
    printFaultBusBlock(out, "1 (stored)", c, c.config1);
    printFaultBusBlock(out, "2 (running)", c, c.config2);
    for (const Channel& ch : c.channels)
        if (ch.faultBus)
            std::fprintf(out, "    fault bus channel %u: swap counter %" PRIu32 ", SHELF %s\n", ch.number,
                         ch.swapCounter, ch.shelfFault ? "fault" : "ok");
    if (c.faultBusTest.on)
        std::fprintf(out, "    LED test: channel %u code %u\n", c.faultBusTest.channel, c.faultBusTest.code);
    else
        std::fprintf(out, "    LED test: off\n");
    // The bit is inverted: set means that the cache is off. Attributes 0x03 print "off", 0x02
    // prints "on".
    for (const HostDrive& h : c.hostDrives)
        std::fprintf(out, "    host drive %u write-back cache %s\n", h.number, (h.attributes & 0x01) ? "off" : "on");
}

}  // namespace rqdxemu
