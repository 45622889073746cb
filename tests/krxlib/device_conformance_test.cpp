// One row per builder of the array, host-drive, device, channel and
// enclosure families: what each sends, and where the device and channel
// functions find the address they send to.
#include "conformance_table.h"
#include "host_drive_entries.h"

#include <krxlib/krxarrays.h>
#include <krxlib/krxcontroller.h>
#include <krxlib/krxdevices.h>
#include <krxlib/krxenclosures.h>
#include <krxlib/krxhostdrives.h>
#include <rqdx/le_bytes.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace {

using namespace conformance;

// The channel the device and channel functions name: index 4, which the
// controller numbers 9 and addresses as 0x00310000, with three devices.
constexpr std::uint8_t kChannelIndex = 4;
// Differs from the index on purpose: a function that sends the caller's index 4 where the
// controller expects its own number 9 fails the byte comparison.
constexpr std::uint8_t kChannelNumber = 9;
constexpr std::uint32_t kChannelAddress = 0x00310000;
// The object of commands on the channel as a whole: the channel's address with the low word set to
// 0xFFFF, here 0x0031FFFF.
constexpr std::uint32_t kChn = kChannelAddress | 0xFFFF;
constexpr std::uint16_t kTarget = 1;
// The low words of the device addresses, in the order the controller lists them. A target index is
// a position in this list, so kTarget 1 means 0x0201.
constexpr std::uint32_t kDeviceValues[] = {0x0100, 0x0201, 0x0302};
// The address that channel index 4 and target index 1 must resolve to, 0x00310201.
constexpr std::uint32_t kDev = kChannelAddress | 0x0201;
// Sits in the request's second word and must come out as the block's first word. Being non-zero,
// it also shows a function that drops it.
constexpr std::uint16_t kReserved = 0x1234;
constexpr std::uint32_t kVersion = 0x0A20;  // a current layout (minor 32)

// Must give the same values as the fill in runRow, because the rows use it to predict the caller's
// bytes. Byte 8, for example, is 8 * 7 + 3 = 59.
std::uint8_t pattern(std::size_t i) { return static_cast<std::uint8_t>(i * 7 + 3); }
Bytes patternBytes(std::size_t from, std::size_t count) {
    Bytes b(count);
    for (std::size_t i = 0; i < count; ++i) b[i] = pattern(from + i);
    return b;
}

// What the controller answers for the channel and its devices.
std::map<std::uint32_t, ScriptedAnswer> channelAnswers(std::uint32_t version = kVersion) {
    // One answer serves both forms of opcode 0x5D, since the script knows a single answer per
    // opcode. The count form asks for 12 bytes, so the probe cuts the answer there and the count
    // in byte 7 still arrives; the entry form asks for 20 and also gets the address at 12 and the
    // channel number at 17.
    Bytes entry(20, 0);
    entry[7] = 1;  // the count form's answer: one channel
    le::put32(entry.data(), 12, kChannelAddress);
    entry[16] = 2;
    entry[17] = kChannelNumber;
    le::put16(entry.data(), 18, 0x806F);
    Bytes devices(10, 0);
    // The number of devices, which decides how long the following list request is: 3 devices make
    // 8 + 4 * 3 = 20 bytes.
    le::put32(devices.data(), 4, 3);
    // Version 262 has no count word in the list, so its device values begin at 4 and not at 8. The
    // list stays 20 bytes long in both layouts, which leaves the last four bytes zero for version
    // 262.
    const std::size_t values = version == 262 ? 4 : 8;
    Bytes list(8 + 4 * 3, 0);
    le::put32(list.data(), 0, kChannelNumber);
    if (version != 262) le::put32(list.data(), 4, 3);
    for (std::size_t i = 0; i < 3; ++i) le::put32(list.data(), values + 4 * i, kDeviceValues[i]);
    // The answer to 0x04 holds just the four version bytes, although 36 are asked for. The
    // remaining 32 stay as the library sent them, which is zero.
    return {{0x5D, {entry}}, {0x20000005, {devices}}, {0x04, {le32Bytes(version)}}, {0x20000006, {list}}};
}

// The request for the channel entry of one channel index.
Expect channelEntry(std::uint8_t index = kChannelIndex) {
    // Builds the request as the driver should see it before any answer is written. The index
    // stands in both byte 5 and byte 6, so the request covers a single channel, and the word at 8
    // is 12, the offset at which the entry begins in the answer.
    Bytes ask(20, 0);
    le::put32(ask.data(), 0, 0xFFFFFFFF);
    ask[4] = 1;
    ask[5] = index;
    ask[6] = index;
    le::put32(ask.data(), 8, 12);
    return back(0x5D, W, 20, kOwn, ask);
}
// The shorter form of the same opcode: 12 bytes with only the first word set, and no index,
// because it asks how many channels there are.
Expect channelCount() { return back(0x5D, W, 12, kOwn, withWord(Bytes(12, 0), 0, 0xFFFFFFFF)); }
// Needs the channel entry first, since both the object and the number in the first word come from
// its answer and not from the caller.
Expect channelDevices() { return back(0x20000005, kChn, 10, kOwn, withWord(Bytes(10, 0), 0, kChannelNumber)); }

// The requests that read the device list of the channel at an index.
std::vector<Expect> deviceList(std::uint8_t index, std::uint32_t version = kVersion) {
    // The list request already carries the channel number and, except for version 262, the number
    // of devices it has room for. The values behind them are still zero when the driver sees it.
    Bytes list(8 + 4 * 3, 0);
    le::put32(list.data(), 0, kChannelNumber);
    if (version != 262) le::put32(list.data(), 4, 3);
    // The order follows from what each step needs. The entry gives the channel's address and
    // number, the channel description gives the device count, the version decides the list's
    // layout, and the list then turns a target index into an address.
    return {channelEntry(index), channelDevices(), back(0x04, W, 36, kOwn, Bytes(36, 0)),
            back(0x20000006, kChn, 20, kOwn, list)};
}
// The requests that resolve (kChannelIndex, kTarget) to kDev.
std::vector<Expect> resolution(std::uint32_t version = kVersion) { return deviceList(kChannelIndex, version); }

// Takes both lists by value and returns the joined one, so a call can be nested to put several
// sequences in a row.
std::vector<Expect> then(std::vector<Expect> first, std::vector<Expect> more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// A device request {controller, reserved word, channel index, target index}.
void deviceRequest(Buffer b) {
    // Writes 8 bytes and leaves the fill pattern behind them, which then serves as the payload of
    // functions whose data begins at offset 8.
    le::put16(b, 0, kCtl);
    le::put16(b, 2, kReserved);
    le::put16(b, 4, kChannelIndex);
    le::put16(b, 6, kTarget);
}
std::function<void(Buffer)> channelRecord(std::size_t at = 0) {
    // Sets the index byte alone. Most channel functions here look for it in byte 0, but
    // krxCmd_0x20000054 has it at 24, hence the offset.
    return [=](Buffer b) { b[at] = kChannelIndex; };
}

// Bytes as the driver sees a channel record when the channel's own number
// is its index (a controller that does not describe its channels).
Bytes withIndex(Bytes b) {
    // Used where 0x5D is answered with status 0xFFFF. The command then goes to object 0x2FFFF in
    // place of a channel address, and byte 0 keeps the caller's 4 on the way to the driver.
    b[0] = kChannelIndex;
    return b;
}

// Rows of a device function: the resolution, then one command on kDev.
Row deviceRow(std::string call, std::function<krxStatus(Buffer)> invoke, Expect command) {
    // The reserved word is expected on the final command alone. The requests of the resolution
    // carry 0 there, so a function that passes the caller's word to them fails as well.
    return {std::move(call), std::move(invoke), then(resolution(), {withReserved(std::move(command), kReserved)}),
            deviceRequest, channelAnswers()};
}

// A channel function: the channel entry, then the command with the
// controller's number of the channel in byte 0 and the index back after it.
Row channelRow(std::string call, std::function<krxStatus(Buffer)> invoke, std::uint32_t opcode, std::uint16_t length) {
    // The caller's own buffer is sent, so byte 0 is changed from 4 to 9 in place for the call. No
    // answer is scripted for the command, so the driver writes no data and the 4 found afterwards
    // can only have been put back by the function.
    Bytes seen = patternBytes(0, length);
    seen[0] = kChannelNumber;
    return {std::move(call), std::move(invoke), {channelEntry(), back(opcode, kChn, length, 0, seen)},
            channelRecord(), channelAnswers(), [](const std::uint8_t* b) { EXPECT_EQ(b[0], kChannelIndex); }};
}

// Brings the library to a capability level before the row's call by letting it read controller
// information whose byte 26 holds that level. The library keeps what it learnt, so the row itself
// lists no information request. It has to run on the row's own probe, after the connection is
// made.
std::function<void(CommandProbe&)> wideness(std::uint8_t level) {
    return [=](CommandProbe& probe) {
        Bytes info(84, 0);
        info[26] = level;
        // The answers are put back after the read, so the row's call sees just its own script. The
        // information request itself is dropped from the record by runRow, which clears the list
        // after the setup.
        const auto saved = probe.answers;
        probe.answers[0x28] = {info};
        std::uint8_t answer[84];
        ASSERT_EQ(krxGetControllerInfo(kCtl, answer), krxSuccess);
        probe.answers = saved;
    };
}
// The two levels lie on either side of the limit: 42 is the lowest wide level and 41 the highest
// narrow one.
const auto kWide = wideness(42);
const auto kNarrow = wideness(41);

// 136 bytes: a 16-byte head and room for three wide entries of 40 bytes. The lists used here have
// two, so the rows also show that the third place is not taken for an entry.
constexpr std::uint16_t kListLength = 16 + 40 * 3;
// The values use the full width of their fields and differ between the entries, so a swapped or
// cut field shows. 0x00123495 in the second entry is 0x00123456 + 63 from the first.
const HostEntry kEntries[] = {{"BOOTDISK", 0x00123456, 63, 0, 0, 0x01}, {"DATA", 0x7FFF0000, 0x00123495, 1, 0, 0x06}};

Bytes narrowListAnswer() {
    // 56 bytes, a head and two narrow entries of 20 bytes. This is shorter than the 136 bytes
    // asked for, so the caller's pattern remains behind it until the library widens the entries.
    Bytes b(16 + 20 * 2, 0);
    putListHead(b.data(), 2);
    b[8] = 63;
    b[9] = 255;
    for (std::size_t i = 0; i < 2; ++i) putNarrowEntry(b.data(), i, kEntries[i]);
    return b;
}

// Checks the answer after it was widened in the caller's buffer. Wide entry 0 covers bytes 16 to
// 55, and narrow entry 1 starts at 36, so a conversion in place that began with the first entry
// would destroy the second before reading it.
void expectWidened(const std::uint8_t* b) {
    EXPECT_EQ(le::get32(b, 0), 2u);
    EXPECT_EQ(b[9], 255);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(readWideEntry(b, i), kEntries[i]) << "entry " << i;
}

// Writes the head and two entries and leaves the place of a third, bytes 96 to 135, filled with
// the pattern.
void wideList(Buffer b) {
    putListHead(b, 2);
    for (std::size_t i = 0; i < 2; ++i) putWideEntry(b, i, kEntries[i]);
}
// What a narrow controller receives: the caller's wide list with its two
// entries rewritten narrow over the first 40 bytes of entries.
Bytes narrowedList() {
    // Built in the order in which the bytes come about: the pattern, then the wide list, then the
    // narrow entries over bytes 16 to 55. What lies behind them, the second wide entry and the
    // unused third place, still goes out, because the length stays at 136.
    Bytes b = patternBytes(0, kListLength);
    wideList(b.data());
    for (std::size_t i = 0; i < 2; ++i) putNarrowEntry(b.data(), i, kEntries[i]);
    return b;
}

// What the information request holds before the answer: zeros, with the last eight bytes set to
// 0xFF. A row fails if the library sends its buffer without this preparation.
Bytes deviceInfoPreset() {
    Bytes b(120, 0);
    for (std::size_t i = 112; i < 120; ++i) b[i] = 0xFF;
    return b;
}
Bytes deviceInfoAnswer() {
    Bytes b(120);
    // Gives 120 different values, running from 0xA0 to 0xFF at offset 95 and on from 0x00 at 96. A
    // byte found in the caller's record can thus be traced to its offset in the answer.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(0xA0 + i);
    return b;
}
std::map<std::uint32_t, ScriptedAnswer> deviceInfoAnswers(std::uint32_t version) {
    // Adds to a copy of the channel answers, since the device has to be resolved before its
    // information can be read.
    auto a = channelAnswers(version);
    a[0x20000000] = {deviceInfoAnswer()};
    return a;
}
// The version is asked for twice: within the resolution, where it decides the layout of the device
// list, and again before the information, where it decides the layout of the record. The answer
// goes to the library's own buffer, and the check passed in compares what reached the caller.
Row deviceInfoRow(std::string call, std::uint32_t version, std::function<void(const std::uint8_t*)> after) {
    return {std::move(call), [](Buffer b) { return krxGetDeviceInfo(b); },
            then(resolution(version),
                 {back(0x04, W, 36, kOwn, Bytes(36, 0)),
                  withReserved(back(0x20000000, kDev, 120, kOwn, deviceInfoPreset()), kReserved)}),
            deviceRequest, deviceInfoAnswers(version), std::move(after)};
}

// What set-parameters sends for the 120 bytes the request holds at 8.
Bytes paramsFor(std::uint32_t version) {
    // The wire record has 120 bytes for every version. An older layout fills the front part and
    // leaves the rest zero, so no stray caller bytes are sent.
    Bytes wire(120, 0);
    // The request takes bytes 0 to 7, so the first parameter byte is byte 8 of the buffer. Offsets
    // into record below count from there.
    const Bytes record = patternBytes(8, 120);
    if (version == 262) std::copy_n(record.begin(), 51, wire.begin());
    // These versions lack some fields in the middle, so later ones move forward: bytes 60 to 67 go
    // to 52, and bytes 72 and 73 go to 60 and 61. Record byte 60, for example, is buffer byte 68
    // with the value 0xDF, and must appear at wire byte 52. Bytes 52 to 59 and 68 to 71 of the
    // record are not sent.
    if (version == 263 || version == 512) {
        std::copy_n(record.begin(), 52, wire.begin());
        std::copy_n(record.begin() + 60, 8, wire.begin() + 52);
        wire[60] = record[72];
        wire[61] = record[73];
    }
    // In the current layout the caller's record and the wire record are the same, so the bytes
    // pass through unchanged.
    if (version != 262 && version != 263 && version != 512) wire = record;
    return wire;
}
// Expects the library's own buffer even for the current layout, where the bytes are equal, so the
// caller's record is not handed to the driver directly.
Row paramsRow(std::string call, std::uint32_t version) {
    return {std::move(call), [](Buffer b) { return krxSetDeviceParams(b); },
            then(resolution(version), {back(0x04, W, 36, kOwn, Bytes(36, 0)),
                                       withReserved(sent(0x20000002, kDev, 120, kOwn, paramsFor(version)), kReserved)}),
            deviceRequest, channelAnswers(version)};
}

// Builds the table anew on each call. A row runs with its own probe and buffer, so the order of
// the rows does not matter, but the order of the commands within a row does. Calls that depend on
// the controller's width have a narrow and a wide row, because the library picks another opcode
// for each; the narrow krxCmd_0x1000002C also has to clear the upper half of the caller's 8 bytes.
std::vector<Row> rows() {
    // The checks below capture this by value, since they run long after this function has
    // returned.
    const Bytes answer = deviceInfoAnswer();
    // Some builders take their length from the record and not from the size they are given. With 4
    // in byte 3 krxCmd_0x10000002 sends 9 bytes, and with 0 there krxCmd_0x10000003 sends 5,
    // though both are told of 4096. Those rows prepare the byte, since the fill pattern would
    // otherwise decide the length.
    return {
        // Arrays.
        {"krxGetArrayList", [](Buffer b) { return krxGetArrayList(kCtl, 0, b, 420); }, {back(0x1000000F, 0, 420)}},
        {"krxGetArrayListWide", [](Buffer b) { return krxGetArrayListWide(kCtl, 0xFFFFFFFF, b, 3088); },
         {back(0x10000034, 0xFFFFFFFF, 3088)}},
        {"krxCreateArrayDrive", [](Buffer b) { return krxCreateArrayDrive(kCtl, kObj, b); },
         {sent(0x10000010, kObj, 336)}},
        {"krxRemoveArrayDrive", [](Buffer) { return krxRemoveArrayDrive(kCtl, kObj); }, {none(0x10000011, kObj)}},
        {"krxGetArrayInfo", [](Buffer b) { return krxGetArrayInfo(kCtl, kObj, b); }, {back(0x10000012, kObj, 336)}},
        {"krxSetArrayName", [](Buffer b) { return krxSetArrayName(kCtl, kObj, b); }, {sent(0x10000013, kObj, 8)}},
        {"krxCmd_0x10000014", [](Buffer b) { return krxCmd_0x10000014(kCtl, kObj, b); },
         {sent(0x10000014, kObj, 8)}},
        {"krxAddArrayHotFix", [](Buffer b) { return krxAddArrayHotFix(kCtl, kObj, b, 24); },
         {sent(0x10000015, kObj, 24)}},
        {"krxRemoveArrayHotFix", [](Buffer b) { return krxRemoveArrayHotFix(kCtl, kObj, b, 16); },
         {sent(0x10000016, kObj, 16)}},
        {"krxReplaceArrayComponent", [](Buffer b) { return krxReplaceArrayComponent(kCtl, kObj, b); },
         {sent(0x10000018, kObj, 16)}},
        {"krxCmd_0x10000019", [](Buffer b) { return krxCmd_0x10000019(kCtl, kObj, b); },
         {sent(0x10000019, kObj, 4)}},
        {"krxGetArrayBuildProgress", [](Buffer b) { return krxGetArrayBuildProgress(kCtl, kObj, b); },
         {sent(0x1000001A, kObj, 4)}},
        {"krxGetArrayExpandProgress", [](Buffer b) { return krxGetArrayExpandProgress(kCtl, kObj, b); },
         {sent(0x1000001B, kObj, 4)}},
        {"krxArrayParityVerify", [](Buffer b) { return krxArrayParityVerify(kCtl, kObj, b); },
         {sent(0x1000001C, kObj, 4)}},
        {"krxGetRebuildProgress", [](Buffer b) { return krxGetRebuildProgress(kCtl, kObj, b); },
         {sent(0x10000009, kObj, 4)}},
        {"krxGetArrayProgressExt", [](Buffer b) { return krxGetArrayProgressExt(kCtl, kObj, b); },
         {sent(0x10000033, kObj, 4)}},
        {"krxEnableArrayPoolAccess", [](Buffer) { return krxEnableArrayPoolAccess(kCtl, kObj); },
         {sent(0x1000000A, kObj, 4, kOwn, le32Bytes(1))}},
        {"krxDisableArrayPoolAccess", [](Buffer) { return krxDisableArrayPoolAccess(kCtl, kObj); },
         {sent(0x1000000A, kObj, 4, kOwn, le32Bytes(0))}},
        {"krxGetArrayPoolAccess", [](Buffer b) { return krxGetArrayPoolAccess(kCtl, kObj, b); },
         {back(0x1000000A, kObj, 4)}},
        {"krxWriteArrayInfo", [](Buffer b) { return krxWriteArrayInfo(kCtl, kObj, b); },
         {sent(0x10000028, kObj, 336)}},
        {"krxCmd_0x1000002A", [](Buffer b) { return krxCmd_0x1000002A(kCtl, kObj, b); },
         {sent(0x1000002A, kObj, 336)}},
        {"krxCmd_0x1000002B", [](Buffer b) { return krxCmd_0x1000002B(kCtl, kObj, b); },
         {back(0x1000002B, kObj, 4)}},
        {"krxCmd_0x1000002C narrow", [](Buffer b) { return krxCmd_0x1000002C(kCtl, kObj, b); },
         {back(0x1000002C, kObj, 4, kOwn, Bytes(4, 0))}, {}, {{0x1000002C, {le32Bytes(0x89ABCDEF)}}},
         [](const std::uint8_t* b) { EXPECT_EQ(le::get64(b, 0), 0x89ABCDEFull); }, kNarrow},
        {"krxCmd_0x1000002C wide", [](Buffer b) { return krxCmd_0x1000002C(kCtl, kObj, b); },
         {back(0x10000037, kObj, 8)}, {}, {}, {}, kWide},
        {"krxCmd_0x1000002D narrow", [](Buffer b) { return krxCmd_0x1000002D(kCtl, kObj, b); },
         {sent(0x1000002D, kObj, 4, 0, patternBytes(0, 4))}, {}, {}, {}, kNarrow},
        {"krxCmd_0x1000002D wide", [](Buffer b) { return krxCmd_0x1000002D(kCtl, kObj, b); },
         {sent(0x10000036, kObj, 8)}, {}, {}, {}, kWide},
        {"krxCmd_0x1000002E", [](Buffer b) { return krxCmd_0x1000002E(kCtl, kObj, b); },
         {sent(0x1000002E, kObj, 336)}},
        {"krxCmd_0x1000002F", [](Buffer) { return krxCmd_0x1000002F(kCtl, kObj); }, {none(0x1000002F, kObj)}},
        {"krxCmd_0x10000030", [](Buffer) { return krxCmd_0x10000030(kCtl, kObj); }, {none(0x10000030, kObj)}},
        {"krxCmd_0x10000031", [](Buffer) { return krxCmd_0x10000031(kCtl, kObj); }, {none(0x10000031, kObj)}},
        {"krxGetArrayMemberList", [](Buffer b) { return krxGetArrayMemberList(kCtl, kObj, b, 60); },
         {back(0x10000032, kObj, 60)}},
        {"krxCmd_0x10000002", [](Buffer b) { return krxCmd_0x10000002(kCtl, kObj, b, kBufferSize); },
         {sent(0x10000002, kObj, 9)}, [](Buffer b) { b[3] = 4; }},
        {"krxCmd_0x10000003", [](Buffer b) { return krxCmd_0x10000003(kCtl, kObj, b, kBufferSize); },
         {sent(0x10000003, kObj, 5)}, [](Buffer b) { b[3] = 0; }},
        {"krxHotPlugReplaceDrive", [](Buffer b) { return krxHotPlugReplaceDrive(kCtl, kObj, b, kBufferSize); },
         {sent(0x10000004, kObj, 24)}, [](Buffer b) { le::put16(b, 4, 3); }},

        // Host drives.
        {"krxGetHostDrives narrow", [](Buffer b) { return krxGetHostDrives(kCtl, kObj, b, kListLength); },
         {back(0x10010001, kObj, kListLength, 0, patternBytes(0, kListLength))}, {},
         {{0x10010001, {narrowListAnswer()}}}, expectWidened, kNarrow},
        {"krxGetHostDrives wide", [](Buffer b) { return krxGetHostDrives(kCtl, kObj, b, kListLength); },
         {back(0x10010008, kObj, kListLength)}, {}, {}, {}, kWide},
        {"krxGetAllHostDrives narrow", [](Buffer b) { return krxGetAllHostDrives(kCtl, 0, b, kListLength); },
         {back(0x10010002, 0, kListLength, 0, patternBytes(0, kListLength))}, {},
         {{0x10010002, {narrowListAnswer()}}}, expectWidened, kNarrow},
        {"krxGetAllHostDrives wide", [](Buffer b) { return krxGetAllHostDrives(kCtl, 0, b, kListLength); },
         {back(0x10010009, 0, kListLength)}, {}, {}, {}, kWide},
        {"krxSetHostDrives narrow", [](Buffer b) { return krxSetHostDrives(kCtl, kObj, b, kListLength); },
         {sent(0x10010003, kObj, kListLength, 0, narrowedList())}, wideList, {}, {}, kNarrow},
        {"krxSetHostDrives wide", [](Buffer b) { return krxSetHostDrives(kCtl, kObj, b, kListLength); },
         {sent(0x1001000A, kObj, kListLength)}, wideList, {}, {}, kWide},
        {"krxCmd_0x10010000", [](Buffer) { return krxCmd_0x10010000(kCtl, kObj); }, {none(0x10010000, kObj)}},
        {"krxCmd_0x10010004", [](Buffer) { return krxCmd_0x10010004(kCtl, kObj); }, {none(0x10010004, kObj)}},
        {"krxGetHostDriveCluster", [](Buffer b) { return krxGetHostDriveCluster(kCtl, kObj, b); },
         {sent(0x10010005, kObj, 1)}},
        {"krxGetClusterInfo", [](Buffer b) { return krxGetClusterInfo(kCtl, 0xFFFFFFFF, b); },
         {back(0x10010006, 0xFFFFFFFF, 8)}},

        // Device and channel commands on addresses.
        {"krxGetChannelDescription", [](Buffer b) { return krxGetChannelDescription(kCtl, b, 12); },
         {back(0x5D, W, 12)}},
        {"krxGetDeviceInfoAddr", [](Buffer b) { return krxGetDeviceInfoAddr(kCtl, kReserved, kDev, b); },
         {withReserved(back(0x20000000, kDev, 120), kReserved)}},
        {"krxCmd_0x20000001", [](Buffer b) { return krxCmd_0x20000001(kCtl, kObj, b); },
         {sent(0x20000001, kObj, 120)}},
        {"krxSetDeviceParamsAddr", [](Buffer b) { return krxSetDeviceParamsAddr(kCtl, kReserved, kDev, b); },
         {withReserved(sent(0x20000002, kDev, 120), kReserved)}},
        {"krxGetChannelDescAddr", [](Buffer b) { return krxGetChannelDescAddr(kCtl, kChn, b); },
         {back(0x20000005, kChn, 10)}},
        {"krxGetDeviceListAddr", [](Buffer b) { return krxGetDeviceListAddr(kCtl, kChn, b, 24); },
         {back(0x20000006, kChn, 24)}},
        {"krxCmd_0x20000008", [](Buffer) { return krxCmd_0x20000008(kCtl, kReserved, kDev); },
         {withReserved(none(0x20000008, kDev), kReserved)}},
        {"krxUnlockDeviceAddr", [](Buffer) { return krxUnlockDeviceAddr(kCtl, 0, kDev); }, {none(0x2000000D, kDev)}},
        {"krxLockDeviceAddr", [](Buffer) { return krxLockDeviceAddr(kCtl, 0, kDev); }, {none(0x2000000E, kDev)}},
        {"krxCmd_0x20000012", [](Buffer b) { return krxCmd_0x20000012(kCtl, 0, kDev, b); },
         {sent(0x20000012, kDev, 1)}},
        {"krxStartSurfaceCheckAddr", [](Buffer) { return krxStartSurfaceCheckAddr(kCtl, 0, kDev); },
         {none(0x20000013, kDev)}},
        {"krxScanDeviceAddr", [](Buffer b) { return krxScanDeviceAddr(kCtl, kChn, b); }, {back(0x20000014, kChn, 4)}},
        {"krxGetDeviceErrorCountAddr", [](Buffer b) { return krxGetDeviceErrorCountAddr(kCtl, 0, kDev, b); },
         {back(0x20000015, kDev, 8)}},
        {"krxCmd_0x20000016", [](Buffer b) { return krxCmd_0x20000016(kCtl, 0, kDev, b, 64); },
         {back(0x20000016, kDev, 64)}},
        {"krxCmd_0x20000017", [](Buffer) { return krxCmd_0x20000017(kCtl, 0, kDev); }, {none(0x20000017, kDev)}},
        {"krxStopSurfaceCheckAddr", [](Buffer) { return krxStopSurfaceCheckAddr(kCtl, 0, kDev); },
         {none(0x20000018, kDev)}},
        {"krxCmd_0x20000019", [](Buffer) { return krxCmd_0x20000019(kCtl, kObj); }, {none(0x20000019, kObj)}},
        {"krxCmd_0x20000025", [](Buffer b) { return krxCmd_0x20000025(kCtl, kChn, b); }, {back(0x20000025, kChn, 4)}},
        {"krxReadDeviceSectorsAddr", [](Buffer b) { return krxReadDeviceSectorsAddr(kCtl, 0, kDev, b, 512); },
         {back(0x20000027, kDev, 512)}},
        {"krxClearLogBuffer", [](Buffer) { return krxClearLogBuffer(kCtl); }, {none(0x2000002E, 0x2FFFF)}},
        {"krxCmd_0x2000002F", [](Buffer b) { return krxCmd_0x2000002F(kCtl, b); }, {sent(0x2000002F, 0x2FFFF, 4)}},
        {"krxCmd_0x20000030", [](Buffer b) { return krxCmd_0x20000030(kCtl, kObj, b); },
         {sent(0x20000030, kObj, 12)}},
        {"krxCmd_0x20000031", [](Buffer b) { return krxCmd_0x20000031(kCtl, kObj, b); },
         {sent(0x20000031, kObj, 12)}},
        {"krxCmd_0x20000035", [](Buffer b) { return krxCmd_0x20000035(kCtl, kObj, b); }, {sent(0x20000035, kObj, 1)}},
        {"krxCmd_0x20000036", [](Buffer b) { return krxCmd_0x20000036(kCtl, kObj, b); }, {back(0x20000036, kObj, 1)}},
        {"krxGetChannelInfoAddr", [](Buffer b) { return krxGetChannelInfoAddr(kCtl, kChn, b); },
         {back(0x2000003E, kChn, 20)}},
        {"krxGetChannelDeviceStatistics",
         [](Buffer b) { return krxGetChannelDeviceStatistics(kCtl, kChn, b, 96); }, {back(0x2000004B, kChn, 96)}},
        {"krxCmd_0x20000050 on an address", [](Buffer b) { return krxCmd_0x20000050(kCtl, kChn, b); },
         {back(0x20000050, kChn, 4)}},
        {"krxCmd_0x20000054 on an address", [](Buffer b) { return krxCmd_0x20000054(kCtl, kChn, b, 32); },
         {back(0x20000054, kChn, 32)}},
        {"krxCmd_0x20000080", [](Buffer b) { return krxCmd_0x20000080(kCtl, kChn, b); },
         {back(0x20000080, kChn, 138)}},
        {"krxCmd_0x20000081", [](Buffer b) { return krxCmd_0x20000081(kCtl, kChn, b); },
         {back(0x20000081, kChn, 40)}},
        {"krxCmd_0x20000082", [](Buffer b) { return krxCmd_0x20000082(kCtl, kChn, b); },
         {back(0x20000082, kChn, 32)}},

        // Device functions: resolution, then the command on the address.
        deviceInfoRow("krxGetDeviceInfo current layout", kVersion,
                      [answer](const std::uint8_t* b) { EXPECT_EQ(Bytes(b, b + 120), answer); }),
        deviceInfoRow("krxGetDeviceInfo minor 18 has no flags", 0x0A12,
                      [answer](const std::uint8_t* b) {
                          Bytes expected = answer;
                          // The controller's answer has 0xEC to 0xF3 in bytes 76 to 83, and the
                          // caller must find zeros there. The low byte of version 0x0A12 is 18,
                          // for which the library does not pass these fields on; the other 112
                          // bytes arrive as answered.
                          std::fill_n(expected.begin() + 76, 4, 0);
                          std::fill_n(expected.begin() + 80, 4, 0);  // the second path and its ports
                          EXPECT_EQ(Bytes(b, b + 120), expected);
                      }),
        deviceInfoRow("krxGetDeviceInfo version 262", 262,
                      [answer](const std::uint8_t* b) {
                          // The record is written from offset 0 and so replaces the request's own
                          // 8 bytes. A caller that wants to repeat the call has to fill the
                          // request in again.
                          EXPECT_EQ(Bytes(b, b + 51), Bytes(answer.begin(), answer.begin() + 51));
                          EXPECT_EQ(Bytes(b + 51, b + 120), patternBytes(51, 69)) << "left as they were";
                      }),
        deviceInfoRow("krxGetDeviceInfo version 263", 263,
                      [answer](const std::uint8_t* b) {
                          // The reverse of the move in paramsFor: answer bytes 52 to 59 go to 60,
                          // and answer bytes 60 and 61 go to 72 and 73. The gaps and the tail hold
                          // fields this version does not have, and they keep the caller's pattern
                          // instead of being cleared.
                          EXPECT_EQ(Bytes(b, b + 52), Bytes(answer.begin(), answer.begin() + 52));
                          EXPECT_EQ(Bytes(b + 52, b + 60), patternBytes(52, 8));
                          EXPECT_EQ(Bytes(b + 60, b + 68), Bytes(answer.begin() + 52, answer.begin() + 60));
                          EXPECT_EQ(Bytes(b + 68, b + 72), patternBytes(68, 4));
                          EXPECT_EQ(b[72], answer[60]);
                          EXPECT_EQ(b[73], answer[61]);
                          EXPECT_EQ(Bytes(b + 74, b + 120), patternBytes(74, 46));
                      }),
        deviceInfoRow("krxGetDeviceInfo version 512", 512,
                      [answer](const std::uint8_t* b) {
                          // Looks at two spots to show that version 512 shares the layout of 263:
                          // answer byte 56 is 4 bytes into the moved block and so lands at 60 + 4
                          // = 64, while caller byte 56 lies in the gap.
                          EXPECT_EQ(le::get32(b, 64), le::get32(answer.data(), 56));
                          EXPECT_EQ(b[56], pattern(56));
                      }),
        paramsRow("krxSetDeviceParams current layout", kVersion),
        paramsRow("krxSetDeviceParams version 262", 262),
        paramsRow("krxSetDeviceParams version 263", 263),
        paramsRow("krxSetDeviceParams version 512", 512),
        deviceRow("krxDeviceCmd_0x20000008", [](Buffer b) { return krxDeviceCmd_0x20000008(b); },
                  none(0x20000008, kDev)),
        deviceRow("krxUnlockDevice", [](Buffer b) { return krxUnlockDevice(b); }, none(0x2000000D, kDev)),
        deviceRow("krxLockDevice", [](Buffer b) { return krxLockDevice(b); }, none(0x2000000E, kDev)),
        deviceRow("krxDeviceCmd_0x20000012", [](Buffer b) { return krxDeviceCmd_0x20000012(b); },
                  sent(0x20000012, kDev, 1, 8)),
        deviceRow("krxStartSurfaceCheck", [](Buffer b) { return krxStartSurfaceCheck(b); }, none(0x20000013, kDev)),
        deviceRow("krxGetDeviceErrorCount", [](Buffer b) { return krxGetDeviceErrorCount(b); },
                  back(0x20000015, kDev, 8, 8)),
        deviceRow("krxDeviceCmd_0x20000016", [](Buffer b) { return krxDeviceCmd_0x20000016(b, 48); },
                  back(0x20000016, kDev, 48, 8)),
        deviceRow("krxDeviceCmd_0x20000017", [](Buffer b) { return krxDeviceCmd_0x20000017(b); },
                  none(0x20000017, kDev)),
        deviceRow("krxStopSurfaceCheck", [](Buffer b) { return krxStopSurfaceCheck(b); }, none(0x20000018, kDev)),
        [] {
            // The data begins at 10, behind the 16-bit length at 8, and not at 8 as in the other
            // device rows.
            Row r = deviceRow("krxReadDeviceSectors", [](Buffer b) { return krxReadDeviceSectors(b, kBufferSize); },
                              back(0x20000027, kDev, 512, 10));
            // Replaces the preparation that deviceRow set, so it has to call deviceRequest itself;
            // without that the channel and target would be pattern bytes and the resolution would
            // fail.
            r.prepare = [](Buffer b) {
                deviceRequest(b);
                // The number of bytes to read. It decides the command's length of 512, while the
                // 4096 passed to the call is the size of the whole buffer.
                le::put16(b, 8, 512);
            };
            return r;
        }(),
        [] {
            // One call sends the same opcode twice to the same device, first with 8 and then with
            // 16 in the first word. Both requests use the library's own buffer and carry the
            // reserved word, and a single resolution serves them both.
            Row r{"krxGetDeviceDefects", [](Buffer b) { return krxGetDeviceDefects(b); },
                  then(resolution(), {withReserved(back(0x20000015, kDev, 8, kOwn, {8, 0, 0, 0, 0, 0, 0, 0}), kReserved),
                                      withReserved(back(0x20000015, kDev, 8, kOwn, {16, 0, 0, 0, 0, 0, 0, 0}),
                                                   kReserved)}),
                  deviceRequest, channelAnswers()};
            // The script has one answer per opcode, so both requests get 0x2A in their second
            // word. The first result goes to offset 8 and the second to 12, which is why the same
            // number is expected twice.
            r.answers[0x20000015] = {{8, 0, 0, 0, 0x2A, 0, 0, 0}};
            r.after = [](const std::uint8_t* b) {
                EXPECT_EQ(le::get32(b, 8), 0x2Au);
                EXPECT_EQ(le::get32(b, 12), 0x2Au);
            };
            return r;
        }(),

        // Addressing and the logical-drive functions.
        {"krxGetChannelCount",
         [](Buffer) {
             // The variable carries the controller number in and the channel count out. Starting
             // from 5 and expecting 1 shows that it was really overwritten.
             std::uint16_t count = kCtl;
             const krxStatus status = krxGetChannelCount(&count);
             EXPECT_EQ(count, 1);
             return status;
         },
         {channelCount()}, {}, channelAnswers()},
        {"krxEnumChannels", [](Buffer b) { return krxEnumChannels(b, 64); },
         {channelCount(), channelEntry(0), channelDevices()}, [](Buffer b) { le::put16(b, 0, kCtl); },
         channelAnswers(), [](const std::uint8_t* b) { EXPECT_EQ(le::get32(b, 0), 3u); }},
        {"krxLocateDevice", [](Buffer b) { return krxLocateDevice(b); }, then({channelCount()}, deviceList(0)),
         [](Buffer b) {
             // The request is packed: a 16-bit controller number and directly behind it, at offset
             // 2, the 32-bit address to look for.
             le::put16(b, 0, kCtl);
             le::put32(b, 2, kDev);
         },
         channelAnswers(),
         [](const std::uint8_t* b) {
             // The search starts at channel index 0, and the script describes the same channel for
             // whichever index is asked. The address is therefore found at index 0 and not at
             // kChannelIndex, at position 1 of the device list. Both results overwrite the start
             // of the request.
             EXPECT_EQ(le::get16(b, 0), 0);
             EXPECT_EQ(le::get16(b, 2), kTarget);
         }},
        [] {
            // Follows a logical drive to its devices. The version and the drive's record come
            // first, then the list of its device addresses, and the address is then searched for
            // among the channels as krxLocateDevice does. The version is asked for again inside
            // that search.
            Row r{"krxEnumLogicalDevices", [](Buffer b) { return krxEnumLogicalDevices(b, 60); },
                  then({back(0x04, W, 36, kOwn, Bytes(36, 0)), back(0x07, kObj, 57, kOwn, Bytes(57, 0)),
                        back(0x80000005, kObj, 8, kOwn, Bytes(8, 0)), channelCount()},
                       deviceList(0)),
                  [](Buffer b) {
                      le::put16(b, 0, kCtl);
                      le::put16(b, 2, kObj);
                  },
                  channelAnswers()};
            // The 1 at offset 32 is the number of devices. It makes the next request 8 bytes long,
            // for one entry, whose second word is the device address.
            r.answers[0x07] = {withWord(Bytes(57, 0), 32, 1)};
            r.answers[0x80000005] = {withWord(Bytes(8, 0), 4, kDev)};
            // The entry replaces the request from offset 0 and is 6 bytes long. Byte 6 must still
            // hold its fill value of 45, which shows that no second entry was written although the
            // buffer was said to have room for more.
            r.after = [](const std::uint8_t* b) {
                EXPECT_EQ(le::get16(b, 0), 0);
                EXPECT_EQ(le::get16(b, 2), 0) << "channel index";
                EXPECT_EQ(le::get16(b, 4), kTarget) << "list position";
                EXPECT_EQ(b[6], pattern(6)) << "one entry only";
            };
            return r;
        }(),
        [] {
            // The record the controller should get: a 12-byte head and 8 bytes for each of the two
            // devices, 28 in all. The caller's request is shorter, because it uses 16-bit fields
            // and names a device by channel and target in place of an address.
            Bytes record(12 + 16, 0);
            le::put32(record.data(), 0, 9);
            le::put32(record.data(), 4, 2);
            // The request holds 2 at both offset 4 and offset 6. One of them arrives unchanged in
            // the word before, and the other is shifted left by 12 bits to 0x2000.
            le::put32(record.data(), 8, 2u << 12);
            for (std::size_t i = 0; i < 2; ++i) {
                // The caller's 16-bit value, 0x70 or 0x71, is widened to a full word and followed
                // by the resolved address. The differing values show that the entries keep their
                // order, since both devices resolve to the same address.
                le::put32(record.data(), 12 + 8 * i, 0x70 + static_cast<std::uint32_t>(i));
                le::put32(record.data(), 16 + 8 * i, kDev);
            }
            // The device is resolved once per entry, even though both entries name the same one,
            // and the create command follows when both addresses are known. The 20 passed in is
            // the size of the request, 8 + 6 * 2.
            return Row{"krxCreateLogDriveReq", [](Buffer b) { return krxCreateLogDriveReq(b, 20); },
                       then(then(resolution(), resolution()), {sent(0x0E, W, 28, kOwn, record)}),
                       [](Buffer b) {
                           le::put16(b, 0, kCtl);
                           le::put16(b, 2, 9);
                           le::put16(b, 4, 2);
                           le::put16(b, 6, 2);
                           for (std::size_t i = 0; i < 2; ++i) {
                               // An entry takes 6 bytes, so the first lies at 8, 10 and 12 and the
                               // second at 14, 16 and 18, which ends the request at 20.
                               le::put16(b, 8 + 6 * i, static_cast<std::uint16_t>(0x70 + i));
                               le::put16(b, 10 + 6 * i, kChannelIndex);
                               le::put16(b, 12 + 6 * i, kTarget);
                           }
                       },
                       channelAnswers()};
        }(),
        {"krxGetDeviceOwner", [](Buffer b) { return krxGetDeviceOwner(kCtl, kChannelIndex, kTarget, b); },
         then(resolution(), {back(0x10010007, 0xFFFFFFFF, 16, 0, withWord(patternBytes(0, 16), 0, kDev))}), {},
         channelAnswers()},

        // Channel functions.
        channelRow("krxGetChannelInfo", [](Buffer b) { return krxGetChannelInfo(kCtl, b); }, 0x2000003E, 20),
        channelRow("krxScanDevice", [](Buffer b) { return krxScanDevice(kCtl, b); }, 0x20000014, 4),
        channelRow("krxChannelCmd_0x20000025", [](Buffer b) { return krxChannelCmd_0x20000025(kCtl, b); },
                   0x20000025, 4),
        channelRow("krxCmd_0x20000050", [](Buffer b) { return krxCmd_0x20000050(kCtl, b); }, 0x20000050, 4),
        {"krxCmd_0x20000054", [](Buffer b) { return krxCmd_0x20000054(kCtl, b, 32); },
         {channelEntry(), back(0x20000054, kChn, 32)}, channelRecord(24), channelAnswers()},
        {"krxGetChannelInfo when the channel is not described",
         [](Buffer b) { return krxGetChannelInfo(kCtl, b); },
         {channelEntry(), back(0x2000003E, 0x2FFFF, 20, 0, withIndex(patternBytes(0, 20)))}, channelRecord(),
         {{0x5D, {{}, 0xFFFF}}}, [](const std::uint8_t* b) { EXPECT_EQ(b[0], kChannelIndex); }},

        // Enclosures.
        {"krxGetEnclosureInfo", [](Buffer b) { return krxGetEnclosureInfo(kCtl, kObj, b); },
         {back(0x20000, kObj, 51)}},
        {"krxCmd_0x20001", [](Buffer b) { return krxCmd_0x20001(kCtl, b); }, {back(0x20001, W, 10)}},
        {"krxCmd_0x20002", [](Buffer b) { return krxCmd_0x20002(kCtl, b, 72); }, {sent(0x20002, W, 72)}},
        {"krxCmd_0x20010", [](Buffer b) { return krxCmd_0x20010(kCtl, b, 40); }, {sent(0x20010, W, 40)}},
        {"krxCmd_0x20011", [](Buffer b) { return krxCmd_0x20011(kCtl, b, 53); }, {back(0x20011, W, 53)}},
        {"krxCmd_0x20012", [](Buffer b) { return krxCmd_0x20012(kCtl, b, 41); }, {sent(0x20012, W, 41)}},
        {"krxSetEnclosureConfig", [](Buffer b) { return krxSetEnclosureConfig(kCtl, b, 56); },
         {sent(0x20020, W, 56)}},
        {"krxGetEnclosureConfig", [](Buffer b) { return krxGetEnclosureConfig(kCtl, b, 56); },
         {back(0x20021, W, 56)}},
        {"krxGetEnclosureStatus", [](Buffer b) { return krxGetEnclosureStatus(kCtl, b); }, {back(0x20022, W, 8)}},
        {"krxCmd_0x20023", [](Buffer b) { return krxCmd_0x20023(kCtl, b); }, {back(0x20023, W, 12)}},
        {"krxCmd_0x20024", [](Buffer b) { return krxCmd_0x20024(kCtl, b, 20); }, {sent(0x20024, W, 20)}},
        {"krxRemoveEnclosureConfig", [](Buffer b) { return krxRemoveEnclosureConfig(kCtl, b); },
         {sent(0x20025, W, 1)}},
        {"krxCmd_0x20026", [](Buffer b) { return krxCmd_0x20026(kCtl, b); }, {sent(0x20026, W, 1)}},
        {"krxCmd_0x20027", [](Buffer b) { return krxCmd_0x20027(kCtl, b); }, {sent(0x20027, W, 1)}},
        {"krxCmd_0x20028", [](Buffer b) { return krxCmd_0x20028(kCtl, b, kBufferSize); }, {back(0x20028, W, 56)},
         [](Buffer b) { b[2] = 3; }},
        {"krxCmd_0x20030", [](Buffer b) { return krxCmd_0x20030(kCtl, b, 100); }, {back(0x20030, W, 100)}},
    };
}

// Holds no state, because runRow makes the probe and the buffer for each row. A failed row thus
// leaves nothing behind for the next one.
class DeviceConformance : public ::testing::TestWithParam<Row> {};

TEST_P(DeviceConformance, SendsWhatTheRowSays) { runRow(GetParam()); }

// The names come from the call texts and have to be unique in the suite. Where a call appears more
// than once, the text carries an addition such as narrow, wide or the version, and a new row for
// an existing call needs one too.
INSTANTIATE_TEST_SUITE_P(Builders, DeviceConformance, ::testing::ValuesIn(rows()), rowName);

}  // namespace
