// Watching the controller event log: the poll that reads one event and acts
// on it. The main loop's tick runs it every iInterval seconds.
#pragma once

#include <krxlib/krxevent.h>

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kEventMsgSize = 256;  // 255 characters and the terminator

// The text of the last event.
extern char strEventMsg[kEventMsgSize];

// Reads the next event no poll has had and acts on a controller event (log,
// trap, external command). 1 when nothing more is to be read now, 0 to read
// on, -1 after a failure.
int server_poll_event();

// The formatter callback: renders the event's format and arguments into
// strEventMsg, cut to fit; returns 0.
int event_msg_fill(const krxEventArguments& arguments, void* context);
