/*
 * Builds encoded event records from a few values: fieldsOf fills in what the three builders share,
 * with a fixed time and count, and krxEncodeEvent turns the fields into the record.
 */
#include "event_records.h"

#include <rqdx/le_bytes.h>

namespace {

namespace ev = krxEventLayout;

constexpr std::uint16_t kControllerEvents = 9;

krxEventFields fieldsOf(std::uint16_t source, std::uint16_t controller, std::uint16_t number, std::uint32_t severity) {
    krxEventFields f;
    f.firstTime = f.lastTime = 1600000000;
    f.count = 1;
    f.source = source;
    f.index = kControllerEvents;
    f.dataSize = ev::kDataBytes;
    le::put16(f.data, ev::kDataAdapter, controller);
    le::put16(f.data, ev::kDataNumber, number);
    le::put32(f.data, ev::kDataSeverity, severity);
    return f;
}

}  // namespace

krxEventRecord controllerEventRecord(std::uint16_t controller, std::uint16_t number, std::uint32_t severity) {
    return krxEncodeEvent(fieldsOf(krxEventAsync, controller, number, severity));
}

krxEventRecord textEventRecord(std::uint16_t controller, const std::string& text, std::uint32_t severity) {
    krxEventFields f = fieldsOf(krxEventAsync, controller, 0, severity);
    // fieldsOf has already put the controller into the data; only the size is taken back to 0
    // here, which marks the record as text-only.
    f.dataSize = 0;
    le::putText(f.text, 0, sizeof f.text, text.c_str());
    return krxEncodeEvent(f);
}

krxEventRecord eventRecordOfSource(std::uint16_t source, std::uint16_t number) {
    return krxEncodeEvent(fieldsOf(source, 0, number, krxSeverityWarning));
}
