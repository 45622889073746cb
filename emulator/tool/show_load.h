// The summary's lines on a controller's load and its counters.
#pragma once

#include <cstdio>

#include "model/world.h"

namespace rqdxemu {

void printLoad(std::FILE* out, const Controller& c);

}  // namespace rqdxemu
