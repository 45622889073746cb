// The event poll.
#include "event_poll.h"

#include "execute_forked.h"
#include "log_linux.h"
#include "trap_zor.h"
#include "zordconf.h"

#include <rqdx/le_bytes.h>

// Reads one event per call from the controller's log and acts on it. Each request hands in the
// position kept from the last one and brings back the next. An asynchronous event is rendered into
// strEventMsg, its number is logged, and it goes to the trap and the external command as
// configured.
char strEventMsg[kEventMsgSize] = {};

namespace {

namespace ev = krxEventLayout;

constexpr std::uint16_t kPollController = 0;

// The driver's place in its log, handed back on the next read.
std::uint32_t g_logPosition = krxEventChainEnd;

void actOnControllerEvent(const krxEventRecord& event) {
    // Keeps the previous event's text from standing if the formatter fills in nothing.
    strEventMsg[0] = '\0';
    krxFormatEventText(event, event_msg_fill);
    loginfo(3, "Received event # %d", static_cast<int>(le::get16(event.bytes, ev::kData + ev::kDataNumber)));
    if (bTraps) trap_send(event);
    if (cnffile_has_command()) execute_command(event);
}

}  // namespace

int event_msg_fill(const krxEventArguments& arguments, void*) {
    krxRenderEventText(arguments, strEventMsg, sizeof strEventMsg);
    return 0;
}

int server_poll_event() {
    krxEventRequestRecord record;
    record.code = krxEventCodeNext;
    record.value = g_logPosition;
    if (krxEventRequest(kPollController, &record) != krxSuccess) {
        logerror(1, "Error: cannot access RAID controller events.");
        return -1;
    }
    // Stored before the event is acted on; a failed request leaves the old position for the next
    // poll.
    g_logPosition = record.value;
    switch (le::get16(record.event.bytes, ev::kSource)) {
        case krxEventNone: return 1;
        case krxEventAsync: actOnControllerEvent(record.event); return 0;
        case krxEventDriver:
        case krxEventSync: return 0;
        default: return 1;  // dropped; polling stops until the next due time
    }
}
