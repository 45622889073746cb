// Event records for the daemon's tests, as the driver hands them on.
#pragma once

#include <krxlib/krxevent.h>

#include <cstdint>
#include <string>

// A controller event (source 1, index 9) of the controller with its number
// and severity, and any further values of its data.
krxEventRecord controllerEventRecord(std::uint16_t controller, std::uint16_t number, std::uint32_t severity);
// A text-only controller event (data size 0): "Adapter N, " and the text.
krxEventRecord textEventRecord(std::uint16_t controller, const std::string& text,
                               std::uint32_t severity = krxSeverityWarning);
// Any source, with the event number and severity of a controller event.
krxEventRecord eventRecordOfSource(std::uint16_t source, std::uint16_t number = 1);
