// The readable summary of a world that "rqdxemu show" prints.
#pragma once

#include <cstdio>
#include <string>

#include "model/world.h"

namespace rqdxemu {

void printSummary(std::FILE* out, const World& world, const std::string& stateFile);

}  // namespace rqdxemu
