// Device addressing through the channel description (0x5D), the channel's
// device count (0x20000005) and its device list (0x20000006), whose layout
// the parameter version chooses.
#include <krxlib/krxaddress.h>
#include <krxlib/krxcache.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/channel_records.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "command_forms.h"

namespace {

namespace ce = krxChannelEntryLayout;
namespace cr = rqdx::channels;
namespace desc = cr::description;
namespace devs = cr::devices;
namespace dl = cr::devicelist;

constexpr std::uint32_t kOpChannelDescription = 0x5D;
constexpr std::uint32_t kOpChannelDevices = 0x20000005;
constexpr std::uint32_t kOpDeviceList = 0x20000006;
constexpr std::uint32_t kListWithoutCount = 262;  // the parameter version whose list has no count word

// The library condition for a target beyond the channel's device list.
constexpr krxStatus kNoSuchTarget = krxErrNoTransport;

// Counting channels one description at a time ends here even when the
// controller answers for every number: the channel count is a byte.
constexpr std::uint32_t kMaxChannels = 255;

// The list is allocated with calloc, so the unique_ptr has to release it with free and not with
// delete.
struct FreeList {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

// One channel as addressing sees it: its entry, its device count, the
// controller's parameter version and, once read, its device list.
struct ChannelDevices {
    // krxFindDevice compares this with the upper 16 bits of a device address; the lower 16 come
    // from the device list.
    std::uint32_t address = 0;
    // The number from the channel's entry, which goes into later requests in place of the index
    // the caller asked for.
    std::uint8_t number = 0;
    // Sizes the device list and bounds the positions that value() may be given.
    std::uint32_t count = 0;
    std::uint32_t version = 0;
    // Null until readDeviceList succeeds, and null again if the read fails.
    std::unique_ptr<std::uint8_t, FreeList> list;

    // The two layouts start their values at different offsets, so readers of the list must go
    // through this.
    std::size_t valuesAt() const { return version == kListWithoutCount ? dl::kValues262 : dl::kValues; }
    // Checks nothing: the list must have been read and position must be below count. Position 2
    // reads the 4 bytes at valuesAt() + 2 * kValueSize.
    std::uint32_t value(std::size_t position) const {
        return le::get32(list.get(), valuesAt() + dl::kValueSize * position);
    }
};

// The record is used both ways: the channel number goes in, and the device count and flags come
// back in the same bytes.
krxStatus askChannelDevices(std::uint16_t controller, std::uint32_t object, std::uint8_t number,
                            std::uint8_t* record) {
    le::put32(record, devs::kChannel, number);
    return krxform::back(controller, kOpChannelDevices, object, record, devs::kSize);
}

// The channel entry, the device count and the parameter version.
krxStatus describeChannel(std::uint16_t controller, std::uint8_t channel, ChannelDevices& ch) {
    std::uint8_t entry[ce::kSize] = {};
    // The status can be ignored because this call falls back to a default entry and returns
    // krxSuccess on both paths.
    krxGetChannelAddress(controller, channel, entry);
    ch.address = le::get32(entry, ce::kAddress);
    ch.number = le::get8(entry, ce::kNumber);
    std::uint8_t devices[devs::kSize] = {};
    krxStatus status = askChannelDevices(controller, krxChannelObject(ch.address), ch.number, devices);
    if (status != krxSuccess) return status;
    ch.count = le::get32(devices, devs::kDeviceCount);
    return krxReadParameterVersion(controller, &ch.version);
}

// Needs the address, number, count and version, so describeChannel must have filled ch first.
krxStatus readDeviceList(std::uint16_t controller, ChannelDevices& ch) {
    const std::uint64_t size = dl::size(ch.count);
    // The list travels in one command, whose length is 16 bits.
    if (size > 0xFFFF) return kNoSuchTarget;
    // The zeroed buffer doubles as the request, so its head fields are filled in before the
    // command goes out.
    ch.list.reset(static_cast<std::uint8_t*>(std::calloc(1, size)));
    if (!ch.list) return krxErrNoMemory;
    le::put32(ch.list.get(), dl::kChannel, ch.number);
    // The layout of version 262 has no count word, so nothing may be stored for it there.
    if (ch.version != kListWithoutCount) le::put32(ch.list.get(), dl::kCount, ch.count);
    const krxStatus status = krxform::back(controller, kOpDeviceList, krxChannelObject(ch.address), ch.list.get(),
                                           static_cast<std::uint16_t>(size));
    // Dropping the buffer keeps a half-filled list from being taken for a valid one.
    if (status != krxSuccess) ch.list.reset();
    return status;
}

}  // namespace

// Always yields an entry: the controller's own when it answers the description command, otherwise
// one made up from the channel number.
krxStatus krxGetChannelAddress(std::uint16_t controller, std::uint8_t channel, std::uint8_t* entry) {
    std::uint8_t request[desc::listSize(1)] = {};
    le::put32(request, desc::kSelector, desc::kSelectorValue);
    le::put8(request, desc::kEntryCount, 1);
    // First and last are the same channel, so the range holds exactly the one entry the buffer has
    // room for.
    le::put8(request, desc::kFirst, channel);
    le::put8(request, desc::kLast, channel);
    // Tells the controller where the entries are to start; the copy below reads from that same
    // offset.
    le::put32(request, desc::kEntriesAt, desc::kEntries);
    if (krxform::back(controller, kOpChannelDescription, krxform::W, request, sizeof request) == krxSuccess) {
        std::copy_n(request + desc::kEntries, ce::kSize, entry);
        return krxSuccess;
    }
    // Every channel without a description gets the same address, so the number is what tells such
    // channels apart in later requests.
    le::put32(entry, ce::kAddress, ce::kFallbackAddress);
    le::put8(entry, ce::kByte4, 0);
    le::put8(entry, ce::kNumber, channel);
    le::put16(entry, ce::kWord6, 0);
    return krxSuccess;
}

// One variable serves both ways: it holds the controller number on entry and the channel count
// after success. A caller that still needs the number must keep a copy.
krxStatus krxGetChannelCount(std::uint16_t* controllerInCountOut) {
    const std::uint16_t controller = *controllerInCountOut;
    // The short form has no room for entries, as only the count byte is wanted.
    std::uint8_t request[desc::kCountFormSize] = {};
    le::put32(request, desc::kSelector, desc::kSelectorValue);
    if (krxform::back(controller, kOpChannelDescription, krxform::W, request, sizeof request) == krxSuccess) {
        *controllerInCountOut = le::get8(request, desc::kChannelCount);
        return krxSuccess;
    }
    // No description: count the channel numbers the controller answers for.
    std::uint32_t count = 0;
    // Asks for numbers from 0 up and stops at the first refusal: if 0, 1 and 2 answer and 3 does
    // not, the count is 3.
    for (; count < kMaxChannels; ++count) {
        std::uint8_t devices[devs::kSize] = {};
        const krxStatus status =
            askChannelDevices(controller, cr::kAnyChannel, static_cast<std::uint8_t>(count), devices);
        if (status == krxSuccess) continue;
        // A refusal at the very first number is reported as an error and not as zero channels, and
        // the caller's variable keeps the controller number.
        if (count == 0) return status;
        break;
    }
    *controllerInCountOut = static_cast<std::uint16_t>(count);
    return krxSuccess;
}

// The record starts as a request holding the controller number and is overwritten with one table
// row per channel.
krxStatus krxEnumChannels(std::uint8_t* record, std::size_t capacity) {
    namespace ct = krxChannelTableLayout;
    if (capacity < ct::kController + 2) return krxErrMalformed;
    // Read before the loop, since the rows are written from the record's start and may cover this
    // field.
    const std::uint16_t controller = le::get16(record, ct::kController);
    std::uint16_t count = controller;
    krxStatus status = krxGetChannelCount(&count);
    if (status != krxSuccess) return status;
    // The controller says how many; the record says how many fit.
    const std::size_t entries = std::min<std::size_t>(count, capacity / ct::kEntrySize);
    for (std::size_t c = 0; c < entries; ++c) {
        std::uint8_t entry[ce::kSize] = {};
        krxGetChannelAddress(controller, static_cast<std::uint8_t>(c), entry);
        std::uint8_t devices[devs::kSize] = {};
        status = askChannelDevices(controller, krxChannelObject(le::get32(entry, ce::kAddress)),
                                   le::get8(entry, ce::kNumber), devices);
        // Stops at the first channel that fails; rows written before it stay in the record.
        if (status != krxSuccess) return status;
        std::uint8_t* out = record + ct::kEntrySize * c;
        // The table's count is 16 bits wide, so a larger one is held at the maximum: 70000 becomes
        // 65535 instead of wrapping to 4464.
        le::put16(out, ct::kDeviceCount,
                  static_cast<std::uint16_t>(std::min<std::uint32_t>(le::get32(devices, devs::kDeviceCount), 0xFFFF)));
        le::put8(out, ct::kOwnId, le::get8(devices, devs::kOwnId));
        le::put8(out, ct::kFlag, le::get8(devices, devs::kFlag));
    }
    return krxSuccess;
}

// Turns a channel and a position in its device list into the device value and the channel address,
// stored in the same request. Both are written only after every step has succeeded.
krxStatus krxResolveDevice(std::uint8_t* request) {
    namespace dr = krxDeviceRequestLayout;
    const std::uint16_t controller = le::get16(request, dr::kController);
    const auto channel = static_cast<std::uint8_t>(le::get16(request, dr::kChannel));
    const std::uint16_t target = le::get16(request, dr::kTarget);

    ChannelDevices ch;
    krxStatus status = describeChannel(controller, channel, ch);
    if (status != krxSuccess) return status;
    // A target at the count would read past the list the controller returns.
    if (target >= ch.count) return kNoSuchTarget;
    // Done after the range check, so a target that does not exist costs no list transfer.
    status = readDeviceList(controller, ch);
    if (status != krxSuccess) return status;
    le::put32(request, dr::kDeviceValue, ch.value(target));
    le::put32(request, dr::kChannelAddress, ch.address);
    return krxSuccess;
}

// The request stops at kData because krxResolveDevice uses only the fields in front of it.
// *address is written only on success.
krxStatus krxDeviceAddress(std::uint16_t controller, std::uint16_t channel, std::uint16_t target,
                           std::uint32_t* address) {
    namespace dr = krxDeviceRequestLayout;
    std::uint8_t request[dr::kData] = {};
    le::put16(request, dr::kController, controller);
    le::put16(request, dr::kChannel, channel);
    le::put16(request, dr::kTarget, target);
    const krxStatus status = krxResolveDevice(request);
    if (status == krxSuccess)
        *address = krxJoinDeviceAddress(le::get32(request, dr::kChannelAddress), le::get32(request, dr::kDeviceValue));
    return status;
}

// Searches every channel's list for the address. A device that is not there is no error: the
// status is krxSuccess and place->found stays false, so callers must test both.
krxStatus krxFindDevice(std::uint16_t controller, std::uint32_t address, krxDevicePlace* place) {
    *place = krxDevicePlace{};
    std::uint16_t channels = controller;
    // channels holds the controller number going in and the channel count coming out.
    krxStatus status = krxGetChannelCount(&channels);
    if (status != krxSuccess) return status;
    for (std::uint16_t c = 0; c < channels; ++c) {
        ChannelDevices ch;
        status = describeChannel(controller, static_cast<std::uint8_t>(c), ch);
        if (status == krxSuccess) status = readDeviceList(controller, ch);
        // A failed read ends the search, so "not found" is reported only after every channel was
        // read.
        if (status != krxSuccess) return status;
        // The address splits in two: 0x00030005 means channel address 0x00030000 and device value
        // 5.
        if (ch.address != (address & 0xFFFF0000u)) continue;
        for (std::uint32_t k = 0; k < ch.count; ++k) {
            // The list's value is compared at its full 32 bits, so one above 0xFFFF never matches.
            if (ch.value(k) != (address & 0xFFFFu)) continue;
            *place = {true, c, static_cast<std::uint16_t>(k)};
            return krxSuccess;
        }
    }
    return krxSuccess;
}

krxStatus krxLocateDevice(std::uint8_t* record) {
    namespace lr = krxLocateLayout;
    krxDevicePlace place;
    const krxStatus status =
        krxFindDevice(le::get16(record, lr::kController), le::get32(record, lr::kAddress), &place);
    // When nothing is found the two fields keep their old contents and the status is still
    // success; a caller tells a miss only by presetting them.
    if (status == krxSuccess && place.found) {
        le::put16(record, lr::kChannel, place.channel);
        le::put16(record, lr::kPosition, place.position);
    }
    return status;
}
