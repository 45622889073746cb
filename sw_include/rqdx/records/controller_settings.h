// The records of the controller's settings, hot-plug and fault-bus
// operations: the fields of configuration block 1 that the settings writes
// change, the settings record exchanged with the settings screen, and the
// small records of hot plug, the configuration store and the fault bus.
#pragma once

#include <cstddef>
#include <cstdint>

#include <rqdx/records/config_block.h>

namespace rqdx::settings {

inline constexpr std::size_t kOptionListRoom = 15;

// Configuration block 1 (380 bytes, rqdx/records/config_block.h), the
// fields the settings writes change.
namespace block {
inline constexpr std::size_t kLength = rqdx::configblock::kLength;  // u32, 380 before every write
inline constexpr std::size_t kCleared = 9;                           // 3 bytes cleared by every write
inline constexpr std::size_t kClearedSize = 3;
inline constexpr std::size_t kValueA = 12;
inline constexpr std::size_t kFlagB = 14;  // 0 or 1
inline constexpr std::size_t kValueC = 15;
inline constexpr std::size_t kChannelByte = rqdx::configblock::kChannelByte;  // 16 + c
inline constexpr std::uint8_t kOwnIdMask = 0x07;
inline constexpr std::uint8_t kSwitch5 = 0x20;
inline constexpr std::uint8_t kSwitch6 = 0x40;
inline constexpr std::uint8_t kSwitch7 = 0x80;
inline constexpr std::size_t kOptionPresent = 36;                              // u8 per channel, 0 or 1
inline constexpr std::size_t kFaultBusEnable = rqdx::configblock::kFaultBusEnable;  // 60 + c
inline constexpr std::size_t kFaultBusCleared = 68;                            // 68 + c
inline constexpr std::size_t kFaultBusSwitch0 = 76;
inline constexpr std::size_t kFaultBusSwitch1 = 77;
inline constexpr std::size_t kFaultBusSwitch2 = 78;
inline constexpr std::size_t kFaultBusWritten = 81;  // u8, 1 after a fault-bus write
inline constexpr std::size_t kFaultBusPeriod = 84;   // u16, 250 after a fault-bus write
inline constexpr std::size_t kFaultBusLeds = 86;     // 7 x u16, the controller's LED defaults
inline constexpr std::size_t kFaultBusLedCount = 7;
inline constexpr std::size_t kValueD = 100;  // 0 to 3
inline constexpr std::size_t kFirstOptionCount = 101;
inline constexpr std::size_t kFirstOptions = 102;
inline constexpr std::size_t kCluster = 120;  // 28 bytes per channel
inline constexpr std::size_t kClusterSize = 28;
inline constexpr std::size_t kClusterMask = rqdx::configblock::kClusterMask;  // 344
inline constexpr std::size_t kClusterMark = 345;                               // 10 after a cluster write
inline constexpr std::size_t kClusterZero = 346;                               // 346 to 363 cleared
inline constexpr std::size_t kClusterZeroSize = 18;
inline constexpr std::size_t kSecondOptionCount = rqdx::configblock::kSecondOptionCount;  // 364
inline constexpr std::size_t kSecondOptions = rqdx::configblock::kSecondOptions;          // 365
inline constexpr std::size_t kChannels = rqdx::configblock::kChannels;
inline constexpr std::uint8_t kClusterMarkValue = 10;
inline constexpr std::uint16_t kFaultBusPeriodValue = 250;
// The beginning of the cluster record of a cluster channel.
inline constexpr std::uint8_t kClusterRecordHead[] = {1, 1, 1, 1, 1, 0, 2, 0, 0};
static_assert(kCluster + kClusterSize * kChannels <= kClusterMask);
static_assert(kFaultBusLeds + 2 * kFaultBusLedCount <= kValueD);
static_assert(kClusterZero + kClusterZeroSize == kSecondOptionCount);
}  // namespace block

// The 156-byte settings record of the controller settings screen.
namespace record {
inline constexpr std::size_t kChannelSize = 20;  // per channel c at 20 * c
inline constexpr std::size_t kOwnId = 0;         // u8
inline constexpr std::size_t kOptionPresent = 4; // u32
inline constexpr std::size_t kSwitch7 = 8;       // u32: 0 off, 1 on, 2 channel option absent
inline constexpr std::size_t kSwitch6 = 12;      // u32
inline constexpr std::size_t kSwitch5 = 16;      // u32
inline constexpr std::size_t kValueA = 120;
inline constexpr std::size_t kValueB = 121;
inline constexpr std::size_t kValueC = 122;
inline constexpr std::size_t kValueD = 123;
inline constexpr std::size_t kFirstOptionCount = 124;
inline constexpr std::size_t kFirstOptions = 125;
inline constexpr std::size_t kSecondOptionCount = 140;
inline constexpr std::size_t kSecondOptions = 141;
inline constexpr std::size_t kSize = 156;
inline constexpr std::uint32_t kSwitchAbsent = 2;
static_assert(kChannelSize * block::kChannels == kValueA);
static_assert(kSecondOptions + kOptionListRoom == kSize);
}  // namespace record

// The configuration store through the flash: a controller that answers the
// store with kThroughFlashStatus is sent the flash handle record
// (rqdx::flashhandle) of an open handle with opcode 0x2E, then the commit
// and close of that handle.
namespace flashstore {
inline constexpr std::uint16_t kThroughFlashStatus = 0xFFF4;  // the store asks for the flash road
}  // namespace flashstore

// The limits of an advanced cache parameter set (0x34, 16 bytes): three
// parameters of the set sent, their limits back; the third word is the
// highest parity fraction the controller takes.
namespace cachelimit {
inline constexpr std::size_t kFirst = 0;   // u32, the set's word at 12
inline constexpr std::size_t kSecond = 4;  // u32, the set's word at 16
inline constexpr std::size_t kThird = 8;   // u32, the set's word at 20; back: its maximum
inline constexpr std::size_t kSize = 16;
// Bytes 6 and 7 of a set being written carry the cache switches.
inline constexpr std::size_t kCacheSwitch = 6;
inline constexpr std::size_t kDelayedWrite = 7;
}  // namespace cachelimit

// Hot plug.
namespace hotplug {
// The target list of opcode 0x75 and of the target-list operation.
inline constexpr std::size_t kTargetsChannel = 0;
inline constexpr std::size_t kTargetsCount = 1;
inline constexpr std::size_t kTargetsUsable = 2;
inline constexpr std::size_t kTargetsBitmap = 4;  // 16 bytes, bit t: target t
inline constexpr std::size_t kTargetsSize = 20;
inline constexpr unsigned kMaxTargets = 128;

// The announcement of the disk to come (0x10000002 on the controller,
// 0x10000003 on a logical drive): u8 channel, u8 target, u8 0, u8 count of
// host drives to quiesce, one byte each.
inline constexpr std::size_t kAddChannel = 0;
inline constexpr std::size_t kAddTarget = 1;
inline constexpr std::size_t kAddCount = 3;
inline constexpr std::size_t kAddDrives = 4;

// The check of the disk that arrived (0x23, 172 bytes back; 4 sent).
inline constexpr std::size_t kCheckChannel = 0;
inline constexpr std::size_t kCheckTarget = 1;
inline constexpr std::size_t kCheckFormat = 3;
inline constexpr std::size_t kCheckWord4 = 4;    // u32, 0: nothing there
inline constexpr std::size_t kCheckWord12 = 12;  // u32, 0: nothing there
inline constexpr std::size_t kCheckByte46 = 46;
inline constexpr std::size_t kCheckByte47 = 47;
inline constexpr std::size_t kCheckCapacity = 52;    // u32, sectors
inline constexpr std::size_t kCheckSectorSize = 56;  // u32
inline constexpr std::size_t kCheckSize = 172;

// Finish (0x24) and replace (0x10000004): u32 number, u32 1 (entry count at
// 4 as u16), u32 0, then one entry u8 channel, u8 target, u8 0, u8 format.
inline constexpr std::size_t kFinishNumber = 0;
inline constexpr std::size_t kFinishEntries = 4;
inline constexpr std::size_t kFinishChannel = 12;
inline constexpr std::size_t kFinishTarget = 13;
inline constexpr std::size_t kFinishFormat = 15;
inline constexpr std::size_t kFinishSize = 16;

// The Fibre Channel preparation (0x20000082, 32 bytes): u32 step, u16 0x20,
// u8 channel number; the answer's 16 bytes after the 8-byte head are kept.
inline constexpr std::size_t kFibreStep = 0;
inline constexpr std::size_t kFibreLength = 4;
inline constexpr std::size_t kFibreChannel = 6;
inline constexpr std::size_t kFibreAnswer = 8;
inline constexpr std::size_t kFibreTargets = 8;  // 32-byte target bitmap of the single-target scan
inline constexpr std::uint32_t kFibreStepLoop = 1;
inline constexpr std::uint32_t kFibreStepChannel = 2;
inline constexpr std::uint16_t kFibreLengthValue = 0x20;

// Disk formats of the check and finish.
inline constexpr std::uint8_t kFormatOld = 1;
inline constexpr std::uint8_t kFormatCurrent = 2;
}  // namespace hotplug

// The fault bus.
namespace faultbus {
// The states record of the caller: the first 16 bytes of the answer, then
// one u32 state per slot.
inline constexpr std::size_t kStatesHead = 16;
inline constexpr std::size_t kStates = 16;
inline constexpr std::size_t kSlots = 16;
inline constexpr std::size_t kStatesSize = kStates + 4 * kSlots;
// The head of the answer, the same in the caller's record: u8 1 while the
// channel's fault bus is active, u32 swap counter, u8 SHELF state (0 OK).
inline constexpr std::size_t kHeadActive = 1;
inline constexpr std::size_t kHeadSwapCounter = 4;
inline constexpr std::size_t kHeadShelf = 8;
static_assert(kHeadShelf < kStatesHead);
// The controller's answer (0x50, 46 bytes): the channel in byte 0, one u16 LED
// code per slot from 14.
inline constexpr std::size_t kAnswerSelector = 0;
inline constexpr std::size_t kAnswerCodes = 14;
inline constexpr std::size_t kAnswerSize = 46;
static_assert(kAnswerCodes + 2 * kSlots == kAnswerSize);
// The settings record of the fault-bus write: u32 words at 0, 4 and 8, and
// one u32 enable per channel from 12.
inline constexpr std::size_t kConfigSwitch2 = 0;
inline constexpr std::size_t kConfigSwitch0 = 4;
inline constexpr std::size_t kConfigSwitch1 = 8;
inline constexpr std::size_t kConfigEnable = 12;
inline constexpr std::size_t kConfigSize = 12 + 4 * block::kChannels;
// The LED test (0x51): {u8 0} ends it; {u8 1, u8 channel, u8 16, u8 10,
// u16 250, 16 x u16 code} (38 bytes) runs it on one channel.
inline constexpr std::size_t kTestOn = 0;
inline constexpr std::size_t kTestChannel = 1;
inline constexpr std::size_t kTestSlots = 2;
inline constexpr std::size_t kTestStep = 3;
inline constexpr std::size_t kTestPeriod = 4;
inline constexpr std::size_t kTestCodes = 6;
inline constexpr std::size_t kTestSize = 38;
inline constexpr std::uint8_t kTestSlotsValue = 16;
inline constexpr std::uint8_t kTestStepValue = 10;
static_assert(kTestCodes + 2 * kSlots == kTestSize);
}  // namespace faultbus

}  // namespace rqdx::settings
