// The readable summary of a world that "rqdxemu show" prints.
#pragma once

#include <cstdio>
#include <string>

#include "model/world.h"

namespace rqdxemu {

void printSummary(std::FILE* out, const World& world, const std::string& stateFile);
// One event as the summary lists it: "#id source S index I count C first T last T: data ..." or ": text ...".
std::string describeEvent(const Event& event);

}  // namespace rqdxemu
