// What rqdxemu disk changes of one disk: its S.M.A.R.T. state, its last
// status and its error and defect counters, as the disk would report them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "model/world.h"

namespace rqdxemu {

struct DiskSettings {
    std::optional<std::int32_t> smart;
    std::optional<std::uint32_t> lastStatus;
    std::optional<std::uint32_t> retries;
    std::optional<std::uint32_t> reassigns;
    std::optional<std::uint32_t> grown;
    std::optional<std::uint32_t> primary;
};

// The options "--smart" (-1 unknown, 0 good, above 0 exceptions),
// "--last-status", "--retries", "--reassigns", "--grown" and "--primary";
// the problem with them, or an empty text.
std::string parseDiskSettings(const std::map<std::string, std::string>& options, DiskSettings& out);
// Applies the settings to the disk; the refusal, or an empty text.
std::string applyDiskSettings(World& world, std::uint16_t controller, DeviceRef disk, const DiskSettings& settings);

}  // namespace rqdxemu
