// The enclosure and fault-bus lines of rqdxemu show: each enclosure's slots
// or stored configuration, the fault bus's bytes of both configuration
// blocks with the channels' counters and SHELF states, a running LED test,
// the cluster channel mask and the host drives' write-back caches.
#pragma once

#include <cstdio>

#include "model/world.h"

namespace rqdxemu {

void printEnclosures(std::FILE* out, const Controller& c);

}  // namespace rqdxemu
