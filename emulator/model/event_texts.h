// The texts the controller writes into its service message log for the
// asynchronous events it reports, with the event's values filled in.
#pragma once

#include <string>

#include "model/world.h"

namespace rqdxemu {

// An event with a text of its own gives that text; an event the controller
// has no text for is named by its number and first value.
std::string eventText(const Event& event);

}  // namespace rqdxemu
