// The driver's event log. Events arise from state changes: whatever changes
// the world raises the event the hardware would report for it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/world.h"

namespace rqdxemu {

// Offsets within an event's data bytes.
namespace eventdata {
inline constexpr std::size_t kAdapter = 0;    // u16 controller number
inline constexpr std::size_t kService = 2;    // u16
inline constexpr std::size_t kNumber = 4;     // u16 event number
inline constexpr std::size_t kValues = 6;     // the event's own values begin here
inline constexpr std::size_t kSeverity = 16;  // u32
}  // namespace eventdata

inline constexpr std::uint16_t kSourceController = 1;
inline constexpr std::uint16_t kSourceDriver = 2;
inline constexpr std::uint16_t kSourceTest = 3;
inline constexpr std::uint16_t kSourceCommand = 4;
inline constexpr std::uint16_t kIndexControllerEvents = 9;

enum class Severity : std::uint32_t { critical = 0, warning = 1, information = 2 };

// An asynchronous controller event with its adapter, number and severity
// filled in; the caller adds the event's own values.
Event controllerEvent(std::uint16_t controller, std::uint16_t number, Severity severity);
void putEventValue8(Event& event, std::size_t offset, std::uint8_t value);
void putEventValue16(Event& event, std::size_t offset, std::uint16_t value);
void putEventValue32(Event& event, std::size_t offset, std::uint32_t value);

// Appends an event at the clock time now. A repeat of the newest event only
// counts up and moves its last time; the oldest events give way when the
// log is full. Returns the stored event.
const Event& raiseEvent(World& world, Event event, std::int64_t now);

}  // namespace rqdxemu
