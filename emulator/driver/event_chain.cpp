// The driver's event request (ioctl 0x4A08): the code, the chain handle
// and the 294-byte event record.
//
// Two readers share the log. The console walks it by chain handle (code 0):
// -1 names the first event, each answer carries the handle of the event
// after it, -1 after the last; a handle that names no event (the log was
// cleared, or the event gave way to newer ones) reads as the end. The
// daemon polls (code 2) for the next event that no poller has had yet,
// whatever it passes as handle; the driver keeps that place across
// processes. Code 254 clears the log.
#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include "driver/requests.h"
#include "records/event_record.h"

namespace rqdxemu {

namespace {

namespace ev = rqdx::event;
namespace er = rqdx::eventrecord;

using Events = std::vector<Event>;

Events::const_iterator byHandle(const Events& events, std::uint32_t handle) {
    if (handle == er::kChainEnd) return events.begin();
    return std::find_if(events.begin(), events.end(), [&](const Event& e) { return e.id == handle; });
}

Events::const_iterator firstAfter(const Events& events, std::uint32_t id) {
    return std::find_if(events.begin(), events.end(), [&](const Event& e) { return e.id > id; });
}

// Answers with the event at it (or none at the end) and the handle of the one after it.
void answer(std::uint8_t* rec, const Events& events, Events::const_iterator it, std::int64_t now) {
    std::span<std::uint8_t, er::kSize> record(rec + ev::kRecord, er::kSize);
    if (it == events.end()) {
        std::memset(record.data(), 0, er::kSize);
        le::put32(rec, ev::kValue, er::kChainEnd);
        return;
    }
    eventrecord::encode(*it, now, record);
    const auto next = std::next(it);
    le::put32(rec, ev::kValue, next == events.end() ? er::kChainEnd : next->id);
}

}  // namespace

void describeEvent(const void* arg, TraceEntry& t) {
    t.object = le::get32(arg, ev::kCode);
    t.length = ev::kRecordSize;
}

int serveEvent(Request& r) {
    auto* rec = static_cast<std::uint8_t*>(r.arg);
    EventLog& log = r.world.eventLog;
    switch (le::get32(rec, ev::kCode)) {
        case er::kCodeWalk:
            answer(rec, log.events, byHandle(log.events, le::get32(rec, ev::kValue)), r.now);
            return 0;
        case er::kCodeNext: {
            const auto it = firstAfter(log.events, log.delivered);
            answer(rec, log.events, it, r.now);
            if (it != log.events.end()) {
                log.delivered = it->id;
                r.dirty = true;
            }
            return 0;
        }
        case er::kCodeClear:
            if (!log.events.empty()) {
                log.events.clear();
                r.dirty = true;
            }
            answer(rec, log.events, log.events.end(), r.now);
            return 0;
        default: return EINVAL;
    }
}

}  // namespace rqdxemu
