// The request trace: when the world's trace switch is on, every ioctl is
// recorded in this process's memory (for tests in the same process) and
// appended as one line to the trace file beside the state file (for tests
// that drive other processes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rqdxemu {

struct TraceEntry {
    std::uint32_t ioctl = 0;
    std::uint16_t controller = 0;
    std::uint32_t opcode = 0;
    std::uint32_t object = 0;
    std::uint32_t length = 0;
    int error = 0;             // errno of a failed ioctl, else 0
    std::uint16_t status = 0;  // the controller status of a command, else 0
    bool operator==(const TraceEntry&) const = default;
};

// One line: "ioctl=0x4A00 controller=0 opcode=0x00000004 object=0x0000FFFF length=36 errno=0 status=0x0001".
std::string formatTraceLine(const TraceEntry& entry);
bool parseTraceLine(std::string_view line, TraceEntry& entry);

void recordTrace(const TraceEntry& entry, const std::string& traceFile);
std::vector<TraceEntry> memoryTrace();
void clearMemoryTrace();

// Reads a trace file; lines that do not parse are skipped.
std::vector<TraceEntry> readTraceFile(const std::string& traceFile);

}  // namespace rqdxemu
