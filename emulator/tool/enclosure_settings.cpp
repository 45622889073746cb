/*
 * Changes the reported state of one intelligent enclosure. parseEnclosureSettings checks the form
 * of the options and fills an EnclosureSettings; applyEnclosureSettings then finds the enclosure
 * by channel and target and checks the values against what it really has. Indexes can be judged
 * only in the second step, since the parser does not see the enclosure.
 */
#include "tool/enclosure_settings.h"

#include <cstdlib>

namespace rqdxemu {

namespace {

// "I=S" with both parts decimal, S a byte.
bool parsePart(const std::string& text, std::pair<std::size_t, std::uint8_t>& out) {
    const std::size_t eq = text.find('=');
    // Both sides of the equals sign need at least one character, because strtoul would read an
    // empty number as 0.
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) return false;
    char* end = nullptr;
    const unsigned long index = std::strtoul(text.c_str(), &end, 10);
    // The index must end exactly at the equals sign, so "3x=1" is refused. A number too large for
    // strtoul comes back as its largest value and fails the range test.
    if (end != text.c_str() + eq || index > 254) return false;
    const unsigned long state = std::strtoul(text.c_str() + eq + 1, &end, 10);
    if (*end != '\0' || state > 255) return false;
    out = {index, static_cast<std::uint8_t>(state)};
    return true;
}

}  // namespace

std::string parseEnclosureSettings(const std::map<std::string, std::string>& options, EnclosureSettings& out) {
    for (const auto& [name, value] : options) {
        std::pair<std::size_t, std::uint8_t> part;
        if (name == "--fan" || name == "--supply") {
            if (!parsePart(value, part)) return name + " takes INDEX=STATE";
            (name == "--fan" ? out.fan : out.supply) = part;
        } else if (name == "--alarm") {
            if (value != "on" && value != "off") return "--alarm takes on or off";
            out.alarm = value == "on";
        } else if (name == "--door") {
            if (value != "locked" && value != "unlocked") return "--door takes locked or unlocked";
            out.doorLocked = value == "locked";
        }
    }
    // This asks whether an option was given, not what it holds: "--alarm off" stores false and
    // still counts.
    if (!out.fan && !out.supply && !out.alarm && !out.doorLocked) return "enclosure needs --fan, --supply, --alarm or --door";
    return {};
}

std::string applyEnclosureSettings(World& world, std::uint16_t controller, std::uint8_t channel, std::uint8_t target,
                                   const EnclosureSettings& settings) {
    Controller* c = findController(world, controller);
    if (!c) return "no controller " + std::to_string(controller);
    Enclosure* found = nullptr;
    // Fault bus enclosures are passed over even when channel and target match. The search does not
    // stop at a match, so the last one would be taken.
    for (Enclosure& e : c->enclosures)
        if (e.kind != kEnclosureFaultBus && e.channel == channel && e.target == target) found = &e;
    if (!found) return "no intelligent enclosure at channel " + std::to_string(channel) + " target " + std::to_string(target);
    Enclosure& e = *found;
    if (settings.fan) {
        // Indexes count from 0: with 4 fans, 0 to 3 are accepted.
        if (settings.fan->first >= e.fans) return "the enclosure has " + std::to_string(e.fans) + " fans";
        // The list of states may be shorter than the number of fans, so it is grown before the
        // indexed write. It is never shortened here.
        if (e.fanStates.size() < e.fans) e.fanStates.resize(e.fans);
        e.fanStates[settings.fan->first] = settings.fan->second;
    }
    if (settings.supply) {
        if (settings.supply->first >= e.powerSupplies)
            return "the enclosure has " + std::to_string(e.powerSupplies) + " power supplies";
        // Same rule as for the fans.
        if (e.supplyStates.size() < e.powerSupplies) e.supplyStates.resize(e.powerSupplies);
        e.supplyStates[settings.supply->first] = settings.supply->second;
    }
    if (settings.alarm) {
        if (!e.hasAlarm) return "the enclosure has no alarm";
        e.alarm = *settings.alarm;
    }
    if (settings.doorLocked) {
        if (!e.hasDoorLock) return "the enclosure has no door lock";
        e.doorLocked = *settings.doorLocked;
    }
    return {};
}

}  // namespace rqdxemu
