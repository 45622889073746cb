// The driver's event request (ioctl 0x4A08): the code, the caller's
// position in the event log, and the 294-byte event record.
//
// Reading the chain is not served yet: every read answers as an empty log
// (no event: source 0, position -1 for the end of the log), whatever the
// log holds. Code 254 clears the log.
#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <cstring>

#include "driver/requests.h"

namespace rqdxemu {

namespace {
namespace ev = rqdx::event;
constexpr std::uint32_t kClearLog = 254;
constexpr std::uint32_t kEndOfLog = 0xFFFFFFFF;
}  // namespace

void describeEvent(const void* arg, TraceEntry& t) {
    t.object = le::get32(arg, ev::kCode);
    t.length = ev::kRecordSize;
}

int serveEvent(Request& r) {
    auto* rec = static_cast<std::uint8_t*>(r.arg);
    const std::uint32_t code = le::get32(rec, ev::kCode);
    if (code == kClearLog && !r.world.eventLog.events.empty()) {
        r.world.eventLog.events.clear();
        r.dirty = true;
    }
    le::put32(rec, ev::kValue, kEndOfLog);
    std::memset(rec + ev::kRecord, 0, ev::kRecordSize);
    return 0;
}

}  // namespace rqdxemu
