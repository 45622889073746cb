// Logical drives and the drive configuration, with the request-record
// wrappers that take one record whose first u16 is the controller number.
#pragma once

#include <cstddef>
#include <cstdint>

#include <krxlib/krxstatus.h>
#include <rqdx/records/drive_info.h>

inline constexpr std::uint16_t krxDriveInfoAnswerSize = rqdx::driveinfo::kAnswerSize;  // 57
inline constexpr std::size_t krxDriveInfoSize = rqdx::driveinfo::record::kSize;        // 51
inline constexpr std::uint16_t krxDriveNameSize = rqdx::driveinfo::kNameSize;          // 8
inline constexpr std::size_t krxDriveListEntrySize = 4;

krxStatus krxGetDriveCount(std::uint16_t controller, std::uint32_t object, std::uint8_t* count4);
krxStatus krxGetDriveList(std::uint16_t controller, std::uint32_t object, std::uint8_t* list, std::uint16_t length);
krxStatus krxCommitConfig(std::uint16_t controller, std::uint32_t object);
krxStatus krxCmd_0x6(std::uint16_t controller, std::uint32_t drive, std::uint8_t* word4);
krxStatus krxGetDriveInfo(std::uint16_t controller, std::uint32_t drive, std::uint8_t* answer57);
krxStatus krxSetDriveName(std::uint16_t controller, std::uint32_t drive, std::uint8_t* name8);
krxStatus krxRemoveMirrorDrive(std::uint16_t controller, std::uint32_t drive);
krxStatus krxDeleteHostDrive(std::uint16_t controller, std::uint32_t hostDrive);
krxStatus krxCmd_0xB(std::uint16_t controller, std::uint32_t object, std::uint8_t* answer1);
krxStatus krxCreateLogDrive(std::uint16_t controller, std::uint32_t object, std::uint8_t* record,
                            std::uint16_t length);
krxStatus krxDeleteLogDrive(std::uint16_t controller, std::uint32_t drive);
// word4: the number of the drive that takes the component.
krxStatus krxAddDriveComponent(std::uint16_t controller, std::uint32_t component, std::uint8_t* word4);
krxStatus krxRemoveDriveComponent(std::uint16_t controller, std::uint32_t component, std::uint8_t* word4);
krxStatus krxCmd_0x12(std::uint16_t controller, std::uint32_t drive);
krxStatus krxCmd_0x1E(std::uint16_t controller, std::uint32_t drive, std::uint8_t* capacity4);
krxStatus krxCmd_0x1F(std::uint16_t controller, std::uint32_t drive, std::uint8_t* capacity4);
// Lists of pairs {u32 0, u32 device} ended by {0, 65535}.
krxStatus krxAddPoolHotFix(std::uint16_t controller, std::uint8_t* list, std::uint16_t length);
krxStatus krxRemovePoolHotFix(std::uint16_t controller, std::uint8_t* list, std::uint16_t length);
krxStatus krxEnableDrivePoolAccess(std::uint16_t controller, std::uint32_t drive);
krxStatus krxDisableDrivePoolAccess(std::uint16_t controller, std::uint32_t drive);
krxStatus krxGetDrivePoolAccess(std::uint16_t controller, std::uint32_t drive, std::uint8_t* word4);
krxStatus krxCmd_0x6F(std::uint16_t controller, std::uint32_t drive, std::uint8_t* buffer, std::uint16_t length);
krxStatus krxSetLogDriveName(std::uint16_t controller, std::uint32_t drive, std::uint8_t* name8);
krxStatus krxCmd_0x80000005(std::uint16_t controller, std::uint32_t drive, std::uint8_t* buffer,
                            std::uint16_t length);
krxStatus krxCmd_0xA000000E(std::uint16_t controller, std::uint32_t drive, std::uint8_t* answer4);

// Request-record wrappers.
// The drive count replaces the record's first u16.
krxStatus krxGetDriveCountReq(std::uint8_t* record);
// Reads the drive list into the record itself, 4 bytes a drive, as many as
// capacity bytes hold (the controller's count may be larger).
krxStatus krxGetDriveListReq(std::uint8_t* record, std::size_t capacity);
// The drive number is the record's u16 at 2.
krxStatus krxDeleteLogDriveReq(std::uint8_t* record4);
krxStatus krxCmdReq_0x12(std::uint8_t* record4);
krxStatus krxRemoveMirrorDriveReq(std::uint8_t* record4);
// The record's u16 at 4 goes out as the 4-byte data word.
krxStatus krxCmdReq_0x6(std::uint8_t* record6);
krxStatus krxAddDriveComponentReq(std::uint8_t* record6);
krxStatus krxRemoveDriveComponentReq(std::uint8_t* record6);
// The 8-byte name at 4 of the record.
krxStatus krxSetLogDriveNameReq(std::uint8_t* record12);
krxStatus krxSetDriveNameReq(std::uint8_t* record12);
// record: u16 controller at 0 and u16 drive at 2 in; the 51-byte drive
// information (rqdx::driveinfo::record) out, converted from the layout of
// the controller's parameter version. On failure the record is unchanged.
krxStatus krxGetDriveInfoReq(std::uint8_t* record51);
