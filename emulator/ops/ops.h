// Controller commands (ioctl 0x4A00) as handlers over the world. Each
// command family is one file under ops/ that lists its opcodes; the central
// list in ops/registry.cpp names every family. A handler reads and writes
// the caller's data buffer through the context, sets the controller status
// (1 = success) and information word, and marks the world dirty when it
// changes anything, so that the change is written back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "model/world.h"

namespace rqdxemu {

inline constexpr std::uint16_t kStatusSuccess = 1;
inline constexpr std::uint16_t kStatusUnknownOperation = 0xFFFD;  // -3
inline constexpr std::uint16_t kStatusNoSuchObject = 0xFFFE;      // -2: no such channel, drive, set or area
inline constexpr std::uint16_t kStatusInvalidRequest = 0xFFFC;    // -4: the request's own words do not fit
inline constexpr std::uint32_t kObjectController = 0xFFFF;        // the whole controller

// One controller command as the driver hands it on.
struct Command {
    std::uint16_t controller = 0;
    std::uint32_t reserved = 0;  // the command block's first word
    std::uint32_t opcode = 0;
    std::uint32_t object = 0;
    std::span<std::uint8_t> data;  // the caller's buffer, exactly data-length bytes
};

class CommandContext {
public:
    CommandContext(World& world, Controller& controller, const Command& command, std::int64_t now)
        : world_(world), controller_(controller), command_(command), now_(now) {}

    World& world() { return world_; }
    Controller& controller() { return controller_; }
    const Command& command() const { return command_; }
    std::span<std::uint8_t> data() { return command_.data; }
    std::int64_t now() const { return now_; }

    void setStatus(std::uint16_t status) { status_ = status; }
    void setInfo(std::uint32_t info) { info_ = info; }
    std::uint16_t status() const { return status_; }
    std::uint32_t info() const { return info_; }

    void markDirty() { dirty_ = true; }
    bool dirty() const { return dirty_; }

    // Copies an answer record into the data buffer, cut at the buffer's
    // length like a transfer that stops at the count it was given. Returns
    // the number of bytes written.
    std::size_t answer(std::span<const std::uint8_t> record);

    // Raises an event at the current clock time and marks the world dirty.
    const Event& raise(Event event);
    // Starts a long operation on this controller and marks the world dirty;
    // null for an unknown kind.
    LongOperation* startOperation(std::string_view kind, std::uint32_t object, std::int64_t duration,
                                  std::uint32_t argument = 0);

private:
    World& world_;
    Controller& controller_;
    const Command& command_;
    std::int64_t now_;
    std::uint16_t status_ = kStatusSuccess;
    std::uint32_t info_ = 0;
    bool dirty_ = false;
};

using OpHandler = void (*)(CommandContext& context);

struct OpEntry {
    std::uint32_t opcode;
    const char* name;
    OpHandler handler;
};

// The families, each defined in its own file.
std::span<const OpEntry> arrayOps();
std::span<const OpEntry> arrayExpandOps();
std::span<const OpEntry> arrayHotFixOps();
std::span<const OpEntry> arrayProgressOps();
std::span<const OpEntry> batteryOps();
std::span<const OpEntry> cacheOps();
std::span<const OpEntry> channelInfoOps();
std::span<const OpEntry> channelOps();
std::span<const OpEntry> controllerOps();
std::span<const OpEntry> deviceOps();
std::span<const OpEntry> deviceControlOps();
std::span<const OpEntry> deviceOwnerOps();
std::span<const OpEntry> infoPageOps();
std::span<const OpEntry> logicalDriveOps();
std::span<const OpEntry> mirrorOps();
std::span<const OpEntry> driveInfoOps();
std::span<const OpEntry> driveListOps();
std::span<const OpEntry> enclosureOps();
std::span<const OpEntry> enclosureConfigOps();
std::span<const OpEntry> extendedOps();
std::span<const OpEntry> faultBusOps();
std::span<const OpEntry> flashOps();
std::span<const OpEntry> hostDriveOps();
std::span<const OpEntry> hotPlugOps();
std::span<const OpEntry> maintenanceOps();
std::span<const OpEntry> settingsWriteOps();
std::span<const OpEntry> hostDriveNumberOps();
std::span<const OpEntry> identityOps();
std::span<const OpEntry> serviceLogOps();
std::span<const OpEntry> settingsOps();
std::span<const OpEntry> statisticsOps();

// Every registered opcode, sorted; and the look-up the driver uses.
std::span<const OpEntry> allOps();
const OpEntry* findOp(std::uint32_t opcode);

}  // namespace rqdxemu
