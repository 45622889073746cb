/*
 * Prints the text report of a world to a stdio stream, reading the model through const references
 * only. printSummary writes the header and clock, calls printController for each controller, and
 * ends with the long operations, events, faults and the trace switch. printController writes the
 * controller, flash and channel lines itself and leaves devices, drives, enclosures, settings and
 * load to the other show units. Lines go straight to the stream, so the order of the calls is the
 * order of the report.
 */
#include "tool/show.h"

#include <cinttypes>

#include "model/clock.h"
#include "model/events.h"
#include "model/longops.h"
#include "tool/show_drives.h"
#include "tool/show_enclosures.h"
#include "tool/show_settings.h"
#include "tool/show_load.h"

namespace rqdxemu {

namespace {

// A type other than the two tested here falls through to "SCSI", so a new channel type would show
// under that name until it gets a test of its own.
const char* channelKind(const Channel& ch) {
    return ch.type == kChannelFibre ? "Fibre Channel" : ch.type == kChannelSata ? "SATA" : "SCSI";
}

// Each line appears only if its part of the controller has something to tell; a controller with no
// counts, locks, strict mode or waiting arrivals adds nothing to the report.
void printModes(std::FILE* out, const Controller& c) {
    const DriverHotPlug& hp = c.driverHotPlug;
    // The sum of the four counters decides, not the lists: once a call has been counted the line
    // stays, and an emptied list then reads "-".
    if (hp.listOn + hp.listOff + hp.entryOn + hp.entryOff > 0)
        std::fprintf(out, "    driver hot plug: host drives %s, channels %s (list on/off %u/%u, entry on/off %u/%u)\n",
                     numberList(hp.hostDrives).c_str(), numberList(hp.channels).c_str(), hp.listOn, hp.listOff,
                     hp.entryOn, hp.entryOff);
    const ConfigModes& cm = c.configModes;
    if (cm.announcements > 0) {
        std::fprintf(out,
                     "    configuration modes: %" PRIu64 " announcements, %u unmatched ends, active:", cm.announcements,
                     cm.unmatchedEnds);
        for (const ActiveConfigMode& m : cm.active) std::fprintf(out, " %u/%u", m.mode, m.callerValue);
        std::fprintf(out, "%s\n", cm.active.empty() ? " none" : "");
    }
    const Locks& l = c.locks;
    // Strict mode is left out of this test because it has a line of its own below, which appears
    // even while every lock is free.
    if (l.configuration || !l.drives.empty() || l.exclusiveLevel || l.enclosure)
        std::fprintf(out, "    locks: configuration %s, drives %zu, exclusive %u, enclosure %s\n",
                     l.configuration ? "held" : "free", l.drives.size(), l.exclusiveLevel,
                     l.enclosure ? "held" : "free");
    if (l.strict) std::fprintf(out, "    strict: drive changes while no maintenance lock is held are refused\n");
    if (c.hotPlug.fibreNotReady > 0)
        std::fprintf(out, "    fibre channel: the next %u hot-plug preparations answer not ready\n", c.hotPlug.fibreNotReady);
    for (const PendingArrival& p : c.hotPlug.arrivals)
        std::fprintf(out, "    plugged in, not yet scanned: channel %u target %u, %" PRIu64 " sectors of %u bytes\n",
                     p.channel, p.device.target, p.device.capacity, p.device.sectorSize);
}

// The image each flash area holds and whether a session holds the flash open.
void printFlash(std::FILE* out, const Controller& c) {
    // The version is packed in bytes: bits 24-31, 16-23 and 0-7 are printed, bits 8-15 are not.
    // 0x02070005 prints as 2.07.05. The shift binds tighter than the mask, so no parentheses are
    // needed.
    for (const FlashArea& a : c.flash.areas)
        std::fprintf(out, "  flash %s: image %u.%02u.%02u, %" PRIu32 " KB\n", a.name.c_str(), a.imageVersion >> 24 & 0xFF,
                     a.imageVersion >> 16 & 0xFF, a.imageVersion & 0xFF, a.sizeKb);
    if (c.flash.open)
        std::fprintf(out, "  flash open, handle %" PRIu32 "\n", c.flash.handle);
    else
        std::fprintf(out, "  flash closed\n");
}

void printController(std::FILE* out, std::size_t number, const Controller& c) {
    // The cache size is kept in bytes, and the shift by 20 gives whole megabytes: 0x08000000
    // prints as 128 MB.
    std::fprintf(out,
                 "Controller %zu: %s, serial %08" PRIX32 ", firmware %u.%02u.%02u build %03" PRIX32
                 " (level 0x%04X, parameter version %" PRIu32 "%s), cache %" PRIu32 " MB\n",
                 number, c.name.c_str(), c.serialNumber, firmwareMajor(c), firmwareMinor(c), firmwareSubVersion(c),
                 c.firmware.build, c.firmware.level, parameterVersion(c), isWide(c) ? ", wide" : "", c.cacheSize >> 20);
    // The strings built in the argument list live until the whole fprintf statement ends, which is
    // what keeps their c_str() pointers valid for the call.
    std::fprintf(out, "  bus code 0x%02X, family 0x%02X, PCI %u/%u; battery %s; hot plug %s\n", c.bus.code,
                 c.bus.family, c.bus.pciBus, c.bus.pciDevice,
                 c.battery.present ? (std::to_string(c.battery.chargePercent) + "% charged").c_str() : "none",
                 hotPlugPhaseText(c).c_str());
    printFlash(out, c);
    for (const Channel& ch : c.channels) {
        std::fprintf(out, "    channel %u: %s, bus type %u, address 0x%08" PRIX32 ", own ID %u\n", ch.number,
                     channelKind(ch), ch.busType, ch.address, ch.ownId);
        printDevices(out, ch);
    }
    printDrives(out, c);
    printEnclosures(out, c);
    printModes(out, c);
    printSettings(out, c);
    printLoad(out, c);
}

// Text wins over data: bytes are shown only if the text is empty, and an event with neither prints
// as text "". Bytes 0a and ff give "data 0a ff".
std::string eventSummary(const Event& e) {
    if (!e.text.empty() || e.data.bytes.empty()) return "text \"" + e.text + "\"";
    std::string text = "data";
    // Holds exactly one step of the loop: a space, two hex digits and the terminating zero.
    char byte[4];
    for (std::uint8_t b : e.data.bytes) {
        std::snprintf(byte, sizeof byte, " %02x", b);
        text += byte;
    }
    return text;
}

}  // namespace

std::string describeEvent(const Event& e) {
    // With ten-digit numbers and twenty-character times the head takes 118 characters, so it fits.
    // The summary, which has no upper length, is appended as a string instead.
    char head[160];
    std::snprintf(head, sizeof head, "#%u source %u index %u count %u first %" PRId64 " last %" PRId64 ": ", e.id,
                  e.source, e.index, e.count, e.first, e.last);
    return head + eventSummary(e);
}

void printSummary(std::FILE* out, const World& w, const std::string& stateFile) {
    std::fprintf(out, "State file %s (preset \"%s\", generation %" PRIu64 ")\n", stateFile.c_str(), w.preset.c_str(),
                 w.generation);
    if (w.clock.mode == ClockMode::manual)
        std::fprintf(out, "Clock: manual at %" PRId64 "\n", w.clock.manualNow);
    else
        std::fprintf(out, "Clock: real (%" PRId64 ")\n", clockNow(w));
    // Major version in bits 8-15, minor in the low byte: 0x0502 prints as 5.02.
    std::fprintf(out, "Driver version %u.%02u, %zu controller(s)\n", (w.driver.version >> 8) & 0xFF,
                 w.driver.version & 0xFF, w.controllers.size());
    for (std::size_t i = 0; i < w.controllers.size(); ++i) printController(out, i, w.controllers[i]);
    // Read once, so that all operations are measured at the same instant and the percentage on a
    // line agrees with the seconds beside it.
    const std::int64_t now = clockNow(w);
    for (const LongOperation& op : w.operations)
        std::fprintf(out, "Operation %u: %s on controller %u object %u, %u%% (%" PRId64 " of %" PRId64 " s)\n", op.id,
                     op.kind.c_str(), op.controller, op.object, progressPercent(op, now), now - op.start, op.duration);
    std::fprintf(out, "Events: %zu\n", w.eventLog.events.size());
    for (const Event& e : w.eventLog.events) std::fprintf(out, "  %s\n", describeEvent(e).c_str());
    // A fault line is put together in order: what it matches, what it answers, how many matches it
    // still lets pass, and whether it acts once. The opcode and the first word appear only if the
    // fault compares them, and a nonzero errno takes precedence over the status.
    for (const Fault& f : w.faults) {
        std::fprintf(out, "Fault: ioctl 0x%04" PRIX32, f.ioctl);
        if (f.matchOpcode) std::fprintf(out, " opcode 0x%" PRIX32, f.opcode);
        if (f.matchWord) std::fprintf(out, " first word 0x%08" PRIX32, f.word);
        if (f.error)
            std::fprintf(out, " fails with errno %d", f.error);
        else
            std::fprintf(out, " answers status 0x%04X", f.status);
        if (f.skip > 0) std::fprintf(out, " after %" PRIu32 " more matches", f.skip);
        std::fprintf(out, "%s\n", f.once ? ", once" : "");
    }
    std::fprintf(out, "Trace: %s\n", w.trace ? "on" : "off");
}

}  // namespace rqdxemu
