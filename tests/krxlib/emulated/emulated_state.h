#pragma once

#include <string>
#include <vector>

// The state file of this test program's emulated controller.
const std::string& emulatedStateFile();
// Runs the emulator's control program on that state; its exit status.
int runEmulatorTool(const std::vector<std::string>& args);
