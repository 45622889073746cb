/*
 * Records served ioctls twice: in one process-wide list behind a mutex, and as text lines appended
 * to a file. recordTrace feeds both, memoryTrace and clearMemoryTrace work on the list, and
 * readTraceFile turns the file back into entries. The formatter and the parser share one line
 * layout, so a field changed in one must change in the other, or written lines are skipped when
 * read.
 */
#include "driver/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <mutex>

namespace rqdxemu {

namespace {

// Enough for the longest test run; the oldest half goes when it is full.
constexpr std::size_t kMemoryLimit = 200000;

// Guards the list that entries() returns; hold it for as long as that reference is used.
std::mutex& traceMutex() {
    static std::mutex m;
    return m;
}
std::vector<TraceEntry>& entries() {
    static std::vector<TraceEntry> e;
    return e;
}

}  // namespace

std::string formatTraceLine(const TraceEntry& e) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "ioctl=0x%04" PRIX32 " controller=%u opcode=0x%08" PRIX32 " object=0x%08" PRIX32 " length=%" PRIu32
                  " errno=%d status=0x%04X",
                  e.ioctl, static_cast<unsigned>(e.controller), e.opcode, e.object, e.length, e.error,
                  static_cast<unsigned>(e.status));
    return line;
}

// Fills e only when the whole line parses, so a caller's entry keeps its old value on failure.
bool parseTraceLine(std::string_view line, TraceEntry& e) {
    const std::string text(line);
    unsigned controller = 0, status = 0;
    TraceEntry parsed;
    const int n =
        std::sscanf(text.c_str(),
                    "ioctl=0x%" SCNx32 " controller=%u opcode=0x%" SCNx32 " object=0x%" SCNx32 " length=%" SCNu32
                    " errno=%d status=0x%x",
                    &parsed.ioctl, &controller, &parsed.opcode, &parsed.object, &parsed.length, &parsed.error, &status);
    // All 7 fields must convert. The range checks come before the narrowing casts:
    // controller=65536 would otherwise turn into controller 0.
    if (n != 7 || controller > 0xFFFF || status > 0xFFFF) return false;
    parsed.controller = static_cast<std::uint16_t>(controller);
    parsed.status = static_cast<std::uint16_t>(status);
    e = parsed;
    return true;
}

void recordTrace(const TraceEntry& entry, const std::string& traceFile) {
    {
        std::lock_guard lock(traceMutex());
        auto& list = entries();
        // At 200000 entries the oldest 100000 go in one step, so the costly shift of the list
        // comes once per 100000 records.
        if (list.size() >= kMemoryLimit) list.erase(list.begin(), list.begin() + kMemoryLimit / 2);
        list.push_back(entry);
    }
    // Opened per line so that a file cleared or removed by the control
    // program is picked up at once; tracing is for tests, not for speed.
    const std::string line = formatTraceLine(entry) + "\n";
    const int fd = ::open(traceFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    // Without the file the entry is still in memory, and the caller is not told.
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

std::vector<TraceEntry> memoryTrace() {
    std::lock_guard lock(traceMutex());
    return entries();
}

void clearMemoryTrace() {
    std::lock_guard lock(traceMutex());
    entries().clear();
}

std::vector<TraceEntry> readTraceFile(const std::string& traceFile) {
    std::vector<TraceEntry> result;
    std::ifstream in(traceFile);
    std::string line;
    TraceEntry entry;
    while (std::getline(in, line))
        if (parseTraceLine(line, entry)) result.push_back(entry);
    return result;
}

}  // namespace rqdxemu
