// Long operations: work a controller does over time (array build, rebuild,
// parity verification, expansion, flashing). An operation has a start time
// and a duration on the world's clock; its progress is computed from the
// clock, and its completion is applied on the first request after it is
// due, so nothing runs in the background.
//
// Each kind of operation is one entry of the kinds list (longops/kinds.cpp)
// with the function that applies its end to the world.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "model/world.h"

namespace rqdxemu {

struct LongOperationKind {
    const char* name;
    // Applies the operation's successful end: state changes and events.
    void (*complete)(World& world, Controller& controller, const LongOperation& op, std::int64_t now);
    // Applies an operator's stop; null when the kind cannot be stopped.
    void (*abort)(World& world, Controller& controller, const LongOperation& op, std::int64_t now);
};

std::span<const LongOperationKind> longOperationKinds();
const LongOperationKind* findLongOperationKind(std::string_view name);

// Starts an operation of a known kind; null for an unknown kind or controller.
LongOperation* startLongOperation(World& world, std::string_view kind, std::uint16_t controller, std::uint32_t object,
                                  std::int64_t duration, std::int64_t now, std::uint32_t argument = 0);
LongOperation* findLongOperation(World& world, std::uint16_t controller, std::string_view kind, std::uint32_t object);

// 0 to 100; 100 once the duration has passed.
std::uint32_t progressPercent(const LongOperation& op, std::int64_t now);

// Ends a running operation early through its kind's abort; false when there
// is no such operation or the kind cannot be stopped.
bool abortLongOperation(World& world, std::uint32_t id, std::int64_t now);

// Applies every operation that is due, in the order they fall due. Returns
// whether the world changed.
bool completeDueOperations(World& world, std::int64_t now);

}  // namespace rqdxemu
