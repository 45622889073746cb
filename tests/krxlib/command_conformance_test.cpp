// One row per controller-command builder: what each puts into the request
// header and the command block, and what the driver finally sees.
#include "conformance_table.h"

#include <krxlib/krxcommands.h>
#include <krxlib/krxdriver.h>
#include <rqdx/le_bytes.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

using namespace conformance;

// A request record {u16 controller, u16 drive, u16 argument}.
std::function<void(Buffer)> request(std::uint16_t drive = 0, std::uint16_t argument = 0) {
    // Captures by value, because the returned function is stored in a row and runs long after this
    // call's parameters are gone. The wrappers that take such a record read the controller and
    // drive from it, so the expected command must carry those same values although the call passes
    // only the buffer.
    return [=](Buffer b) {
        le::put16(b, 0, kCtl);
        // Becomes the command's object in the logical-drive rows. Rows for commands without an
        // object leave it at 0 and still expect W, so there the drive field must not leak into the
        // command.
        le::put16(b, 2, drive);
        // Sent as a 32-bit value where a wrapper uses it: 0x1234 goes out as 34 12 00 00, and
        // 0xFFFE as FE FF 00 00, which shows that it is extended with zeros and not with its sign.
        // The two name wrappers send eight bytes from offset 4 instead, so there this field is the
        // start of the name.
        le::put16(b, 4, argument);
    };
}
// Presets one field that a builder reads from the caller's buffer to work out how much to
// transfer. For krxCmd_0x80 a 20 at offset 6 makes a transfer of 28 bytes, eight more than the
// field says; for krxFinishHotPlug a 2 at offset 4 makes one of 20. Both calls also get the
// buffer's size, which is larger than either length.
std::function<void(Buffer)> put16At(std::size_t offset, std::uint16_t value) {
    return [=](Buffer b) { le::put16(b, offset, value); };
}
// Sets the entry count of krxCmd_0x89, at byte 43. Three entries give 140 bytes and one gives 100,
// so an entry adds 20 bytes to a fixed part of 80. Zero entries also give 100: the length never
// drops below that of one entry.
std::function<void(Buffer)> put8At(std::size_t offset, std::uint8_t value) {
    return [=](Buffer b) { b[offset] = value; };
}

// The 52-byte block that the krxCmd_0x86 family is expected to send. Byte 0 repeats the block's
// length, byte 3 selects the sub-kind and the value stands at offset 8, low byte first: 0x01020304
// becomes 04 03 02 01. The remaining bytes must be zero, so a builder that passes on leftovers
// from the caller's buffer fails.
Bytes paramBlock(std::uint8_t subKind, std::uint32_t value) {
    Bytes b(52, 0);
    b[0] = 52;
    b[2] = 1;
    b[3] = subKind;
    // Sub-kinds 6 to 9 are expected with a zero here. For 6 that holds even when the caller passes
    // a value to the general builder, which has to drop it.
    le::put32(b.data(), 8, value);
    return b;
}

// An 84-byte answer that is zero except for the version word, so the wide flag can depend on
// nothing else in it. The two rows that use it sit on either side of the border: 41 must leave the
// controller narrow and 42 must make it wide.
Bytes controllerInfoAnswer(std::uint8_t level) {
    Bytes b(84, 0);
    // Level 41 is 0x29 and gives 0x02290003; level 42 is 0x2A and gives 0x022A0003. The level must
    // stay below 256 to keep out of the top byte, which its type ensures.
    le::put32(b.data(), 24, 0x02000000u | (std::uint32_t{level} << 16) | 3);
    return b;
}

Bytes driveInfoAnswer() {
    Bytes b(57);
    // Each byte tells its own position, running from 0xC0 to 0xF8 without wrapping. Bytes 28 to 31
    // are DC DD DE DF, which read as the little-endian word 0xDFDEDDDC. Finding that word at
    // offset 28 of the caller's record proves that the answer was copied through unchanged at that
    // place.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(0xC0 + i);
    return b;
}

std::map<std::uint32_t, ScriptedAnswer> driveInfoAnswers(std::uint32_t version) {
    // krxGetDriveInfoReq first asks 0x04 for the version and then 0x07 for the drive, so both need
    // an answer. The version decides what the caller finds at offset 28: with 262 the library puts
    // 512 there, with 263 it keeps the controller's own word. The two rows thus pin the border
    // between the old and the new treatment.
    return {{0x04, {le32Bytes(version)}}, {0x07, {driveInfoAnswer()}}};
}

// A row names the builder, calls it and lists the commands that must result, in order. Optional
// parts follow: a function that presets the caller's buffer, scripted answers by opcode, and a
// check on what the call left behind. A row that needs answers but no preset has to pass an empty
// preset to keep the positions right. The opcode, object and length are written out as literals,
// so a change in a builder shows up here instead of being followed silently.
std::vector<Row> rows() {
    // krxGetControllerBusInfo has to prepare this 748-byte block itself, with 1 at offset 0 and
    // 716 at offset 12. The plain krxCmd_0x84 row uses the same opcode and length but passes the
    // caller's buffer on.
    const Bytes editionPreset = withWord(withWord(Bytes(748, 0), 0, 1), 12, 716);
    // back, sent and none state the data direction, which cannot be guessed from a builder's name:
    // krxFlashWrite and krxFlashClose both expect data back. Opcode 0x63 even serves both ways,
    // sending 1 or 0 to switch access and bringing four bytes back to read it. A fourth argument
    // is an offset into the caller's buffer, or kOwn when the library uses a buffer of its own.
    // Wrappers may issue two commands: krxGetDriveListReq asks for the count, gets 3, and then
    // requests 3 * 4 = 12 bytes of list.
    return {
        // Controller information and settings.
        {"krxCmd_0x15", [](Buffer b) { return krxCmd_0x15(kCtl, kObj, b); }, {back(0x15, kObj, 4)}},
        {"krxGetAlarmState", [](Buffer b) { return krxGetAlarmState(kCtl, b); }, {back(0x16, W, 1)}},
        {"krxSetAlarmState", [](Buffer b) { return krxSetAlarmState(kCtl, b); }, {sent(0x17, W, 1)}},
        {"krxGetControllerInfo narrow", [](Buffer b) { return krxGetControllerInfo(kCtl, b); }, {back(0x28, W, 84)}, {},
         {{0x28, {controllerInfoAnswer(41)}}}, [](const std::uint8_t*) { EXPECT_FALSE(krxIsWideController(kCtl)); }},
        {"krxGetControllerInfo wide", [](Buffer b) { return krxGetControllerInfo(kCtl, b); }, {back(0x28, W, 84)}, {},
         {{0x28, {controllerInfoAnswer(42)}}}, [](const std::uint8_t*) { EXPECT_TRUE(krxIsWideController(kCtl)); }},
        {"krxGetControllerConfig", [](Buffer b) { return krxGetControllerConfig(kCtl, b); }, {back(0x29, W, 380)}},
        {"krxGetControllerConfig2", [](Buffer b) { return krxGetControllerConfig2(kCtl, b); }, {back(0x2A, W, 380)}},
        {"krxSetControllerConfig", [](Buffer b) { return krxSetControllerConfig(kCtl, b); }, {sent(0x2B, W, 380)}},
        {"krxCmd_0x2C", [](Buffer b) { return krxCmd_0x2C(kCtl, b); }, {sent(0x2C, W, 4)}},
        {"krxCmd_0x2D", [](Buffer b) { return krxCmd_0x2D(kCtl, b); }, {sent(0x2D, W, 4)}},
        {"krxCmd_0x2E", [](Buffer b) { return krxCmd_0x2E(kCtl, b); }, {sent(0x2E, W, 44)}},
        {"krxCmd_0x2F", [](Buffer b) { return krxCmd_0x2F(kCtl, b); }, {back(0x2F, W, 4)}},
        {"krxCmd_0x4E", [](Buffer b) { return krxCmd_0x4E(kCtl, b); }, {back(0x4E, W, 16)}},
        {"krxCmd_0x52", [](Buffer b) { return krxCmd_0x52(kCtl, b); }, {back(0x52, W, 8)}},
        {"krxCmd_0x5F", [](Buffer b) { return krxCmd_0x5F(kCtl, b); }, {back(0x5F, W, 244)}},
        {"krxCmd_0x6E", [](Buffer b) { return krxCmd_0x6E(kCtl, b, 10); }, {back(0x6E, W, 10)}},
        {"krxCmd_0x7E", [](Buffer b) { return krxCmd_0x7E(kCtl, b); }, {sent(0x7E, W, 4)}},
        {"krxCmd_0x7F", [](Buffer b) { return krxCmd_0x7F(kCtl, b, 0x800); }, {back(0x7F, W, 0x800)}},
        {"krxCmd_0x80", [](Buffer b) { return krxCmd_0x80(kCtl, b, kBufferSize); }, {back(0x80, W, 28)},
         put16At(6, 20)},
        {"krxCmd_0x81", [](Buffer) { return krxCmd_0x81(kCtl, 0x11, 0x22, 0x33445566); },
         {back(0x81, W, 8, kOwn, {8, 0, 0x11, 0x22, 0x66, 0x55, 0x44, 0x33})}},
        {"krxCmd_0x84", [](Buffer b) { return krxCmd_0x84(kCtl, b); }, {back(0x84, W, 748)}},
        {"krxGetBbuInfo", [](Buffer b) { return krxGetBbuInfo(kCtl, b); }, {back(0x85, W, 174)}},
        {"krxCmd_0x86", [](Buffer b) { return krxCmd_0x86(kCtl, 2, 0x01020304, b); },
         {back(0x86, W, 52, 0, paramBlock(2, 0x01020304))}},
        {"krxCmd_0x86 sub-kind 6 drops the value", [](Buffer b) { return krxCmd_0x86(kCtl, 6, 0x01020304, b); },
         {back(0x86, W, 52, 0, paramBlock(6, 0))}},
        {"krxCmd_0x86_1", [](Buffer) { return krxCmd_0x86_1(kCtl, 0xA1B2C3D4); },
         {back(0x86, W, 52, kOwn, paramBlock(1, 0xA1B2C3D4))}},
        {"krxCmd_0x86_2", [](Buffer) { return krxCmd_0x86_2(kCtl, 2); }, {back(0x86, W, 52, kOwn, paramBlock(2, 2))}},
        {"krxCmd_0x86_3", [](Buffer) { return krxCmd_0x86_3(kCtl, 3); }, {back(0x86, W, 52, kOwn, paramBlock(3, 3))}},
        {"krxCmd_0x86_4", [](Buffer) { return krxCmd_0x86_4(kCtl, 4); }, {back(0x86, W, 52, kOwn, paramBlock(4, 4))}},
        {"krxCmd_0x86_6", [](Buffer) { return krxCmd_0x86_6(kCtl); }, {back(0x86, W, 52, kOwn, paramBlock(6, 0))}},
        {"krxCmd_0x86_7", [](Buffer) { return krxCmd_0x86_7(kCtl); }, {back(0x86, W, 52, kOwn, paramBlock(7, 0))}},
        {"krxCmd_0x86_8", [](Buffer) { return krxCmd_0x86_8(kCtl); }, {back(0x86, W, 52, kOwn, paramBlock(8, 0))}},
        {"krxCmd_0x86_9", [](Buffer) { return krxCmd_0x86_9(kCtl); }, {back(0x86, W, 52, kOwn, paramBlock(9, 0))}},
        {"krxCmd_0x89 no entries", [](Buffer b) { return krxCmd_0x89(kCtl, b, kBufferSize); }, {sent(0x89, W, 100)},
         put8At(43, 0)},
        {"krxCmd_0x89 one entry", [](Buffer b) { return krxCmd_0x89(kCtl, b, kBufferSize); }, {sent(0x89, W, 100)},
         put8At(43, 1)},
        {"krxCmd_0x89 three entries", [](Buffer b) { return krxCmd_0x89(kCtl, b, kBufferSize); },
         {sent(0x89, W, 140)}, put8At(43, 3)},
        {"krxGetFaultBusStates", [](Buffer b) { return krxGetFaultBusStates(kCtl, b, 64); }, {back(0x50, W, 64)}},
        {"krxFaultBusLedTest", [](Buffer b) { return krxFaultBusLedTest(kCtl, b, 16); }, {sent(0x51, W, 16)}},
        {"krxGetControllerBusInfo edition source",
         [](Buffer b) { return krxGetControllerBusInfo(b); },
         {back(0x84, W, 748, kOwn, editionPreset)}, request()},

        // Cache.
        {"krxGetCacheInfo", [](Buffer b) { return krxGetCacheInfo(kCtl, kObj, b); }, {back(0x04, kObj, 36)}},
        {"krxSetCacheParams", [](Buffer b) { return krxSetCacheParams(kCtl, kObj, b); }, {sent(0x05, kObj, 12)}},
        {"krxGetAdvCacheConfig", [](Buffer b) { return krxGetAdvCacheConfig(kCtl, b); }, {back(0x31, W, 72)}},
        {"krxSetAdvCacheConfig", [](Buffer b) { return krxSetAdvCacheConfig(kCtl, b); }, {sent(0x32, W, 72)}},
        {"krxSetAdvCacheDefaults", [](Buffer b) { return krxSetAdvCacheDefaults(kCtl, b); }, {sent(0x33, W, 72)}},
        {"krxGetAdvCacheLimit", [](Buffer b) { return krxGetAdvCacheLimit(kCtl, b); }, {back(0x34, W, 16)}},
        {"krxGetCacheInfoReq", [](Buffer b) { return krxGetCacheInfoReq(b); }, {back(0x04, W, 36, kOwn, Bytes(36, 0))},
         request(), {{0x04, {withWord(Bytes(36, 0x5A), 0, 0x00010212)}}},
         [](const std::uint8_t* b) {
             // The answer was received in a library buffer and copied to the start of the record,
             // so a caller that wants to repeat the request must first write the controller number
             // again.
             EXPECT_EQ(le::get32(b, 0), 0x00010212u);  // over the controller number too
             // Byte 35 is the last of the 36 in the answer, so the copy covers the full length and
             // not just the version word.
             EXPECT_EQ(b[35], 0x5A);
         }},
        {"krxSetCacheParamsReq", [](Buffer b) { return krxSetCacheParamsReq(b); }, {sent(0x05, W, 12, 2)}, request()},

        // Logical drives and configuration.
        {"krxGetDriveCount", [](Buffer b) { return krxGetDriveCount(kCtl, kObj, b); }, {back(0x01, kObj, 4)}},
        {"krxGetDriveList", [](Buffer b) { return krxGetDriveList(kCtl, kObj, b, 40); }, {back(0x02, kObj, 40)}},
        {"krxCommitConfig", [](Buffer) { return krxCommitConfig(kCtl, kObj); }, {none(0x03, kObj)}},
        {"krxCmd_0x6", [](Buffer b) { return krxCmd_0x6(kCtl, kObj, b); }, {sent(0x06, kObj, 4)}},
        {"krxGetDriveInfo", [](Buffer b) { return krxGetDriveInfo(kCtl, kObj, b); }, {back(0x07, kObj, 57)}},
        {"krxSetDriveName", [](Buffer b) { return krxSetDriveName(kCtl, kObj, b); }, {sent(0x08, kObj, 8)}},
        {"krxRemoveMirrorDrive", [](Buffer) { return krxRemoveMirrorDrive(kCtl, kObj); }, {none(0x09, kObj)}},
        {"krxDeleteHostDrive", [](Buffer) { return krxDeleteHostDrive(kCtl, kObj); }, {none(0x0A, kObj)}},
        {"krxCmd_0xB", [](Buffer b) { return krxCmd_0xB(kCtl, kObj, b); }, {back(0x0B, kObj, 1)}},
        {"krxCreateLogDrive", [](Buffer b) { return krxCreateLogDrive(kCtl, kObj, b, 26); }, {sent(0x0E, kObj, 26)}},
        {"krxDeleteLogDrive", [](Buffer) { return krxDeleteLogDrive(kCtl, kObj); }, {none(0x0F, kObj)}},
        {"krxAddDriveComponent", [](Buffer b) { return krxAddDriveComponent(kCtl, kObj, b); }, {sent(0x10, kObj, 4)}},
        {"krxRemoveDriveComponent", [](Buffer b) { return krxRemoveDriveComponent(kCtl, kObj, b); },
         {sent(0x11, kObj, 4)}},
        {"krxCmd_0x12", [](Buffer) { return krxCmd_0x12(kCtl, kObj); }, {none(0x12, kObj)}},
        {"krxCmd_0x1E", [](Buffer b) { return krxCmd_0x1E(kCtl, kObj, b); }, {back(0x1E, kObj, 4)}},
        {"krxCmd_0x1F", [](Buffer b) { return krxCmd_0x1F(kCtl, kObj, b); }, {sent(0x1F, kObj, 4)}},
        {"krxAddPoolHotFix", [](Buffer b) { return krxAddPoolHotFix(kCtl, b, 24); }, {sent(0x60, W, 24)}},
        {"krxRemovePoolHotFix", [](Buffer b) { return krxRemovePoolHotFix(kCtl, b, 24); }, {sent(0x61, W, 24)}},
        {"krxEnableDrivePoolAccess", [](Buffer) { return krxEnableDrivePoolAccess(kCtl, kObj); },
         {sent(0x63, kObj, 4, kOwn, le32Bytes(1))}},
        {"krxDisableDrivePoolAccess", [](Buffer) { return krxDisableDrivePoolAccess(kCtl, kObj); },
         {sent(0x63, kObj, 4, kOwn, le32Bytes(0))}},
        {"krxGetDrivePoolAccess", [](Buffer b) { return krxGetDrivePoolAccess(kCtl, kObj, b); },
         {back(0x63, kObj, 4)}},
        {"krxCmd_0x6F", [](Buffer b) { return krxCmd_0x6F(kCtl, kObj, b, 36); }, {back(0x6F, kObj, 36)}},
        {"krxSetLogDriveName", [](Buffer b) { return krxSetLogDriveName(kCtl, kObj, b); },
         {sent(0x8000000F, kObj, 8)}},
        {"krxCmd_0x80000005", [](Buffer b) { return krxCmd_0x80000005(kCtl, kObj, b, 16); },
         {back(0x80000005, kObj, 16)}},
        {"krxCmd_0xA000000E", [](Buffer b) { return krxCmd_0xA000000E(kCtl, kObj, b); }, {back(0xA000000E, kObj, 4)}},

        // Request-record wrappers.
        {"krxGetDriveCountReq", [](Buffer b) { return krxGetDriveCountReq(b); }, {back(0x01, W, 4, kOwn, Bytes(4, 0))},
         request(), {{0x01, {le32Bytes(0x00090003)}}},
         [](const std::uint8_t* b) { EXPECT_EQ(le::get16(b, 0), 3); }},
        {"krxGetDriveListReq", [](Buffer b) { return krxGetDriveListReq(b, kBufferSize); },
         {back(0x01, W, 4, kOwn, Bytes(4, 0)), back(0x02, W, 12)}, request(), {{0x01, {le32Bytes(3)}}}},
        {"krxDeleteLogDriveReq", [](Buffer b) { return krxDeleteLogDriveReq(b); }, {none(0x0F, kObj)}, request(kObj)},
        {"krxCmdReq_0x12", [](Buffer b) { return krxCmdReq_0x12(b); }, {none(0x12, kObj)}, request(kObj)},
        {"krxRemoveMirrorDriveReq", [](Buffer b) { return krxRemoveMirrorDriveReq(b); }, {none(0x09, kObj)},
         request(kObj)},
        {"krxCmdReq_0x6", [](Buffer b) { return krxCmdReq_0x6(b); }, {sent(0x06, kObj, 4, kOwn, le32Bytes(0x1234))},
         request(kObj, 0x1234)},
        {"krxAddDriveComponentReq", [](Buffer b) { return krxAddDriveComponentReq(b); },
         {sent(0x10, kObj, 4, kOwn, le32Bytes(0xFFFE))}, request(kObj, 0xFFFE)},
        {"krxRemoveDriveComponentReq", [](Buffer b) { return krxRemoveDriveComponentReq(b); },
         {sent(0x11, kObj, 4, kOwn, le32Bytes(9))}, request(kObj, 9)},
        {"krxSetLogDriveNameReq", [](Buffer b) { return krxSetLogDriveNameReq(b); }, {sent(0x8000000F, kObj, 8, 4)},
         request(kObj)},
        {"krxSetDriveNameReq", [](Buffer b) { return krxSetDriveNameReq(b); }, {sent(0x08, kObj, 8, 4)},
         request(kObj)},
        {"krxGetDriveInfoReq version 262", [](Buffer b) { return krxGetDriveInfoReq(b); },
         {back(0x04, W, 36, kOwn, Bytes(36, 0)), back(0x07, kObj, 57, kOwn, Bytes(57, 0))}, request(kObj),
         driveInfoAnswers(262), [](const std::uint8_t* b) { EXPECT_EQ(le::get32(b, 28), 512u); }},
        {"krxGetDriveInfoReq version 263", [](Buffer b) { return krxGetDriveInfoReq(b); },
         {back(0x04, W, 36, kOwn, Bytes(36, 0)), back(0x07, kObj, 57, kOwn, Bytes(57, 0))}, request(kObj),
         driveInfoAnswers(263), [](const std::uint8_t* b) { EXPECT_EQ(le::get32(b, 28), 0xDFDEDDDCu); }},

        // Maintenance mode and hot plug.
        {"krxBeginMaintenance", [](Buffer) { return krxBeginMaintenance(kCtl, kObj); }, {none(0x0C, kObj)}},
        {"krxEndMaintenance", [](Buffer) { return krxEndMaintenance(kCtl, kObj); }, {none(0x0D, kObj)}},
        {"krxCmd_0x70", [](Buffer) { return krxCmd_0x70(kCtl, kObj); }, {none(0x70, kObj)}},
        {"krxCmd_0x71", [](Buffer) { return krxCmd_0x71(kCtl, kObj); }, {none(0x71, kObj)}},
        {"krxBeginMaintenanceTimed", [](Buffer b) { return krxBeginMaintenanceTimed(kCtl, kObj, b); },
         {sent(0x72, kObj, 4)}},
        {"krxEndMaintenanceTimed", [](Buffer b) { return krxEndMaintenanceTimed(kCtl, kObj, b); },
         {sent(0x73, kObj, 4)}},
        {"krxScanTarget", [](Buffer b) { return krxScanTarget(kCtl, kObj, b); }, {back(0x74, kObj, 4)}},
        {"krxGetHotPlugTargets", [](Buffer b) { return krxGetHotPlugTargets(kCtl, kObj, b); },
         {back(0x75, kObj, 20)}},
        {"krxBeginHotPlug", [](Buffer) { return krxBeginHotPlug(kCtl); }, {none(0x20, W)}},
        {"krxEndHotPlug", [](Buffer) { return krxEndHotPlug(kCtl); }, {none(0x21, W)}},
        {"krxCmd_0x22", [](Buffer) { return krxCmd_0x22(kCtl); }, {none(0x22, W)}},
        {"krxGetHotPlugInfo", [](Buffer b) { return krxGetHotPlugInfo(kCtl, b); }, {back(0x23, W, 172)}},
        {"krxFinishHotPlug", [](Buffer b) { return krxFinishHotPlug(kCtl, b, kBufferSize); }, {sent(0x24, W, 20)},
         put16At(4, 2)},

        // Statistics.
        {"krxGetCombinedStatistics", [](Buffer b) { return krxGetCombinedStatistics(kCtl, kObj, b, 2096); },
         {back(0x30, kObj, 2096)}},
        {"krxGetLogDriveStatistics", [](Buffer b) { return krxGetLogDriveStatistics(kCtl, b, 56); },
         {back(0x3D, W, 56)}},
        {"krxGetControllerStatistics", [](Buffer b) { return krxGetControllerStatistics(kCtl, b, 184); },
         {back(0x3E, W, 184)}},
        {"krxGetHostDriveStatistics", [](Buffer b) { return krxGetHostDriveStatistics(kCtl, b, 36); },
         {back(0x3F, W, 36)}},

        // Firmware flashing.
        {"krxCmd_0x40", [](Buffer b) { return krxCmd_0x40(kCtl, b, 100); }, {back(0x40, W, 100)}},
        {"krxCmd_0x41", [](Buffer b) { return krxCmd_0x41(kCtl, b, 101); }, {back(0x41, W, 101)}},
        {"krxCmd_0x42", [](Buffer b) { return krxCmd_0x42(kCtl, b, 102); }, {back(0x42, W, 102)}},
        {"krxFlashOpen", [](Buffer b) { return krxFlashOpen(kCtl, b); }, {back(0x44, W, 4)}},
        {"krxCmd_0x45", [](Buffer b) { return krxCmd_0x45(kCtl, b, 32); }, {back(0x45, W, 32)}},
        {"krxCmd_0x46", [](Buffer b) { return krxCmd_0x46(kCtl, b, 103); }, {back(0x46, W, 103)}},
        {"krxFlashWrite", [](Buffer b) { return krxFlashWrite(kCtl, b); }, {back(0x47, W, 44)}},
        {"krxFlashClose", [](Buffer b) { return krxFlashClose(kCtl, b); }, {back(0x48, W, 44)}},
        {"krxCmd_0x49", [](Buffer b) { return krxCmd_0x49(kCtl, b); }, {back(0x49, W, 8)}},
        {"krxCmd_0x4C", [](Buffer b) { return krxCmd_0x4C(kCtl, b); }, {back(0x4C, W, 44)}},
        {"krxCmd_0x4D", [](Buffer b) { return krxCmd_0x4D(kCtl, b); }, {back(0x4D, W, 4)}},
        {"krxFlashGetStatus", [](Buffer b) { return krxFlashGetStatus(kCtl, b); }, {back(0x4F, W, 44)}},

        // Extended commands.
        {"krxExtCmd", [](Buffer b) { return krxExtCmd(kCtl, kObj, b, 30, 9); }, {sent(0x40000009, kObj, 30)}},
        {"krxExtCmd_1", [](Buffer b) { return krxExtCmd_1(kCtl, b); }, {sent(0x40000001, W, 312)}},
        {"krxExtCmd_2", [](Buffer) { return krxExtCmd_2(kCtl, kObj); }, {none(0x40000002, kObj)}},
        {"krxExtCmd_3", [](Buffer b) { return krxExtCmd_3(kCtl, b); }, {sent(0x40000003, W, 736)}},
        {"krxExtCmd_4", [](Buffer b) { return krxExtCmd_4(kCtl, kObj, b); }, {sent(0x40000004, kObj, 200)}},
        {"krxExtCmd_5", [](Buffer b) { return krxExtCmd_5(kCtl, kObj, b); }, {sent(0x40000005, kObj, 500)}},
        {"krxExtCmd_6", [](Buffer b) { return krxExtCmd_6(kCtl, b, 64); }, {sent(0x40000006, W, 64)}},
        {"krxExtCmd_7", [](Buffer b) { return krxExtCmd_7(kCtl, kObj, b); }, {sent(0x40000007, kObj, 1972)}},
        {"krxExtCmd_8", [](Buffer b) { return krxExtCmd_8(kCtl, kObj, b); }, {sent(0x40000008, kObj, 84)}},
        {"krxExtCmd_10", [](Buffer b) { return krxExtCmd_10(kCtl, kObj, b); }, {sent(0x4000000A, kObj, 12)}},
        {"krxExtCmd_11", [](Buffer b) { return krxExtCmd_11(kCtl, kObj, b); }, {sent(0x4000000B, kObj, 8)}},
        {"krxExtCmd_12", [](Buffer b) { return krxExtCmd_12(kCtl, kObj, b); }, {sent(0x4000000C, kObj, 300)}},
    };
}

class CommandConformance : public ::testing::TestWithParam<Row> {};

// One test per row, so a failing builder is reported by name and does not hide the rows after it.
TEST_P(CommandConformance, SendsWhatTheRowSays) { runRow(GetParam()); }

// GoogleTest requires parameter names to be unique and made of letters, digits and underscores.
// Several rows have spaces in their names, so rowName supplies the form used here, and a new row
// needs a name that stays distinct in that form. A builder tested in several variants, such as
// krxCmd_0x89, therefore carries the variant in its row name.
INSTANTIATE_TEST_SUITE_P(Builders, CommandConformance, ::testing::ValuesIn(rows()), rowName);

}  // namespace
