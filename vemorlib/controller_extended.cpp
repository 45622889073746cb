// The controller's extended data (extended commands 3 to 7), its event mask
// (10 and 11) and the raw requests of block reads and writes and of the
// device pass-through, which reach the transport as they are.
#include <vemorlib/controller.h>

#include <krxlib/krxblockrequests.h>
#include <krxlib/krxextended.h>
#include <krxlib/krxrequest.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/extended_data.h>

#include <algorithm>

namespace {

namespace ex = rqdx::extended;

// Counts the controller reports are held to what the records can name:
// an entry's channel and entry share one 32-bit object.
constexpr std::uint32_t kMaxEntries = 0xFFFF;
static_assert(krxBlockRequest::kController == krxPassThroughRequest::kController);

}  // namespace

bool CController::ReadAllChannelData() {
    std::uint8_t summary[ex::summary::kSize] = {};
    if (!Keep(krxExtCmd_3(Address(), summary))) return false;
    const std::uint32_t channels =
        std::min<std::uint32_t>(le::get32(summary, ex::summary::kChannelCount), kChannels);
    for (std::uint32_t c = 0; c < channels; ++c) {
        std::uint8_t channel[ex::channel::kSize] = {};
        if (!Keep(krxExtCmd_4(Address(), c, channel))) return false;
        const std::uint32_t entries = std::min(le::get32(channel, ex::channel::kEntryCount), kMaxEntries);
        for (std::uint32_t e = 0; e < entries; ++e) {
            std::uint8_t entry[ex::entry::kSize] = {};
            if (!Keep(krxExtCmd_5(Address(), c << ex::entry::kChannelShift | e, entry))) return false;
        }
    }
    std::uint8_t list[ex::list::kSize] = {};
    if (!Keep(krxExtCmd_6(Address(), list, sizeof list))) return false;
    const std::size_t items = std::min<std::size_t>(le::get32(list, ex::list::kCount), ex::list::kRoom);
    for (std::size_t i = 0; i < items; ++i) {
        std::uint8_t item[ex::item::kSize] = {};
        if (!Keep(krxExtCmd_7(Address(), le::get32(list, ex::list::kItems + 4 * i), item))) return false;
    }
    return true;
}

bool CController::ReadEventMask(std::uint8_t* record) {
    if (!record) return Fail(vemorErrInvalidParameter);
    record[ex::eventmask::kRead] = 1;
    return Keep(krxExtCmd_10(Address(), ex::kWholeController, record));
}

bool CController::WriteEventMask(std::uint32_t value) {
    std::uint8_t record[ex::eventmask::kWriteSize] = {};
    le::put32(record, ex::eventmask::kMask, value);
    return Keep(krxExtCmd_11(Address(), ex::kWholeController, record));
}

bool CController::RawRequest(std::uint32_t* error, std::uint8_t* request) {
    krxStatus (*send)(std::uint8_t*) = nullptr;
    krxStatus status = vemorErrInvalidParameter;
    if (request) {
        const std::uint32_t service = le::get32(request, kRawService);
        const std::uint32_t kind = le::get32(request, kRawClass);
        if (service == krxServiceCommand && kind == krxClassBlockRead)
            send = krxReadBlocks;
        else if (service == krxServiceCommand && kind == krxClassBlockWrite)
            send = krxWriteBlocks;
        else if (service == krxServicePassThrough)
            send = krxScsiPassThrough;
        status = vemorErrNotSupported;
    }
    if (send) {
        // The record goes to this controller, whatever its controller word said.
        std::uint8_t* record = request + kRawRecord;
        le::put16(record, krxBlockRequest::kController, Address());
        status = send(record);
    }
    if (error) *error = status;
    return Keep(status);
}
