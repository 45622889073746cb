// The driver's event log: reading one event (request kind 21) and turning
// an event record into text.
#pragma once

#include <cstddef>
#include <cstdint>

#include <krxlib/krxstatus.h>
#include <rqdx/records/event_record.h>

// The event record, 294 bytes, little-endian, as the library hands it on.
namespace krxEventLayout = rqdx::eventrecord;

enum krxEventSource : std::uint16_t {
    krxEventNone = 0,        // no event: the end of the log
    krxEventAsync = 1,       // asynchronous event of a controller
    krxEventDriver = 2,      // driver error
    krxEventTest = 3,        // test event
    krxEventSync = 4,        // synchronous command status
};

enum krxEventSeverity : std::uint32_t {
    krxSeverityCritical = 0,
    krxSeverityWarning = 1,
    krxSeverityInformation = 2,
};

struct krxEventRecord {
    std::uint8_t bytes[krxEventLayout::kSize] = {};
};
static_assert(sizeof(krxEventRecord) == krxEventLayout::kSize);

// The record's fields, decoded; the text is always terminated here.
struct krxEventFields {
    std::uint32_t firstTime = 0;
    std::uint32_t lastTime = 0;
    std::uint16_t count = 0;
    std::uint16_t source = 0;
    std::uint16_t index = 0;
    std::uint8_t application = 0;
    std::uint16_t dataSize = 0;
    std::uint8_t data[krxEventLayout::kDataBytes] = {};
    char text[krxEventLayout::kTextSize + 1] = {};
};

krxEventFields krxDecodeEvent(const krxEventRecord& record);
// The text is cut to 255 characters and terminated inside its field.
krxEventRecord krxEncodeEvent(const krxEventFields& fields);

// Request codes of the event request.
inline constexpr std::uint32_t krxEventCodeWalk = rqdx::eventrecord::kCodeWalk;    // the console's walk
inline constexpr std::uint32_t krxEventCodeNext = rqdx::eventrecord::kCodeNext;    // the daemon's poll
inline constexpr std::uint32_t krxEventCodeClear = rqdx::eventrecord::kCodeClear;
// The chain handle that starts a walk, and that the driver gives after the last event.
inline constexpr std::uint32_t krxEventChainEnd = rqdx::eventrecord::kChainEnd;

// The caller's record of an event request (302 bytes in the driver's terms).
struct krxEventRequestRecord {
    std::uint32_t code = krxEventCodeWalk;  // only its low byte is sent
    std::uint32_t value = krxEventChainEnd; // the chain handle, in and out
    krxEventRecord event;
};

// One event request (kind 21). On success the event and the value come back
// into the record; on failure the record is left as it was.
krxStatus krxEventRequest(std::uint16_t controller, krxEventRequestRecord* record);

// ---- formatting --------------------------------------------------------

inline constexpr int krxEventMaxArguments = 10;

// What the formatter hands to its callback: the format and its arguments as
// typed values, never as raw words for a variable argument list.
struct krxEventArguments {
    int count = 0;                                  // arguments the format uses
    const char* format = nullptr;
    std::uint32_t values[krxEventMaxArguments] = {};  // each widened to 32 bits; 0 beyond count
    // A text-only event: the record's text, copied and terminated, for the
    // format's "%s" (its argument slot in values holds 0). Null otherwise.
    const char* text = nullptr;
};

using krxEventCallback = int (*)(const krxEventArguments& arguments, void* context);

// Picks the descriptor of the event and calls back with its format and
// arguments; returns the callback's result, or -1 when the event's source
// has no descriptor or there is no callback.
int krxFormatEventText(const krxEventRecord& event, krxEventCallback callback, void* context = nullptr);

// Renders arguments into out (at most size - 1 characters, always terminated
// when size > 0). Honours the conversions the event formats use: "%u" and
// "%lu" take the next value as an unsigned number, "%s" the text; anything
// else after a "%" is copied as it stands. Returns the characters written.
std::size_t krxRenderEventText(const krxEventArguments& arguments, char* out, std::size_t size);

// Formats and renders in one step: the length written, or -1 (out then
// holds an empty text) when the event cannot be formatted.
int krxEventText(const krxEventRecord& event, char* out, std::size_t size);
