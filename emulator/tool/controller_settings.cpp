/*
 * Changes one property of a Controller held in memory from a KEY=VALUE text. The text is split at
 * its first equals sign; keys that begin with "channel" go to setChannel, "firmware" is handled on
 * the spot, and the other keys are looked up in a table of name, largest number and setter. An
 * empty text means the setting was applied, and other texts say what was wrong. The state file is
 * not touched here, so the caller has to store the changed world.
 */
#include "tool/controller_settings.h"

#include <rqdx/le_bytes.h>
#include <rqdx/records/config_block.h>

#include <cstdint>
#include <functional>

#include "records/config_block.h"
#include "tool/numbers.h"

namespace rqdxemu {

namespace {

// MAJOR.MINOR.SUB, each 0 to 255.
bool parseVersion(const std::string& text, std::uint32_t& version) {
    std::uint64_t parts[3] = {};
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        // The first two parts end at a dot that must be there; the third takes all the text that
        // is left.
        const std::size_t dot = i < 2 ? text.find('.', start) : text.size();
        if (dot == std::string::npos) return false;
        if (!parseNumber(text.substr(start, dot - start), 0xFF, parts[i])) return false;
        start = dot + 1;
    }
    // Major goes in the top byte, minor in the next and sub in the low 16 bits: 2.32.5 becomes
    // 0x02200005. The output is written only once all three parts have parsed.
    version = static_cast<std::uint32_t>(parts[0] << 24 | parts[1] << 16 | parts[2]);
    return true;
}

// Both blocks carry the version; a block never written is made from the defaults first.
void setBlockVersion(Controller& c, std::uint32_t version) {
    for (Bytes* block : {&c.config1, &c.config2}) {
        *block = configblock::answer(c, *block);
        // The version goes in after the block is filled, so the defaults cannot overwrite it.
        le::put32(block->bytes.data(), rqdx::configblock::kVersion, version);
    }
}

// A board of bus code 0xFD terminates its channels itself: the blocks say
// whether each channel's termination is settable as the board has it.
void setBusCode(Controller& c, std::uint8_t code) {
    // The code is stored first because both calls below take the controller and must see the new
    // value.
    c.bus.code = code;
    for (Bytes* block : {&c.config1, &c.config2}) {
        *block = configblock::answer(c, *block);
        configblock::markTerminationSettable(c, *block);
    }
}

// The key must begin with "channel", which applyControllerSetting checks before it calls.
std::string setChannel(Controller& c, const std::string& key, const std::string& value) {
    // channelI-type or channelI-bus
    const std::size_t dash = key.find('-');
    std::uint64_t index = 0;
    // The index starts after the seven letters of "channel": in "channel2-type" the dash is at 8,
    // so one character, "2", is parsed. The prefix holds no dash, so dash - 7 cannot go below
    // zero.
    if (dash == std::string::npos || !parseNumber(key.substr(7, dash - 7), 0xFF, index))
        return "unknown setting \"" + key + "\"";
    if (index >= c.channels.size()) return "no channel " + std::to_string(index);
    Channel& ch = c.channels[index];
    const std::string what = key.substr(dash + 1);
    if (what == "type") {
        if (value == "scsi") ch.type = kChannelScsi;
        else if (value == "fibre") ch.type = kChannelFibre;
        else if (value == "sata") ch.type = kChannelSata;
        else return "channel type is scsi, fibre or sata, not \"" + value + "\"";
        return std::string();
    }
    if (what == "bus") {
        std::uint64_t bus = 0;
        if (!parseNumber(value, 0xFF, bus)) return "bus type must be a number from 0 to 255, not \"" + value + "\"";
        ch.busType = static_cast<std::uint8_t>(bus);
        return std::string();
    }
    return "unknown setting \"" + key + "\"";
}

}  // namespace

std::string applyControllerSetting(Controller& c, const std::string& assignment) {
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) return "expected KEY=VALUE, not \"" + assignment + "\"";
    const std::string key = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    // This comes before the table, so a table key beginning with "channel" would never be reached.
    if (key.rfind("channel", 0) == 0) return setChannel(c, key, value);
    std::uint64_t n = 0;
    if (key == "firmware") {
        std::uint32_t version = 0;
        if (!parseVersion(value, version)) return "firmware is MAJOR.MINOR.SUB, not \"" + value + "\"";
        c.firmware.version = version;
        // The level is derived from the controller, so the version has to be stored first. Major 2
        // and minor 32 give 2 * 256 + 32 = 544.
        c.firmware.level = static_cast<std::uint16_t>(firmwareMajor(c) * 256 + firmwareMinor(c));
        return std::string();
    }
    struct NumberKey {
        const char* name;
        std::uint64_t max;
        std::function<void(Controller&, std::uint64_t)> apply;
    };
    // Each maximum keeps its setter's cast or shift within range. For cache-mb, 4095 shifted by 20
    // is 0xFFF00000 and still fits 32 bits, while 4096 would become 0.
    const NumberKey keys[] = {
        {"build", 0xFFFFFFFF, [](Controller& k, std::uint64_t v) { k.firmware.build = static_cast<std::uint32_t>(v); }},
        {"block-version", 0xFFFFFFFF,
         [](Controller& k, std::uint64_t v) { setBlockVersion(k, static_cast<std::uint32_t>(v)); }},
        {"bus-code", 0xFF, [](Controller& k, std::uint64_t v) { setBusCode(k, static_cast<std::uint8_t>(v)); }},
        {"board-id", 0xFFFFFFFF,
         [](Controller& k, std::uint64_t v) { k.hardware.boardCode = static_cast<std::uint32_t>(v); }},
        {"minimum-update", 0xFFFFFF,
         [](Controller& k, std::uint64_t v) { k.firmware.minimumUpdate = static_cast<std::uint32_t>(v); }},
        {"cache-mb", 4095, [](Controller& k, std::uint64_t v) { k.cacheSize = static_cast<std::uint32_t>(v) << 20; }},
    };
    for (const NumberKey& k : keys) {
        if (key != k.name) continue;
        if (!parseNumber(value, k.max, n))
            return key + " must be a number from 0 to " + std::to_string(k.max) + ", not \"" + value + "\"";
        // The range was checked above, so a refused number leaves the controller as it was.
        k.apply(c, n);
        return std::string();
    }
    return "unknown setting \"" + key + "\"";
}

}  // namespace rqdxemu
