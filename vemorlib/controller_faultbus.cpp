// The fault bus: its settings in configuration block 1, the slot states,
// the LED test; and the enclosure configuration and automatic hot-plug
// table that live beside it.
#include <vemorlib/controller.h>

#include <krxlib/krxcontroller.h>
#include <krxlib/krxenclosures.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_settings.h>

#include <array>
#include <cstring>

namespace {

namespace blk = rqdx::settings::block;
namespace fb = rqdx::settings::faultbus;
namespace cr = rqdx::controllerrecord;

// The controller's LED codes of a slot and the state each stands for.
struct LedState {
    std::uint16_t code;
    std::uint32_t state;
};
// Codes and states don't run in the same order: code 7 is state 0 and code 1 is state 1. A new
// pair needs only a row here.
constexpr LedState kLedStates[] = {{7, 0}, {1, 1}, {3, 2}, {5, 3}};

// A code in the table gives its state, so 5 becomes 3. Any other is widened from 16 to 32 bits
// with its sign, so 0xFFFE leaves as 0xFFFFFFFE.
std::uint32_t StateOfCode(std::uint16_t code) {
    for (const LedState& s : kLedStates)
        if (s.code == code) return s.state;
    // Other codes are signed: 0xFFFE is the -2 of a slot without an id.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(code)));
}

// The code every slot lights, by test mode.
std::uint16_t TestCode(int mode) {
    if (mode == 1) return 4095;
    if (mode == 2) return 273;
    // Every mode other than 1 and 2 ends here; FaultBusLedTest handles mode 0 itself and never
    // asks for its code.
    return 1365;
}

}  // namespace

bool CController::SetFaultBusConfig(const std::uint8_t* record) {
    if (!record) return Fail(vemorErrInvalidParameter);
    std::array<std::uint8_t, ControllerConfigArea::kBlockSize> block;
    // The change starts from a copy of the current block, so bytes not set below are written back
    // as they were.
    std::memcpy(block.data(), GetConfigBlock(), block.size());
    block[blk::kFaultBusSwitch2] = record[fb::kConfigSwitch2];
    block[blk::kFaultBusSwitch0] = record[fb::kConfigSwitch0];
    block[blk::kFaultBusSwitch1] = record[fb::kConfigSwitch1];
    block[blk::kFaultBusWritten] = 1;
    le::put16(block.data(), blk::kFaultBusPeriod, blk::kFaultBusPeriodValue);
    // The LED codes come from ledDefaults_, not from the caller's record.
    for (std::size_t i = 0; i < blk::kFaultBusLedCount; ++i)
        le::put16(block.data(), blk::kFaultBusLeds + 2 * i, ledDefaults_[i]);
    for (std::size_t c = 0; c < blk::kChannels; ++c) {
        // The record keeps the enable bytes four apart, the block side by side: channel 2 is read
        // at offset 8 and stored at offset 2 of their fields.
        block[blk::kFaultBusEnable + c] = record[fb::kConfigEnable + 4 * c];
        block[blk::kFaultBusCleared + c] = 0;
    }
    return WriteSettingsBlock(block.data());
}

bool CController::GetFaultBusStates(std::uint8_t* record) {
    if (!record) return Fail(vemorErrInvalidParameter);
    std::uint8_t answer[fb::kAnswerSize] = {};
    // The record is input as well as output: its first byte must hold the selector before the
    // call. If the command fails, the record stays untouched.
    answer[fb::kAnswerSelector] = record[0];
    if (!Keep(krxGetFaultBusStates(Address(), answer, sizeof answer))) return false;
    std::memcpy(record, answer, fb::kStatesHead);
    // Codes take two bytes and states four, so slot 3 is read at offset 6 and written at offset
    // 12.
    for (std::size_t slot = 0; slot < fb::kSlots; ++slot)
        le::put32(record, fb::kStates + 4 * slot, StateOfCode(le::get16(answer, fb::kAnswerCodes + 2 * slot)));
    return true;
}

bool CController::FaultBusLedTest(int mode) {
    if (mode == 0) {
        // Switching off sends a single zero byte and looks at no channel, so it is tried even when
        // no fault bus is enabled.
        std::uint8_t off = 0;
        return Keep(krxFaultBusLedTest(Address(), &off, 1));
    }
    const std::uint8_t* controllerRecord = info_.data() + ControllerInfoArea::kControllerRecord;
    for (int c = 0; c < summary_.channelCount && c < static_cast<int>(cr::kFaultBusChannels); ++c) {
        const auto at = static_cast<std::size_t>(c);
        if (controllerRecord[cr::kFaultBusPresent + at] == 0 || config2_[blk::kFaultBusEnable + at] == 0) continue;
        std::uint8_t test[fb::kTestSize] = {};
        test[fb::kTestOn] = 1;
        test[fb::kTestChannel] = static_cast<std::uint8_t>(c);
        test[fb::kTestSlots] = fb::kTestSlotsValue;
        test[fb::kTestStep] = fb::kTestStepValue;
        le::put16(test, fb::kTestPeriod, blk::kFaultBusPeriodValue);
        for (std::size_t slot = 0; slot < fb::kSlots; ++slot) le::put16(test, fb::kTestCodes + 2 * slot, TestCode(mode));
        // The first channel that is both present and enabled gets the test, and its result is
        // returned; later channels are not tried.
        return Keep(krxFaultBusLedTest(Address(), test, sizeof test));
    }
    // No channel has a fault bus that is switched on.
    return Fail(vemorErrNotSupported);
}

bool CController::RemoveEnclosureConfig(std::uint8_t selector) {
    return Keep(krxRemoveEnclosureConfig(Address(), &selector));
}

bool CController::ReadAutoHotPlugTable(std::uint8_t* table, std::size_t capacity) {
    if (!table) return Fail(vemorErrInvalidParameter);
    return Keep(krxCmd_0x20028(Address(), table, capacity));
}
