/*
 * Prints a controller's load profile and its I/O counters. printLoad writes the profile line, then
 * the totals of the controller, and hands the counters of each host drive and logical drive to
 * printCounters, so both kinds share one format.
 */
#include "tool/show_load.h"

#include <cinttypes>

namespace rqdxemu {

namespace {

void printCounters(std::FILE* out, const char* what, unsigned number, const IoCounters& io) {
    std::fprintf(out,
                 "      %s %u: %" PRIu64 " reads, %" PRIu64 " writes, %" PRIu64 " sectors read, %" PRIu64
                 " written\n",
                 what, number, io.readCommands, io.writeCommands, io.sectorsRead, io.sectorsWritten);
}

}  // namespace

void printLoad(std::FILE* out, const Controller& c) {
    const StatisticsLoad& load = c.statisticsLoad;
    std::fprintf(out, "    load: %s", name(load.profile));
    // The fixed rates continue the line begun above, which stays open until the newline below.
    for (const FixedLoad& f : load.fixed)
        std::fprintf(out, ", host drive %u %" PRIu32 " reads %" PRIu32 " writes a second", f.host, f.reads, f.writes);
    // The time is shown only for a load that has started.
    if (load.started) std::fprintf(out, ", counted up to %" PRId64, load.since);
    std::fprintf(out, "\n");
    // The line below draws on two sources: the command counts come from the controller's
    // statistics, the hits and parity figures from its load.
    const IoCounters& io = c.statistics;
    std::fprintf(out,
                 "      controller: %" PRIu64 " reads, %" PRIu64 " writes, %" PRIu64 " read hits, %" PRIu64
                 " write hits; parity %" PRIu64 " requests, %" PRIu64 " read hits, %" PRIu64 " write hits\n",
                 io.readCommands, io.writeCommands, load.readHits, load.writeHits, load.parityRequests,
                 load.parityReadHits, load.parityWriteHits);
    std::fprintf(out, "      buffers: %" PRIu64 " recent requests, %" PRIu64 " parity, %" PRIu32 "%% dirty\n",
                 load.recentRequests, load.recentParity, load.recentDirty);
    for (const HostDrive& h : c.hostDrives) printCounters(out, "host drive", h.number, h.io);
    for (const LogicalDrive& ld : c.logicalDrives) printCounters(out, "logical drive", ld.number, ld.io);
}

}  // namespace rqdxemu
