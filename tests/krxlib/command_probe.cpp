/*
 * Records a controller command once as the transport receives it and once as the driver port sees
 * it, and answers it from a script keyed by opcode. The constructor installs both hooks and
 * connects. From then on the transport hook appends an entry to the probe's list and the driver
 * hook completes the newest one, so commands have to run one at a time.
 */
#include "command_probe.h"

#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

CommandProbe* g_probe = nullptr;
constexpr std::uint16_t kObservedEntry = 1;

krxStatus observedExecute(int handle, std::uint16_t controller, krxRequestHeader* header) {
    if (header->kind == krxKindCommand) {
        SeenCommand s;
        s.header = *header;
        s.block = *static_cast<const krxCommandBlock*>(header->data);
        g_probe->seen.push_back(s);
    }
    return krxLocalExecute(handle, controller, header);
}

const krxTransport kObserved{"(OBSERVED)",       krxLocalEnumSystems,        nullptr,        krxLocalConnect,
                             krxLocalDisconnect, krxLocalGetControllerCount, observedExecute};

int answerCommand(std::uint8_t* record) {
    namespace c = rqdx::cmd;
    auto* data = reinterpret_cast<std::uint8_t*>(le::get64(record, c::kDataPointer));
    const std::uint16_t length = le::get16(record, c::kDataLength);
    if (g_probe->seen.empty()) {
        ADD_FAILURE() << "a command reached the driver without passing the transport";
        return 0;
    }
    // The transport hook appended this entry just before handing the request on, so the newest one
    // belongs to this record.
    SeenCommand& s = g_probe->seen.back();
    s.reachedDriver = true;
    s.record.assign(record, record + c::kSize);
    s.dataPointer = data;
    if (data) s.data.assign(data, data + length);
    const auto it = g_probe->answers.find(le::get32(record, c::kOpcode));
    if (it == g_probe->answers.end()) {
        le::put16(record, c::kStatus, c::kStatusSuccess);
        return 0;
    }
    const ScriptedAnswer& a = it->second;
    if (a.error) return a.error;
    // Copies no more than the request has room for: a 20-byte answer to a 12-byte request gives
    // its first 12 bytes, and a shorter answer leaves the rest of the buffer untouched.
    if (data) std::copy_n(a.bytes.begin(), std::min<std::size_t>(a.bytes.size(), length), data);
    le::put16(record, c::kStatus, a.status);
    return 0;
}

}  // namespace

CommandProbe::CommandProbe() {
    g_probe = this;
    port.respond = [](unsigned long request, std::uint8_t* record) {
        return request == rqdx::kIoctlCommand ? answerCommand(record) : 0;
    };
    EXPECT_EQ(krxSetTransportEntry(kObservedEntry, &kObserved), 0u);
    EXPECT_EQ(krxConnectSystem(kObservedEntry, "Local_Sys", nullptr, nullptr), 0u);
}

CommandProbe::~CommandProbe() {
    // Closes while the observing entry and the port's answers are still in place; g_probe goes
    // last because both hooks read it.
    krxClose();
    krxSetTransportEntry(kObservedEntry, nullptr);
    g_probe = nullptr;
}

std::vector<std::uint8_t> le32Bytes(std::uint32_t value) {
    std::vector<std::uint8_t> b(4);
    le::put32(b.data(), 0, value);
    return b;
}

std::vector<std::uint8_t> withWord(std::vector<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    if (bytes.size() < offset + 4) bytes.resize(offset + 4);
    le::put32(bytes.data(), offset, value);
    return bytes;
}
