// What rqdxemu enclosure changes of an intelligent enclosure: the states of
// its fans and power supplies, its alarm and its door lock, as the
// enclosure would report them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "model/world.h"

namespace rqdxemu {

struct EnclosureSettings {
    std::optional<std::pair<std::size_t, std::uint8_t>> fan;     // index, state
    std::optional<std::pair<std::size_t, std::uint8_t>> supply;  // index, state
    std::optional<bool> alarm;
    std::optional<bool> doorLocked;
};

// The options "--fan I=S", "--supply I=S", "--alarm on|off" and
// "--door locked|unlocked"; the problem with them, or an empty text.
std::string parseEnclosureSettings(const std::map<std::string, std::string>& options, EnclosureSettings& out);
// Applies the settings to the enclosure whose processor sits at channel and
// target of the controller; the refusal, or an empty text.
std::string applyEnclosureSettings(World& world, std::uint16_t controller, std::uint8_t channel, std::uint8_t target,
                                   const EnclosureSettings& settings);

}  // namespace rqdxemu
