// The controller's settings in configuration block 1: the settings record
// of the settings screen moved to and from the block, the first option
// list and the cluster channels, and the write that every settings change
// ends with (write, store, confirm, then the fields are read again).
#include <vemorlib/controller.h>

#include <krxlib/krxcontroller.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_settings.h>
#include <rqdx/records/flash_transfer.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "flash_handle.h"

namespace {

namespace blk = rqdx::settings::block;
namespace rec = rqdx::settings::record;
namespace fs = rqdx::settings::flashstore;
constexpr std::size_t kRoom = rqdx::settings::kOptionListRoom;

// From this firmware version (low 24 bits) on, the block carries the second option list.
constexpr std::uint32_t kLastVersionWithoutSecondList = 0x1BFFFF;
constexpr std::uint8_t kValueDLimit = 4;
constexpr std::uint8_t kValueDFallback = 1;

using Block = std::array<std::uint8_t, ControllerConfigArea::kBlockSize>;

// A count the controller or the caller gives never reaches past the list's room.
std::uint8_t ListCount(std::uint8_t count) { return static_cast<std::uint8_t>(std::min<std::size_t>(count, kRoom)); }

void CopyList(std::uint8_t* to, std::size_t toCount, const std::uint8_t* from, std::size_t fromCount) {
    const std::uint8_t count = ListCount(from[fromCount]);
    to[toCount] = count;
    std::memset(to + toCount + 1, 0, kRoom);
    std::memcpy(to + toCount + 1, from + fromCount + 1, count);
}

std::uint32_t Switch(std::uint8_t channelByte, std::uint8_t bit) { return (channelByte & bit) != 0 ? 1 : 0; }

}  // namespace

bool CController::GetConfigRecord(std::uint8_t* record) const {
    if (!record) return false;
    const std::uint8_t* block = GetConfigBlock();
    std::memset(record, 0, rec::kSize);
    for (int c = 0; c < summary_.channelCount; ++c) {
        std::uint8_t* ch = record + rec::kChannelSize * static_cast<std::size_t>(c);
        const std::uint8_t channelByte = block[blk::kChannelByte + static_cast<std::size_t>(c)];
        const std::uint8_t option = block[blk::kOptionPresent + static_cast<std::size_t>(c)];
        le::put8(ch, rec::kOwnId, channelByte & blk::kOwnIdMask);
        le::put32(ch, rec::kOptionPresent, option);
        le::put32(ch, rec::kSwitch7, option == 0 ? rec::kSwitchAbsent : Switch(channelByte, blk::kSwitch7));
        le::put32(ch, rec::kSwitch6, Switch(channelByte, blk::kSwitch6));
        le::put32(ch, rec::kSwitch5, Switch(channelByte, blk::kSwitch5));
    }
    record[rec::kValueA] = block[blk::kValueA];
    record[rec::kValueB] = block[blk::kFlagB];
    record[rec::kValueC] = block[blk::kValueC];
    record[rec::kValueD] = block[blk::kValueD];
    CopyList(record, rec::kFirstOptionCount, block, blk::kFirstOptionCount);
    CopyList(record, rec::kSecondOptionCount, block, blk::kSecondOptionCount);
    return true;
}

bool CController::SetConfigRecord(const std::uint8_t* record) {
    if (!record) return Fail(vemorErrInvalidParameter);
    Block block;
    std::memcpy(block.data(), GetConfigBlock(), block.size());
    block[blk::kValueA] = record[rec::kValueA];
    block[blk::kFlagB] = record[rec::kValueB] != 0 ? 1 : 0;
    block[blk::kValueC] = record[rec::kValueC];
    block[blk::kValueD] = record[rec::kValueD] < kValueDLimit ? record[rec::kValueD] : kValueDFallback;
    for (int c = 0; c < summary_.channelCount; ++c) {
        const std::uint8_t* ch = record + rec::kChannelSize * static_cast<std::size_t>(c);
        std::uint8_t channelByte = le::get8(ch, rec::kOwnId) & blk::kOwnIdMask;
        if (le::get32(ch, rec::kSwitch7) != 0) channelByte |= blk::kSwitch7;
        if (le::get32(ch, rec::kSwitch6) != 0) channelByte |= blk::kSwitch6;
        if (le::get32(ch, rec::kSwitch5) != 0) channelByte |= blk::kSwitch5;
        block[blk::kChannelByte + static_cast<std::size_t>(c)] = channelByte;
        block[blk::kOptionPresent + static_cast<std::size_t>(c)] = le::get32(ch, rec::kOptionPresent) != 0 ? 1 : 0;
    }
    if ((GetFirmwareVersion() & 0xFFFFFF) > kLastVersionWithoutSecondList) {
        CopyList(block.data(), blk::kSecondOptionCount, record, rec::kSecondOptionCount);
    } else {
        block[blk::kSecondOptionCount] = 0;
    }
    return WriteSettingsBlock(block.data());
}

bool CController::WriteConfigBlock(const std::uint8_t* record) {
    if (!record) return Fail(vemorErrInvalidParameter);
    Block block;
    std::memcpy(block.data(), GetConfigBlock(), block.size());
    CopyList(block.data(), blk::kFirstOptionCount, record, rec::kFirstOptionCount);
    return WriteSettingsBlock(block.data());
}

bool CController::SetClusterChannels(const std::uint32_t* flags) {
    if (!flags) return Fail(vemorErrInvalidParameter);
    Block block;
    std::memcpy(block.data(), GetConfigBlock(), block.size());
    block[blk::kClusterMask] = 0;
    block[blk::kClusterMark] = blk::kClusterMarkValue;
    std::memset(block.data() + blk::kClusterZero, 0, blk::kClusterZeroSize);
    for (std::size_t c = 0; c < blk::kChannels; ++c) {
        std::uint8_t* cluster = block.data() + blk::kCluster + blk::kClusterSize * c;
        std::memset(cluster, 0, blk::kClusterSize);
        if (flags[c] == 0) continue;
        block[blk::kClusterMask] = static_cast<std::uint8_t>(block[blk::kClusterMask] | (1u << c));
        std::memcpy(cluster, blk::kClusterRecordHead, sizeof blk::kClusterRecordHead);
    }
    return WriteSettingsBlock(block.data());
}

// The block is written, stored and confirmed; the object's own copy is only
// read again after all three succeeded, so a refusal leaves it as it was.
bool CController::WriteSettingsBlock(std::uint8_t* block) {
    le::put32(block, blk::kLength, ControllerConfigArea::kBlockSize);
    std::memset(block + blk::kCleared, 0, blk::kClearedSize);
    if (!Keep(krxSetControllerConfig(Address(), block))) return false;
    if (!StoreConfiguration() || !ConfirmConfiguration()) return false;
    return Refresh();
}

bool CController::StoreConfiguration() {
    std::uint8_t word[4] = {};
    const krxStatus status = krxCmd_0x2C(Address(), word);
    if (status != krxControllerStatus(fs::kThroughFlashStatus)) return Keep(status);
    // This controller keeps its configuration in the flash: it is staged
    // there under an open flash handle and committed before the store is
    // asked again.
    std::uint32_t handle = 0;
    if (!FlashOpen(&handle)) return false;
    std::uint8_t record[rqdx::flashhandle::kSize];
    flash_handle::FillRecord(record, logWord_, handle);
    const bool staged = Keep(krxCmd_0x2E(Address(), record)) && FlashWrite(handle, nullptr);
    const std::uint32_t error = GetError();
    FlashClose(handle);
    if (!staged) return Fail(error);
    std::memset(word, 0, sizeof word);
    return Keep(krxCmd_0x2C(Address(), word));
}

bool CController::ConfirmConfiguration() {
    std::uint8_t word[4] = {};
    return Keep(krxCmd_0x2D(Address(), word));
}
