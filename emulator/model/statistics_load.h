// The load the emulated controller runs under. Every second of the clock
// each host drive sees reads and writes, which reach the drives and disks
// below it, and the cache hits a share of them. Under the varying profile
// the requests and the shares follow a repeating pattern of the clock
// second (phased by the host drive's number), so that a manual clock moved
// on by the same seconds gives the same figures again; under the steady
// profile they stay at their middle values; a host drive may be given a
// fixed load of its own.
#pragma once

#include <cstdint>
#include <string>

#include "model/world.h"

namespace rqdxemu {

// Seconds after which the varying profile repeats.
inline constexpr int kLoadPeriod = 8;

// The shares of one clock second, in percent.
struct CacheShares {
    std::uint32_t readHits, writeHits, dirty;
};

// The reads and writes a host drive sees in the clock second.
struct HostRequests {
    std::uint64_t reads = 0, writes = 0;
};
HostRequests hostRequests(const Controller& c, const HostDrive& h, std::int64_t second);
CacheShares cacheShares(const StatisticsLoad& load, std::int64_t second);

// Brings the counters up to the clock second now, under the load that was
// set until then; a clock set back only moves the mark. True when anything
// in the controller changed.
bool advanceStatisticsLoad(Controller& c, std::int64_t now);

// Sets the load from the control program's words: "varying", "steady",
// "off" (every host drive without a fixed load idles), or a host drive
// number with its reads and writes a second (0 0 idles it). The counters
// are brought up to now first. An empty text, or the reason the words were
// refused.
std::string setStatisticsLoad(Controller& c, std::int64_t now, const std::string& profile);
std::string setFixedLoad(Controller& c, std::int64_t now, std::uint16_t host, std::uint32_t reads,
                         std::uint32_t writes);

}  // namespace rqdxemu
