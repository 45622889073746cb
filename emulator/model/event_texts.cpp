/*
 * Turns an event into its log line. An event's own text wins; otherwise the number in its data
 * picks a table format, whose placeholders are filled with values read from the same data, and a
 * number outside the table gets a generic line. Data too short for a field reads as 0 instead of
 * failing.
 */
#include "model/event_texts.h"

#include <rqdx/le_bytes.h>


#include "model/events.h"

namespace rqdxemu {

namespace {

// Where a value sits among the event's values, and its width; width 0 ends the list.
struct Value {
    std::size_t offset;
    std::size_t width;
};

struct EventText {
    std::uint16_t number;
    const char* format;  // one %u per value
    // fill reads as many values as the format has placeholders and does not look for width 0, so
    // format and values must be kept in step.
    Value values[2];
};

// clang-format off
constexpr EventText kTexts[] = {
    { 2, "Host Drive %u not ready",                              {{0, 4}, {0, 0}}},
    { 5, "RAID 1 Drive %u failed",                               {{0, 4}, {0, 0}}},
    { 9, "Host Drive %u is offline",                             {{0, 4}, {0, 0}}},
    {13, "Array Drive %u: Logical Drive %u failed",              {{0, 2}, {2, 2}}},
    {14, "Array Drive %u: FAIL state entered",                   {{0, 2}, {0, 0}}},
    {15, "Array Drive %u: ERROR state entered",                  {{0, 2}, {0, 0}}},
    {16, "Array Drive %u: failed drive replaced by Logical Drive %u", {{0, 2}, {2, 2}}},
    {20, "Array Drive %u: drive build finished successfully",    {{0, 2}, {0, 0}}},
    {21, "Array Drive %u: drive rebuild finished successfully",  {{0, 2}, {0, 0}}},
    {24, "RAID 1 Drive %u: drive build finished successfully",   {{2, 2}, {0, 0}}},
    {26, "Array Drive %u: drive rebuild started",                {{0, 2}, {0, 0}}},
    {42, "Array Drive %u: drive build started",                  {{0, 2}, {0, 0}}},
    {44, "RAID 1 Drive %u: drive build started",                 {{0, 2}, {0, 0}}},
    {54, "CPU temperature critical !",                           {{0, 0}, {0, 0}}},
    {55, "CPU temperature OK",                                   {{0, 0}, {0, 0}}},
    {60, "Array Drive %u: parity build aborted",                 {{0, 2}, {0, 0}}},
};
// clang-format on

std::uint32_t valueOf(const Event& e, Value v) {
    // Offsets count from the start of the event's own values: offset 2 with width 2 reads data
    // bytes 8 and 9, low byte first.
    const std::size_t at = eventdata::kValues + v.offset;
    if (at + v.width > e.data.bytes.size()) return 0;
    const std::uint8_t* p = e.data.bytes.data();
    return v.width == 4 ? le::get32(p, at) : v.width == 2 ? le::get16(p, at) : le::get8(p, at);
}

// Each %u of the format takes the next value.
std::string fill(const char* format, const Event& e, const Value (&values)[2]) {
    std::string out;
    std::size_t next = 0;
    for (const char* p = format; *p; ++p) {
        // The bound on next keeps a third placeholder from reading past the two values; it would
        // be copied as it stands.
        if (p[0] == '%' && p[1] == 'u' && next < 2) {
            out += std::to_string(valueOf(e, values[next++]));
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

std::string eventText(const Event& e) {
    if (!e.text.empty()) return e.text;
    const std::uint16_t number =
        e.data.bytes.size() >= eventdata::kNumber + 2 ? le::get16(e.data.bytes.data(), eventdata::kNumber) : 0;
    for (const EventText& t : kTexts)
        if (t.number == number) return fill(t.format, e, t.values);
    // Number 7 with first value 3 gives "async. status 7/3".
    return "async. status " + std::to_string(number) + "/" + std::to_string(valueOf(e, {0, 4}));
}

}  // namespace rqdxemu
