// The event record's codec and the event request (kind 21).
#include <krxlib/krxevent.h>
#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>

#include <cstring>

namespace ev = krxEventLayout;

// Converts event records between their little-endian bytes and a struct of fields, and fetches a
// record through the transport. Decoding and encoding use the same layout offsets, so a change to
// a field must be made in both. The request passes the raw bytes through without decoding them;
// callers do that afterwards.
krxEventFields krxDecodeEvent(const krxEventRecord& record) {
    const std::uint8_t* r = record.bytes;
    krxEventFields f;
    f.firstTime = le::get32(r, ev::kFirstTime);
    f.lastTime = le::get32(r, ev::kLastTime);
    f.count = le::get16(r, ev::kCount);
    f.source = le::get16(r, ev::kSource);
    f.index = le::get16(r, ev::kIndex);
    f.application = le::get8(r, ev::kApplication);
    f.dataSize = le::get16(r, ev::kDataSize);
    std::memcpy(f.data, r + ev::kData, ev::kDataBytes);
    std::memcpy(f.text, r + ev::kText, le::textLength(r, ev::kText, ev::kTextSize));
    return f;
}

krxEventRecord krxEncodeEvent(const krxEventFields& f) {
    krxEventRecord record;
    std::uint8_t* r = record.bytes;
    le::put32(r, ev::kFirstTime, f.firstTime);
    le::put32(r, ev::kLastTime, f.lastTime);
    le::put16(r, ev::kCount, f.count);
    le::put16(r, ev::kSource, f.source);
    le::put16(r, ev::kIndex, f.index);
    le::put8(r, ev::kApplication, f.application);
    le::put16(r, ev::kDataSize, f.dataSize);
    // The whole data area is copied, whatever dataSize says, just as in decoding.
    std::memcpy(r + ev::kData, f.data, ev::kDataBytes);
    le::putText(r, ev::kText, ev::kTextSize, f.text);
    return record;
}

krxStatus krxEventRequest(std::uint16_t controller, krxEventRequestRecord* record) {
    // A stack copy, so that a failed request leaves the caller's record alone.
    krxEventRecord event = record->event;
    krxRequestHeader header;
    header.kind = krxKindEvent;
    header.dataBack = 1;
    header.service = static_cast<std::uint8_t>(record->code);
    header.value = record->value;
    header.length = ev::kSize;
    // The buffer serves both ways: the caller's event goes out in it and the answer comes back
    // over it.
    header.data = event.bytes;
    const krxStatus status = krxExecute(controller, &header);
    if (status != krxSuccess) return status;
    record->event = event;
    // The transport hands the new value back in the header, so it is copied only after success,
    // together with the event.
    record->value = header.value;
    return krxSuccess;
}
