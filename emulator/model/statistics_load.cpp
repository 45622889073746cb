/*
 * Turns elapsed clock seconds into I/O and cache counters. advanceStatisticsLoad takes the
 * interval since the stored mark, groups its seconds by their phase in the pattern, and runSeconds
 * works out one second of each phase and multiplies it. From there the load goes down from the
 * host drive through an array or mirror to logical drives and then disks. The two setters first
 * advance the counters to now, so seconds already past are counted at the load that was in force
 * then.
 */
#include "model/statistics_load.h"

#include <algorithm>
#include <array>

namespace rqdxemu {

namespace {

// These spellings also stand in the refusal text of setStatisticsLoad, so a change here needs one
// there.
constexpr EnumEntry<LoadProfile> kLoadProfiles[] = {
    {LoadProfile::varying, "varying"}, {LoadProfile::steady, "steady"}, {LoadProfile::off, "off"}};

constexpr std::uint64_t kSectorsPerRead = 16;
constexpr std::uint64_t kSectorsPerWrite = 8;
// A quarter of the data cache's writes go through the parity cache of a
// controller with RAID-4 or RAID-5 drives.
constexpr std::uint64_t kParityShare = 4;

// clang-format off
// One period of the varying profile, second by second: the requests in
// percent of a host drive's middle load, and the cache's shares.
constexpr std::array<std::uint32_t, kLoadPeriod> kRequestPercent = {100, 150,  60, 120,  40, 180,  90,  60};
// This row averages 75 and the next one 50, which are also the steady profile's hit shares; the
// request row averages 100.
constexpr std::array<std::uint32_t, kLoadPeriod> kReadHitPercent = { 75,  60,  85,  50,  90,  70,  95,  75};
constexpr std::array<std::uint32_t, kLoadPeriod> kWriteHitPercent = { 50,  30,  70,  40,  60,  20,  80,  50};
constexpr std::array<std::uint32_t, kLoadPeriod> kDirtyPercent    = { 25,  40,  10,  55,  30,  15,  45,  25};
// clang-format on
constexpr CacheShares kSteadyShares = {75, 50, 25};

// The % operator keeps the sign of the dividend, so a second before zero needs the shift: -3 % 8
// is -3 and becomes phase 5. The result is thus a valid index into the tables above.
std::size_t phase(std::int64_t second) {
    const std::int64_t p = second % kLoadPeriod;
    return static_cast<std::size_t>(p < 0 ? p + kLoadPeriod : p);
}

// A host drive's middle load: reads and writes a second by its number.
HostRequests middleLoad(const HostDrive& h) {
    // Drive 7 gets 12 + 4 * 2 = 20 reads and 6 + 2 * 1 = 8 writes.
    return {12u + 4u * (h.number % 5u), 6u + 2u * (h.number % 3u)};
}

const FixedLoad* fixedLoadOf(const StatisticsLoad& load, std::uint16_t host) {
    for (const FixedLoad& f : load.fixed)
        if (f.host == host) return &f;
    return nullptr;
}

void add(IoCounters& to, const IoCounters& io, std::uint64_t times = 1) {
    to.readCommands += io.readCommands * times;
    to.writeCommands += io.writeCommands * times;
    to.sectorsRead += io.sectorsRead * times;
    to.sectorsWritten += io.sectorsWritten * times;
}

// Part k of n of a count, the remainder going to the first parts.
std::uint64_t share(std::uint64_t total, std::size_t k, std::size_t n) { return total / n + (k < total % n ? 1 : 0); }

// Commands and sectors are divided separately, so each total is kept but the ratio may shift: 10
// reads of 160 sectors over 3 parts give 4, 3 and 3 commands with 54, 53 and 53 sectors. n must
// not be zero.
IoCounters shareOf(const IoCounters& io, std::size_t k, std::size_t n, bool writesToEach) {
    IoCounters part;
    part.readCommands = share(io.readCommands, k, n);
    part.sectorsRead = share(io.sectorsRead, k, n);
    part.writeCommands = writesToEach ? io.writeCommands : share(io.writeCommands, k, n);
    part.sectorsWritten = writesToEach ? io.sectorsWritten : share(io.sectorsWritten, k, n);
    return part;
}

// A logical drive takes its load and spreads it over its disks.
void loadLogical(Controller& c, std::uint16_t number, const IoCounters& io) {
    LogicalDrive* ld = findLogicalDrive(c, number);
    // A number without a logical drive ends the load here; the host drive and the controller have
    // counted it already.
    if (!ld) return;
    add(ld->io, io);
    const std::size_t n = ld->members.size();
    // With no members the loop does not run, so share never divides by zero. The share of a disk
    // that is not found is dropped, not given to the others.
    for (std::size_t k = 0; k < n; ++k)
        if (PhysicalDevice* d = findDevice(c, ld->members[k])) add(d->io, shareOf(io, k, n, false));
}

// An array spreads a host drive's load over its members, a mirror its reads
// over its components and its writes onto each.
void loadDrive(Controller& c, std::uint16_t number, const IoCounters& io) {
    // The array is looked up before the mirror, and an empty one falls through to the next case,
    // ending at the logical drive of the same number.
    if (const ArrayDrive* a = findArrayDrive(c, number); a && !a->members.empty()) {
        const std::vector<std::uint16_t> members = a->members;
        for (std::size_t k = 0; k < members.size(); ++k)
            loadLogical(c, members[k], shareOf(io, k, members.size(), false));
    } else if (const MirrorDrive* m = findMirrorDrive(c, number); m && !m->components.empty()) {
        // With two components, 9 reads and 4 writes become 5 and 4 reads but 4 writes on each, so
        // the components together count more writes than the host drive.
        const std::vector<std::uint16_t> components = m->components;
        for (std::size_t k = 0; k < components.size(); ++k)
            loadLogical(c, components[k], shareOf(io, k, components.size(), true));
    } else {
        loadLogical(c, number, io);
    }
}

// One such array is enough to give the whole controller parity requests, whichever host drive the
// writes come from.
bool hasParity(const Controller& c) {
    return std::any_of(c.arrayDrives.begin(), c.arrayDrives.end(),
                       [](const ArrayDrive& a) { return a.raidLevel == 4 || a.raidLevel == 5; });
}

// `times` seconds that stand in one phase of the profile, represented by `second`.
void runSeconds(Controller& c, std::int64_t second, std::uint64_t times) {
    StatisticsLoad& load = c.statisticsLoad;
    const CacheShares shares = cacheShares(load, second);
    const bool parity = hasParity(c);
    std::uint64_t reads = 0, writes = 0;
    for (HostDrive& h : c.hostDrives) {
        const HostRequests r = hostRequests(c, h, second);
        IoCounters io;
        io.readCommands = r.reads * times;
        io.writeCommands = r.writes * times;
        io.sectorsRead = io.readCommands * kSectorsPerRead;
        io.sectorsWritten = io.writeCommands * kSectorsPerWrite;
        add(h.io, io);
        add(c.statistics, io);
        loadDrive(c, h.drive, io);
        // These sums stay at one second's worth; times is applied only after the shares below have
        // been rounded.
        reads += r.reads;
        writes += r.writes;
    }
    // Dividing before multiplying rounds each second by itself: 30 writes give 7 parity requests,
    // and four such seconds 28, not 30. One long step therefore adds the same as four short ones.
    const std::uint64_t parityRequests = parity ? writes / kParityShare : 0;
    if (c.cache.cacheOn) {
        // Evaluated left to right, so hits are cut to whole numbers per second: 30 reads at 75
        // percent give 22, and three seconds 66.
        load.readHits += reads * shares.readHits / 100 * times;
        load.parityReadHits += parityRequests * shares.readHits / 100 * times;
        // Write hits count only with delayed write on, while the parity requests below are counted
        // even with the cache off.
        if (c.cache.delayedWrite) {
            load.writeHits += writes * shares.writeHits / 100 * times;
            load.parityWriteHits += parityRequests * shares.writeHits / 100 * times;
        }
    }
    load.parityRequests += parityRequests * times;
}

}  // namespace

template <>
std::span<const EnumEntry<LoadProfile>> enumTable<LoadProfile>() {
    return kLoadProfiles;
}

HostRequests hostRequests(const Controller& c, const HostDrive& h, std::int64_t second) {
    const StatisticsLoad& load = c.statisticsLoad;
    // A fixed load wins over every profile, including off.
    if (const FixedLoad* f = fixedLoadOf(load, h.number)) return {f->reads, f->writes};
    const HostRequests middle = middleLoad(h);
    switch (load.profile) {
        case LoadProfile::off: return {};
        case LoadProfile::steady: return middle;
        case LoadProfile::varying: break;
    }
    // The drive number shifts the pattern so that neighbouring drives do not peak together. Drive
    // 2 at second 9 is in phase 3, 120 percent, and its middle load of 20 reads and 10 writes
    // becomes 24 and 12.
    const std::uint32_t percent = kRequestPercent[phase(second + h.number)];
    return {middle.reads * percent / 100, middle.writes * percent / 100};
}

CacheShares cacheShares(const StatisticsLoad& load, std::int64_t second) {
    // The off profile also gets the steady shares, so a drive with a fixed load still has cache
    // hits under it.
    if (load.profile != LoadProfile::varying) return kSteadyShares;
    const std::size_t p = phase(second);
    return {kReadHitPercent[p], kWriteHitPercent[p], kDirtyPercent[p]};
}

bool advanceStatisticsLoad(Controller& c, std::int64_t now) {
    StatisticsLoad& load = c.statisticsLoad;
    if (load.started && load.since == now) return false;
    const std::int64_t from = load.since;
    // The interval runs from the old mark up to but not including now, so successive calls count
    // no second twice. The first call and a clock set back give zero seconds.
    const std::int64_t seconds = load.started && now > from ? now - from : 0;
    load.started = true;
    load.since = now;
    // The mark has moved, which counts as a change, but the recent figures keep their former
    // values.
    if (seconds == 0) return true;
    // The profile repeats: each phase runs as often as it stands in the interval.
    const std::int64_t periods = seconds / kLoadPeriod, rest = seconds % kLoadPeriod;
    // At most eight passes, however long the interval. For 19 seconds from 100, periods is 2 and
    // rest is 3: seconds 100 to 102 run three times and 103 to 107 twice, 9 + 10 = 19.
    for (std::int64_t k = 0; k < kLoadPeriod && k < seconds; ++k)
        runSeconds(c, from + k, static_cast<std::uint64_t>(periods + (k < rest ? 1 : 0)));
    // The buffers hold the last second's requests.
    const std::int64_t last = now - 1;
    std::uint64_t recent = 0, writes = 0;
    for (const HostDrive& h : c.hostDrives) {
        const HostRequests r = hostRequests(c, h, last);
        recent += r.reads + r.writes;
        writes += r.writes;
    }
    // These three are replaced, not added to, as they describe a single second.
    load.recentRequests = recent;
    load.recentParity = hasParity(c) ? writes / kParityShare * 2 : 0;
    load.recentDirty = cacheShares(load, last).dirty;
    return true;
}

std::string setStatisticsLoad(Controller& c, std::int64_t now, const std::string& profile) {
    LoadProfile p{};
    // Refused before anything is touched, so a bad word leaves counters and load as they were.
    if (!parseName(profile, p)) return "the load is varying, steady, off or HOST READS WRITES";
    // Must come before the profile changes, or the seconds since the mark would be counted at the
    // new load.
    advanceStatisticsLoad(c, now);
    c.statisticsLoad.profile = p;
    // Choosing a profile ends all fixed loads, so every host drive follows it.
    c.statisticsLoad.fixed.clear();
    return {};
}

std::string setFixedLoad(Controller& c, std::int64_t now, std::uint16_t host, std::uint32_t reads,
                         std::uint32_t writes) {
    if (std::none_of(c.hostDrives.begin(), c.hostDrives.end(), [host](const HostDrive& h) { return h.number == host; }))
        return "no host drive " + std::to_string(host);
    advanceStatisticsLoad(c, now);
    std::vector<FixedLoad>& fixed = c.statisticsLoad.fixed;
    // The old entry goes first to keep one per host; fixedLoadOf returns the first match and would
    // otherwise find the outdated one.
    fixed.erase(std::remove_if(fixed.begin(), fixed.end(), [host](const FixedLoad& f) { return f.host == host; }),
                fixed.end());
    fixed.push_back({host, reads, writes});
    return {};
}

}  // namespace rqdxemu
