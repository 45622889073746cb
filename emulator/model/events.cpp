/*
 * Builds controller events as little-endian data bytes and stores events in the world's log.
 * controllerEvent lays down a zeroed record, the put functions write values into it, and
 * raiseEvent trims it, enters controller events in that controller's service messages, then either
 * counts it onto the newest entry or appends it. Both logs drop their oldest entries when they
 * exceed their limit.
 */
#include "model/events.h"

#include <rqdx/le_bytes.h>

#include <algorithm>
#include <limits>
#include <string>

#include "model/event_texts.h"

namespace rqdxemu {

namespace {

// Grows the data but never shrinks it, filling with zeros, so values may be put in any order of
// offsets without losing earlier ones.
void ensureData(Event& event, std::size_t end) {
    if (event.data.bytes.size() < end) event.data.bytes.resize(std::min(end, kEventDataSize), 0);
}

// Leaves out id, times and count, which the log assigns and which would make a repeat look
// different.
bool sameEvent(const Event& a, const Event& b) {
    return a.source == b.source && a.index == b.index && a.application == b.application && a.data == b.data &&
           a.text == b.text;
}

// A controller's own events also enter its service message log, where the
// report of the controller's information finds them.
void logWithController(World& world, const Event& event, std::int64_t now) {
    if (event.source != kSourceController) return;
    // Data too short for the field counts as adapter 0.
    const std::uint16_t adapter =
        event.data.bytes.size() >= eventdata::kAdapter + 2 ? le::get16(event.data.bytes.data(), eventdata::kAdapter) : 0;
    Controller* c = findController(world, adapter);
    if (!c) return;
    const std::uint16_t number =
        event.data.bytes.size() >= eventdata::kNumber + 2 ? le::get16(event.data.bytes.data(), eventdata::kNumber) : 0;
    ServiceMessage m;
    m.kind = kServiceMessageEvent;
    m.time = now;
    m.source = "Async. event " + std::to_string(number);
    m.text = eventText(event);
    c->serviceMessages.push_back(std::move(m));
    auto& log = c->serviceMessages;
    if (log.size() > kServiceMessagesKept)
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(log.size() - kServiceMessagesKept));
}

}  // namespace

Event controllerEvent(std::uint16_t controller, std::uint16_t number, Severity severity) {
    Event event;
    event.source = kSourceController;
    event.index = kIndexControllerEvents;
    event.data.bytes.assign(kEventDataSize, 0);
    putEventValue16(event, eventdata::kAdapter, controller);
    putEventValue16(event, eventdata::kNumber, number);
    putEventValue32(event, eventdata::kSeverity, static_cast<std::uint32_t>(severity));
    return event;
}

// Values that would not fit the 20 data bytes are dropped, as the record has no room for them.
void putEventValue8(Event& event, std::size_t offset, std::uint8_t value) {
    if (offset + 1 > kEventDataSize) return;
    ensureData(event, offset + 1);
    le::put8(event.data.bytes.data(), offset, value);
}
void putEventValue16(Event& event, std::size_t offset, std::uint16_t value) {
    if (offset + 2 > kEventDataSize) return;
    ensureData(event, offset + 2);
    le::put16(event.data.bytes.data(), offset, value);
}
void putEventValue32(Event& event, std::size_t offset, std::uint32_t value) {
    // Offset 18 would end at byte 22, so nothing is written, not even the part that fits.
    if (offset + 4 > kEventDataSize) return;
    ensureData(event, offset + 4);
    le::put32(event.data.bytes.data(), offset, value);
}

const Event& raiseEvent(World& world, Event event, std::int64_t now) {
    EventLog& log = world.eventLog;
    // Keeps the stored event within the sizes checkWorld demands when a saved world is loaded.
    if (event.text.size() >= kEventTextSize) event.text.resize(kEventTextSize - 1);
    if (event.data.bytes.size() > kEventDataSize) event.data.bytes.resize(kEventDataSize);
    // Comes before the test for a repeat, so each repeat still gets its own service message.
    logWithController(world, event, now);
    if (!log.events.empty() && sameEvent(log.events.back(), event)) {
        Event& newest = log.events.back();
        // Stops at 65535 instead of wrapping to 0.
        if (newest.count < std::numeric_limits<std::uint16_t>::max()) ++newest.count;
        newest.last = now;
        return newest;
    }
    event.id = log.nextId++;
    event.first = now;
    event.last = now;
    event.count = 1;
    log.events.push_back(std::move(event));
    // At least one entry is kept even at capacity 0, since the new event is returned by reference.
    const std::size_t capacity = std::max<std::size_t>(log.capacity, 1);
    if (log.events.size() > capacity)
        log.events.erase(log.events.begin(),
                         log.events.begin() + static_cast<std::ptrdiff_t>(log.events.size() - capacity));
    return log.events.back();
}

}  // namespace rqdxemu
