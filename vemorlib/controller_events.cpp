// The driver's event log as the controller object reads it: one event a
// request along the chain handles, its severity, its text, and clearing.
#include <vemorlib/controller.h>

#include <krxlib/krxevent.h>
#include <rqdx/le_bytes.h>

#include <cstring>

namespace {

namespace ev = krxEventLayout;

// The fallback for whatever cannot be classified: a reported severity out of range, a number past
// the end of its table, or a source without a rule.
constexpr std::uint32_t kUnknownSeverity = krxSeverityWarning;

// Controller-wide driver errors, by index.
constexpr std::uint8_t kIndexSeverities[] = {
    0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 2, 2, 2,
};

// Asynchronous events, by event number.
constexpr std::uint8_t kNumberSeverities[] = {
    1, 0, 0, 0, 0, 0, 0, 0, 1, 0,  // 0-9
    1, 0, 0, 0, 0, 0, 2, 0, 0, 1,  // 10-19
    2, 2, 2, 0, 2, 0, 2, 2, 0, 2,  // 20-29
    2, 2, 0, 0, 0, 0, 0, 2, 2, 2,  // 30-39
    2, 2, 2, 0, 2, 2, 1, 2, 1, 2,  // 40-49
    0, 2, 2, 0, 0, 2, 2, 2, 1, 1,  // 50-59
    1, 1, 2, 2, 0, 0, 1, 2, 2, 2,  // 60-69
    1, 0, 1, 2, 2, 0, 2, 0, 2, 0,  // 70-79
    2, 0, 2, 0, 2,                 // 80-84
};
// Both tables are read by position, so a dropped or added entry would shift the severities after
// it. These checks catch a changed count, but not two swapped entries.
static_assert(std::size(kIndexSeverities) == 16);
static_assert(std::size(kNumberSeverities) == 85);

// The bound comes from the array type, so it follows the table: in the 85-entry table, 84 reads
// the last entry and 85 gives the fallback.
template <std::size_t N>
std::uint32_t FromTable(const std::uint8_t (&table)[N], std::uint16_t at) {
    return at < N ? table[at] : kUnknownSeverity;
}

// A data size of 0 selects the severity stored in the record's data area; otherwise the source
// decides. The size must be tested first, because the same data area holds the event number for
// asynchronous events.
std::uint32_t SeverityOf(const std::uint8_t* record) {
    if (le::get16(record, ev::kDataSize) == 0) {
        const std::uint32_t told = le::get32(record, ev::kData + ev::kDataSeverity);
        return told > krxSeverityInformation ? kUnknownSeverity : told;
    }
    switch (le::get16(record, ev::kSource)) {
        case krxEventDriver: return FromTable(kIndexSeverities, le::get16(record, ev::kIndex));
        case krxEventSync: return krxSeverityCritical;
        // Event number 16 yields 2 and number 9 yields 0. Driver errors use the index field
        // instead, where 13 yields 2.
        case krxEventAsync: return FromTable(kNumberSeverities, le::get16(record, ev::kData + ev::kDataNumber));
        default: return kUnknownSeverity;
    }
}

// One event request over a row; the row takes the answer only on success.
krxStatus RowRequest(std::uint16_t controller, std::uint8_t* row) {
    // The request is built apart from the row, so a failed call leaves the row's handle and record
    // untouched and the caller can repeat it.
    krxEventRequestRecord request;
    request.code = le::get32(row, CController::kEventRowCode);
    request.value = le::get32(row, CController::kEventRowHandle);
    std::memcpy(request.event.bytes, row + CController::kEventRowRecord, ev::kSize);
    const krxStatus status = krxEventRequest(controller, &request);
    if (status != krxSuccess) return status;
    // The value word carries the handle in and the answer's handle out, so passing the same row
    // again continues from there.
    le::put32(row, CController::kEventRowHandle, request.value);
    std::memcpy(row + CController::kEventRowRecord, request.event.bytes, ev::kSize);
    return krxSuccess;
}

// Borrows the caller's buffer, which must outlive the formatting call; size is its full capacity.
struct TextSink {
    char* text;
    std::size_t size;
};

// The formatter's count word is not trusted: the rendering takes only the
// conversions the format itself holds.
int PrintEvent(const krxEventArguments& arguments, void* context) {
    // The context must be the TextSink that FormatEvent hands over, since the cast cannot check
    // it.
    auto* sink = static_cast<TextSink*>(context);
    return static_cast<int>(krxRenderEventText(arguments, sink->text, sink->size));
}

}  // namespace

// The record is the tail of the row, so copying ev::kSize bytes from its start ends exactly at the
// row's end.
static_assert(CController::kEventRowRecord + ev::kSize == CController::kEventRowSize);

// The row's code word holds the request code on the way in and the severity after a return of 1. A
// return of 0 covers both a failed request and a successful one without an event.
int CController::GetEvent(std::uint32_t code, std::uint8_t* row) {
    if (!row) return Fail(vemorErrInvalidParameter);
    le::put32(row, kEventRowCode, code);
    if (!Keep(RowRequest(Address(), row))) return 0;
    const std::uint8_t* record = row + kEventRowRecord;
    // The handle and record are already updated here, but the code word still holds the request
    // code, not a severity.
    if (le::get16(record, ev::kSource) == krxEventNone) return 0;
    le::put32(row, kEventRowCode, SeverityOf(record));
    return 1;
}

int CController::FormatEvent(const std::uint8_t* row, char* text, std::size_t size) {
    if (!text || size == 0) return 0;
    // Emptied before the remaining checks, so a null row or a failed rendering leaves an empty
    // string.
    text[0] = '\0';
    if (!row) return 0;
    krxEventRecord event;
    std::memcpy(event.bytes, row + kEventRowRecord, ev::kSize);
    // Rendering uses a buffer of fixed size, which keeps the formatter independent of the caller's
    // size; that size applies only to the final copy.
    char shared[kEventTextSize] = {};
    TextSink sink{shared, sizeof shared};
    if (krxFormatEventText(event, &PrintEvent, &sink) < 0) return 0;
    le::putText(text, 0, size, shared);
    return 1;
}

// Shares the request path with GetEvent but uses a row of its own, so a caller's place in the
// chain is not moved.
bool CController::ClearEvents() {
    std::uint8_t row[kEventRowSize] = {};
    le::put32(row, kEventRowCode, krxEventCodeClear);
    le::put32(row, kEventRowHandle, krxEventChainEnd);
    return Keep(RowRequest(Address(), row));
}
