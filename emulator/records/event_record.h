// Encodes one event of the log as the driver's event record, laid out in
// rqdx/records/event_record.h.
#pragma once

#include <rqdx/records/event_record.h>

#include <cstdint>
#include <span>

#include "model/world.h"

namespace rqdxemu::eventrecord {

// An event with a text is reported as a text-only event (data size 0);
// its data, when it has any, still carries the adapter and the severity.
void encode(const Event& event, std::int64_t now, std::span<std::uint8_t, rqdx::eventrecord::kSize> out);

}  // namespace rqdxemu::eventrecord
