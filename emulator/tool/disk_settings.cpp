/*
 * Changes one disk in two steps: parseDiskSettings turns option texts into a DiskSettings, and
 * applyDiskSettings copies the values that are present into the disk. An option that was not given
 * stays an empty optional, which leaves the disk's own value alone.
 */
#include "tool/disk_settings.h"

#include <climits>

#include "tool/numbers.h"

namespace rqdxemu {

namespace {

// Pairs an option name with the DiskSettings member it fills, so one loop can parse all the
// counters. A new counter needs a row in the table and also its own line in applyDiskSettings.
struct CounterOption {
    const char* name;
    std::optional<std::uint32_t> DiskSettings::*field;
};

constexpr CounterOption kCounters[] = {
    {"--last-status", &DiskSettings::lastStatus}, {"--retries", &DiskSettings::retries},
    {"--reassigns", &DiskSettings::reassigns},    {"--grown", &DiskSettings::grown},
    {"--primary", &DiskSettings::primary},
};

}  // namespace

std::string parseDiskSettings(const std::map<std::string, std::string>& options, DiskSettings& out) {
    if (auto it = options.find("--smart"); it != options.end()) {
        std::uint64_t v = 0;
        // Compared as text because the parser below yields unsigned numbers. Its limit of
        // INT32_MAX keeps the cast to a signed value from turning negative.
        if (it->second == "-1")
            out.smart = kSmartUnknown;
        else if (parseNumber(it->second, INT32_MAX, v))
            out.smart = static_cast<std::int32_t>(v);
        else
            return "--smart takes -1 (unknown), 0 (good) or a number of exceptions, not \"" + it->second + "\"";
    }
    for (const CounterOption& c : kCounters) {
        auto it = options.find(c.name);
        if (it == options.end()) continue;
        std::uint64_t v = 0;
        if (!parseNumber(it->second, UINT32_MAX, v))
            return std::string(c.name) + " takes a number from 0 to 4294967295, not \"" + it->second + "\"";
        out.*c.field = static_cast<std::uint32_t>(v);
    }
    return {};
}

std::string applyDiskSettings(World& world, std::uint16_t controller, DeviceRef disk, const DiskSettings& s) {
    Controller* c = findController(world, controller);
    if (!c) return "no controller " + std::to_string(controller);
    PhysicalDevice* d = findDevice(*c, disk);
    // Both refusals come before the first write, so a refused call changes nothing.
    if (!d || d->type != kDeviceTypeDisk) return "no disk at that target";
    if (s.smart) d->smartStatus = *s.smart;
    if (s.lastStatus) d->lastStatus = *s.lastStatus;
    if (s.retries) d->errors.retries = *s.retries;
    // The controller counts a disk's reassigned blocks among its media errors.
    if (s.reassigns) d->errors.mediaErrors = *s.reassigns;
    if (s.grown) d->grownDefects = *s.grown;
    if (s.primary) d->primaryDefects = *s.primary;
    return {};
}

}  // namespace rqdxemu
