// A host behind the recording driver port: a few controllers, each with a
// firmware level and version, an optional battery, and opcodes that fail.
// Each answers the whole controller refresh: a PCI board with the SCSI
// channels it is given, whose other records are zero and whose edition
// record is full but names no vendor.
#pragma once

#include "recording_port.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

struct FakeController {
    std::uint16_t level = 0x0220;         // firmware level 2.32
    std::uint32_t version = 0x02200005;   // 2.32.05
    bool battery = false;                 // battery present in the 0x5F record
    std::array<std::uint8_t, 174> page{}; // the battery page (0x85)
    std::vector<std::uint8_t> channels;   // the controller's own number of each SCSI channel
    std::map<std::uint32_t, std::uint16_t> failing;  // opcode -> controller status
};

class FakeHost {
public:
    FakeHost();

    RecordingPort port;
    std::uint16_t driverVersion = 0x0305;
    std::vector<FakeController> controllers;

    // The opcodes the port received for a controller, in order.
    std::vector<std::uint32_t> Opcodes(std::uint16_t controller) const;

private:
    int Answer(unsigned long request, std::uint8_t* record);
};
