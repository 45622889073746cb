// The world as the text of the state file, and back. Loading checks what
// the encoders rely on, so a damaged or hand-edited file is refused with a
// message instead of producing records that contradict themselves.
#pragma once

#include <string>
#include <string_view>

#include "model/world.h"

namespace rqdxemu {

std::string worldToJson(const World& world);

// Parses and checks a state file's text. On failure returns false with a
// message in error and leaves out unchanged.
bool worldFromJson(std::string_view text, World& out, std::string& error);

// The first broken rule of the world, or an empty text.
std::string checkWorld(const World& world);

}  // namespace rqdxemu
