#include "fake_host.h"

#include <rqdx/le_bytes.h>
#include <rqdx/records/cache_info.h>
#include <rqdx/records/controller_info.h>
#include <rqdx/rqdx_driver.h>
#include <vemorlib/controller.h>

#include <cerrno>
#include <cstring>

namespace {
std::uint8_t* DataOf(std::uint8_t* record) {
    return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(le::get64(record, rqdx::cmd::kDataPointer)));
}
}  // namespace

FakeHost::FakeHost() {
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
        case rqdx::kIoctlCommand: break;
        default: return ENOTTY;
    }
    const std::uint16_t number = le::get16(record, rqdx::cmd::kController);
    if (number >= controllers.size()) return ENXIO;
    const FakeController& c = controllers[number];
    const std::uint32_t opcode = le::get32(record, rqdx::cmd::kOpcode);
    std::uint8_t* data = DataOf(record);
    const std::uint16_t length = le::get16(record, rqdx::cmd::kDataLength);
    std::uint16_t status = rqdx::cmd::kStatusSuccess;
    if (auto f = c.failing.find(opcode); f != c.failing.end()) {
        status = f->second;
    } else if (opcode == 0x04 && length >= rqdx::cacheinfo::kSize) {
        le::put16(data, rqdx::cacheinfo::kFirmwareLevel, c.level);
    } else if (opcode == 0x28 && length >= rqdx::controllerinfo::kSize) {
        le::put32(data, rqdx::controllerinfo::kFirmwareVersion, c.version);
    } else if (opcode == 0x5F && c.answersRecord && length >= ControllerRecordLayout::kSize) {
        le::put8(data, ControllerRecordLayout::kBbuSupported, 1);
        le::put8(data, ControllerRecordLayout::kBbuPresent, c.battery ? 1 : 0);
    } else if (opcode == 0x85 && length >= c.page.size()) {
        std::memcpy(data, c.page.data(), c.page.size());
    } else {
        status = 0xFFFD;  // unknown operation
    }
    le::put16(record, rqdx::cmd::kStatus, status);
    return 0;
}

std::vector<std::uint32_t> FakeHost::Opcodes(std::uint16_t controller) const {
    std::vector<std::uint32_t> out;
    for (const auto& call : port.calls)
        if (call.request == rqdx::kIoctlCommand && le::get16(call.record.data(), rqdx::cmd::kController) == controller)
            out.push_back(le::get32(call.record.data(), rqdx::cmd::kOpcode));
    return out;
}
