/*
 * Answers driver requests from the list of fake controllers, so library code can be run without a
 * driver. The port hands each request to Answer, which serves the three driver-level queries
 * itself and looks up the addressed controller for a command. The reply goes into the caller's
 * data buffer and the controller status into the record. An opcode listed in a controller's
 * failing map gets that status and leaves the buffer alone.
 */
#include "fake_host.h"

#include <rqdx/le_bytes.h>
#include <rqdx/records/cache_info.h>
#include <rqdx/records/channel_records.h>
#include <rqdx/records/controller_info.h>
#include <rqdx/records/edition_source.h>
#include <rqdx/rqdx_driver.h>
#include <vemorlib/controller.h>

#include <cerrno>
#include <cstring>

namespace {
// The record carries the buffer's address as a 64-bit number. It can be used directly because the
// caller runs in the same process.
std::uint8_t* DataOf(std::uint8_t* record) {
    return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(le::get64(record, rqdx::cmd::kDataPointer)));
}

// The requests of the refresh that these controllers answer with zeros.
constexpr std::uint32_t kZeroAnswers[] = {0x15, 0x29, 0x2A, 0x31, 0x4E, 0x6E, 0x20023, 0x2000002F, 0x2000003E};
bool AnswersWithZeros(std::uint32_t opcode) {
    for (std::uint32_t op : kZeroAnswers)
        if (op == opcode) return true;
    return false;
}

// The channel description (0x5D) in its count and entry forms.
void DescribeChannels(const FakeController& c, std::uint8_t* data, std::uint16_t length) {
    namespace d = rqdx::channels::description;
    namespace e = rqdx::channels::entry;
    if (length < d::kCountFormSize) return;
    // The caller selects the form through the buffer itself: an entry count of 0 asks for the
    // number of channels, any other value for the entries from kFirst to kLast.
    const std::uint8_t entries = data[d::kEntryCount];
    if (entries == 0) {
        data[d::kChannelCount] = static_cast<std::uint8_t>(c.channels.size());
        return;
    }
    // kLast is included, and a range past the last channel is cut short.
    for (std::size_t i = data[d::kFirst]; i <= data[d::kLast] && i < c.channels.size(); ++i) {
        // Entries are placed relative to the first one asked for: with kFirst 1, channel 1 fills
        // entry 0.
        const std::size_t at = d::kEntries + e::kSize * (i - data[d::kFirst]);
        if (at + e::kSize > length) return;
        // Channel 1 gets 0x00110000, its index plus 0x10 in the upper half.
        le::put32(data, at + e::kAddress, static_cast<std::uint32_t>(0x10 + i) << 16);
        le::put8(data, at + e::kType, 2);
        le::put8(data, at + e::kNumber, c.channels[i]);
    }
}

// The driver's bus information of a board of bus code 0xFE, device family
// 0x61; the edition record repeats the family.
constexpr std::size_t kBusCode = 4;
constexpr std::size_t kBusWordA = 10;
}  // namespace

FakeHost::FakeHost() {
    // The responder keeps a pointer to this object, so the host has to stay at its address while
    // the port is in use. Controllers may be added later, as they are looked up on each request.
    port.respond = [this](unsigned long request, std::uint8_t* record) { return Answer(request, record); };
}

int FakeHost::Answer(unsigned long request, std::uint8_t* record) {
    switch (request) {
        case rqdx::kIoctlControllerCount:
            le::put32(record, 0, static_cast<std::uint32_t>(controllers.size()));
            return 0;
        case rqdx::kIoctlDriverVersion:
            le::put32(record, 0, driverVersion);
            return 0;
        case rqdx::kIoctlBusInfo:
            le::put16(record, kBusCode, 0xFE);
            le::put16(record, kBusWordA, 0x6100);
            return 0;
        case rqdx::kIoctlCommand: break;
        // ENOTTY is the usual answer to an ioctl a device does not know.
        default: return ENOTTY;
    }
    const std::uint16_t number = le::get16(record, rqdx::cmd::kController);
    if (number >= controllers.size()) return ENXIO;
    const FakeController& c = controllers[number];
    const std::uint32_t opcode = le::get32(record, rqdx::cmd::kOpcode);
    std::uint8_t* data = DataOf(record);
    const std::uint16_t length = le::get16(record, rqdx::cmd::kDataLength);
    std::uint16_t status = rqdx::cmd::kStatusSuccess;
    // Looked up before the opcodes, so a test can make any command fail, also one that is
    // otherwise answered.
    if (auto f = c.failing.find(opcode); f != c.failing.end()) {
        status = f->second;
    } else if (opcode == 0x04 && length >= rqdx::cacheinfo::kSize) {
        le::put16(data, rqdx::cacheinfo::kFirmwareLevel, c.level);
    } else if (opcode == 0x28 && length >= rqdx::controllerinfo::kSize) {
        le::put32(data, rqdx::controllerinfo::kFirmwareVersion, c.version);
        le::put8(data, rqdx::controllerinfo::kChannelCount, static_cast<std::uint8_t>(c.channels.size()));
    } else if (opcode == 0x5D) {
        DescribeChannels(c, data, length);
    } else if (opcode == 0x5F && length >= ControllerRecordLayout::kSize) {
        le::put8(data, ControllerRecordLayout::kBbuSupported, 1);
        le::put8(data, ControllerRecordLayout::kBbuPresent, c.battery ? 1 : 0);
    } else if (opcode == 0x84 && length >= rqdx::editionsource::kSize) {
        le::put32(data, rqdx::editionsource::kFilled, rqdx::editionsource::kSize);
        // The same bus word A as the driver's, its bytes exchanged.
        le::put16(data, rqdx::editionsource::kBusWordA, 0x0061);
    } else if (AnswersWithZeros(opcode)) {
        std::memset(data, 0, length);
    } else if (opcode == 0x85 && length >= c.page.size()) {
        std::memcpy(data, c.page.data(), c.page.size());
    } else {
        // Also reached by a known opcode whose buffer is shorter than its record.
        status = 0xFFFD;  // unknown operation
    }
    le::put16(record, rqdx::cmd::kStatus, status);
    // The transfer itself succeeded even when the command failed; callers have to read the status
    // from the record.
    return 0;
}

std::vector<std::uint32_t> FakeHost::Opcodes(std::uint16_t controller) const {
    std::vector<std::uint32_t> out;
    for (const auto& call : port.calls)
        if (call.request == rqdx::kIoctlCommand && le::get16(call.record.data(), rqdx::cmd::kController) == controller)
            out.push_back(le::get32(call.record.data(), rqdx::cmd::kOpcode));
    return out;
}
