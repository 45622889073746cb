// The disks and drives of one controller as "rqdxemu show" prints them: a
// line per disk and per drive that begins with a fixed sentence (what tests
// look for) and goes on, in columns aligned for each kind of drive, with
// what the drive is set to and the state of its components.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "model/world.h"

namespace rqdxemu {

void printDevices(std::FILE* out, const Channel& channel);
void printDrives(std::FILE* out, const Controller& c);
// "1 2 3", or "-" for none.
std::string numberList(const std::vector<std::uint16_t>& numbers);

}  // namespace rqdxemu
