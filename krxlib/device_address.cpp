// Device addressing through the channel description (0x5D), the channel's
// device count (0x20000005) and its device list (0x20000006), whose layout
// the parameter version chooses.
#include <krxlib/krxaddress.h>
#include <krxlib/krxcache.h>
#include <rqdx/le_bytes.h>

#include <cstdlib>

#include "command_forms.h"

namespace {

namespace ce = krxChannelEntryLayout;

constexpr std::uint32_t kOpChannelDescription = 0x5D;
constexpr std::uint32_t kOpChannelDevices = 0x20000005;
constexpr std::uint32_t kOpDeviceList = 0x20000006;
constexpr std::uint32_t kListWithoutCount = 262;  // the parameter version whose list has no count word

// The library condition for a target beyond the channel's device list.
constexpr krxStatus kNoSuchTarget = krxErrNoTransport;

}  // namespace

krxStatus krxGetChannelAddress(std::uint16_t controller, std::uint8_t channel, std::uint8_t* entry) {
    std::uint8_t request[20] = {};
    le::put32(request, 0, 0xFFFFFFFF);
    le::put8(request, 4, 1);
    le::put8(request, 5, channel);
    le::put8(request, 6, channel);
    le::put32(request, 8, 12);
    if (krxform::back(controller, kOpChannelDescription, krxform::W, request, sizeof request) == krxSuccess) {
        for (std::size_t i = 0; i < ce::kSize; ++i) entry[i] = request[12 + i];
        return krxSuccess;
    }
    le::put32(entry, ce::kAddress, ce::kFallbackAddress);
    le::put8(entry, ce::kByte4, 0);
    le::put8(entry, ce::kNumber, channel);
    le::put16(entry, ce::kWord6, 0);
    return krxSuccess;
}

krxStatus krxResolveDevice(std::uint8_t* request) {
    namespace dr = krxDeviceRequestLayout;
    const std::uint16_t controller = le::get16(request, dr::kController);
    const auto channel = static_cast<std::uint8_t>(le::get16(request, dr::kChannel));
    const std::uint16_t target = le::get16(request, dr::kTarget);

    std::uint8_t entry[ce::kSize] = {};
    krxGetChannelAddress(controller, channel, entry);
    const std::uint32_t channelAddress = le::get32(entry, ce::kAddress);
    const std::uint8_t number = le::get8(entry, ce::kNumber);

    std::uint8_t description[10] = {};
    le::put32(description, 0, number);
    krxStatus status =
        krxform::back(controller, kOpChannelDevices, krxChannelObject(channelAddress), description, sizeof description);
    if (status != krxSuccess) return status;
    const std::uint32_t devices = le::get32(description, 4);

    std::uint32_t version = 0;
    status = krxReadParameterVersion(controller, &version);
    if (status != krxSuccess) return status;

    // A target at the count would read past the list the controller returns.
    if (target >= devices) return kNoSuchTarget;
    const std::uint64_t listSize = 4ull * devices + 8;
    if (listSize > 0xFFFF) return kNoSuchTarget;
    auto* list = static_cast<std::uint8_t*>(std::calloc(1, listSize));
    if (!list) return krxErrNoMemory;
    le::put32(list, 0, number);
    const bool counted = version != kListWithoutCount;
    if (counted) le::put32(list, 4, devices);
    status = krxform::back(controller, kOpDeviceList, krxChannelObject(channelAddress), list,
                         static_cast<std::uint16_t>(listSize));
    if (status == krxSuccess) {
        const std::uint32_t value = le::get32(list, (counted ? 8 : 4) + 4u * target);
        le::put32(request, dr::kDeviceValue, value);
        le::put32(request, dr::kChannelAddress, channelAddress);
    }
    std::free(list);
    return status;
}

krxStatus krxDeviceAddress(std::uint16_t controller, std::uint16_t channel, std::uint16_t target,
                           std::uint32_t* address) {
    namespace dr = krxDeviceRequestLayout;
    std::uint8_t request[dr::kData] = {};
    le::put16(request, dr::kController, controller);
    le::put16(request, dr::kChannel, channel);
    le::put16(request, dr::kTarget, target);
    const krxStatus status = krxResolveDevice(request);
    if (status == krxSuccess)
        *address = le::get32(request, dr::kDeviceValue) | le::get32(request, dr::kChannelAddress);
    return status;
}
