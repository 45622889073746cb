// Watches controller commands on both sides of the local transport: the
// request header as the transport receives it (through an observing entry
// of the transport table that hands on to the local transport) and the
// record and data buffer the driver sees (through the recording port).
// Answers are scripted per opcode.
#pragma once

#include "recording_port.h"

#include <krxlib/krxrequest.h>

#include <cstdint>
#include <map>
#include <vector>

struct SeenCommand {
    // The header and block as the transport received them.
    krxRequestHeader header;
    krxCommandBlock block;
    // What the driver saw: the 0x4A00 record and the data buffer's bytes.
    std::vector<std::uint8_t> record;
    std::vector<std::uint8_t> data;
    const void* dataPointer = nullptr;
    bool reachedDriver = false;
};

struct ScriptedAnswer {
    std::vector<std::uint8_t> bytes;  // written into the data buffer, cut at its length
    std::uint16_t status = 1;         // the controller's status
    int error = 0;                    // non-zero: the ioctl fails with this errno
};

class CommandProbe {
public:
    CommandProbe();
    ~CommandProbe();
    CommandProbe(const CommandProbe&) = delete;
    CommandProbe& operator=(const CommandProbe&) = delete;

    std::vector<SeenCommand> seen;
    std::map<std::uint32_t, ScriptedAnswer> answers;  // by opcode

    RecordingPort port;
};

// Byte helpers for expectations.
std::vector<std::uint8_t> le32Bytes(std::uint32_t value);
std::vector<std::uint8_t> withWord(std::vector<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);
