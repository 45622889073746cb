/*
 * Takes an ioctl from its number to its answer. serveRequest splits the number into code and size,
 * finishes operations that are due, finds the code's table entry, lets it describe the argument
 * for the trace, and then either applies an injected fault or calls the entry's serve function.
 * Handlers return an errno, with 0 for success, and raise the request's dirty flag when they
 * change the world.
 */
#include "driver/requests.h"

#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <cerrno>

#include "driver/faults.h"
#include "model/longops.h"
#include "records/bus_info.h"

namespace rqdxemu {

namespace {

// Requests whose argument is one u32 the driver writes.
void describeWord(const void*, TraceEntry& t) { t.length = 4; }

int serveDriverVersion(Request& r) {
    le::put32(r.arg, 0, r.world.driver.version);
    return 0;
}

int serveControllerCount(Request& r) {
    le::put32(r.arg, 0, static_cast<std::uint32_t>(r.world.controllers.size()));
    return 0;
}

void describeDriverValue(const void* arg, TraceEntry& t) {
    t.controller = le::get8(arg, rqdx::value::kController);
    t.object = le::get8(arg, rqdx::value::kValue);
    t.length = rqdx::value::kAnswerSize;
}

int serveDriverValue(Request& r) {
    Controller* c = findController(r.world, le::get8(r.arg, rqdx::value::kController));
    if (!c) return ENXIO;
    const std::uint8_t selector = le::get8(r.arg, rqdx::value::kValue);
    // A selector that is not configured answers 0 and still succeeds; if one is listed twice, the
    // last value wins.
    std::uint32_t answer = 0;
    for (const DriverValue& v : c->driverValues)
        if (v.selector == selector) answer = v.value;
    le::put32(r.arg, rqdx::value::kAnswer, answer);
    return 0;
}

void describeBusInfo(const void* arg, TraceEntry& t) {
    t.controller = le::get16(arg, rqdx::businfo::kController);
    t.length = le::get16(arg, rqdx::businfo::kRecordSize);
}

int serveBusInfo(Request& r) {
    // The caller states its record's size, and this is checked before encode is given kSize bytes
    // of the caller's memory to fill.
    if (le::get16(r.arg, rqdx::businfo::kRecordSize) != rqdx::businfo::kSize) return EINVAL;
    Controller* c = findController(r.world, le::get16(r.arg, rqdx::businfo::kController));
    if (!c) return ENXIO;
    businfo::encode(*c, std::span<std::uint8_t, businfo::kSize>(static_cast<std::uint8_t*>(r.arg), businfo::kSize));
    return 0;
}

// Each row pairs a code with a describe function, which fills the trace, and a serve function,
// which answers. A new request needs a row here, or it ends in ENOTTY.
constexpr IoctlEntry kIoctls[] = {
    {rqdx::kIoctlCommand, "controller command", describeCommand, serveCommand},
    {rqdx::kIoctlDriverVersion, "driver version", describeWord, serveDriverVersion},
    {rqdx::kIoctlDriverValue, "driver value", describeDriverValue, serveDriverValue},
    {rqdx::kIoctlControllerCount, "controller count", describeWord, serveControllerCount},
    {rqdx::kIoctlHotPlug, "hot-plug identifiers", describeHotPlug, serveHotPlug},
    {rqdx::kIoctlEvent, "event", describeEvent, serveEvent},
    {rqdx::kIoctlBusInfo, "bus information", describeBusInfo, serveBusInfo},
    {rqdx::kIoctlConfigMode, "configuration mode", describeConfigMode, serveConfigMode},
};

}  // namespace

const IoctlEntry* findIoctl(std::uint32_t code) {
    for (const auto& e : kIoctls)
        if (e.code == code) return &e;
    return nullptr;
}

int serveRequest(Request& r, unsigned long number) {
    const auto code = static_cast<std::uint32_t>(number & rqdx::kRequestCodeMask);
    // serveHotPlug tells its two record forms apart by this size.
    r.size = (number >> rqdx::kRequestSizeShift) & rqdx::kRequestSizeMask;
    r.trace.ioctl = code;
    // Done before the lookup, so the handler sees finished operations as finished, and even a
    // refused request can leave the world dirty.
    if (completeDueOperations(r.world, r.now)) r.dirty = true;
    const IoctlEntry* entry = findIoctl(code);
    int error = 0;
    if (!entry) {
        error = ENOTTY;
    } else if (!r.arg) {
        error = EFAULT;
    } else {
        // Has to come before the fault lookup, which takes the opcode or event code from the trace
        // filled here.
        entry->describe(r.arg, r.trace);
        const bool isCommand = code == rqdx::kIoctlCommand;
        // An event request's code (walk, next, clear) stands in for an opcode.
        const bool isEvent = code == rqdx::kIoctlEvent;
        const FaultRequest asked{code, isCommand, isEvent ? r.trace.object : r.trace.opcode,
                                 isCommand ? commandFirstWord(r.arg) : std::optional<std::uint32_t>(),
                                 isCommand || isEvent};
        // A fault that fires replaces serve altogether, so the request has none of its usual
        // effects. An errno takes precedence over a status.
        if (auto fault = takeFault(r.world, asked, r.dirty)) {
            if (fault->error != 0) {
                error = fault->error;
            } else if (isCommand) {
                answerCommandStatus(r.arg, fault->status);
                r.trace.status = fault->status;
            } else {
                error = EIO;  // a status means nothing outside a command
            }
        } else {
            error = entry->serve(r);
        }
    }
    // For a command answered with a failing status this stays 0; the trace holds that status
    // separately.
    r.trace.error = error;
    return error;
}

}  // namespace rqdxemu
