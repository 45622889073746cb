// The first base of every object-model class: the object's error word.
// Operations return non-zero for success and leave the reason for a failure
// here: either an access-library status word exactly as it came back, or one
// of the object model's own codes below.
#pragma once

#include <krxlib/krxstatus.h>

#include <cstdint>

// The object model's own conditions (class 0x0400).
inline constexpr krxStatus vemorErrNoMemory = 0x04000001;           // memory allocation failed
inline constexpr krxStatus vemorErrInitFailed = 0x04000002;         // the access library could not be opened
inline constexpr krxStatus vemorErrInvalidParameter = 0x04000003;   // invalid parameter
inline constexpr krxStatus vemorErrNotSupported = 0x04000004;       // request not supported
inline constexpr krxStatus vemorErrFileOpen = 0x04000005;           // file cannot be opened
inline constexpr krxStatus vemorErrFileIo = 0x04000006;             // file cannot be read or written
inline constexpr krxStatus vemorErrNoFreeSpace = 0x04000007;        // no free space
inline constexpr krxStatus vemorErrChecksum = 0x04000008;           // checksum error
inline constexpr krxStatus vemorErrComponentMissing = 0x04000009;   // required firmware component missing
inline constexpr krxStatus vemorErrMissingDrives = 0x0400000A;      // missing drives present
inline constexpr krxStatus vemorErrWrongState = 0x0400000B;         // already or not active
inline constexpr krxStatus vemorErrDriverVersion = 0x0400000C;      // invalid driver version
inline constexpr krxStatus vemorErrFirmwareVersion = 0x0400000D;    // unsupported firmware version
inline constexpr krxStatus vemorErrUnknownController = 0x0400000E;  // unknown controller
inline constexpr krxStatus vemorErrNoPartition = 0x0400000F;        // no such partition
inline constexpr krxStatus vemorErrPartitionExists = 0x04000010;    // partition already exists
inline constexpr krxStatus vemorErrNoPartitionEntry = 0x04000011;   // no free partition table entry
inline constexpr krxStatus vemorErrNoFirmwareFile = 0x04000012;     // no firmware file found
inline constexpr krxStatus vemorErrProtocol = 0x04000013;           // protocol error
inline constexpr krxStatus vemorErrExpansionAborted = 0x04000014;   // online expansion aborted
inline constexpr krxStatus vemorErrCapacityTooLow = 0x04000015;     // capacity of the selected disk too low
inline constexpr krxStatus vemorErrDiskNotFound = 0x04000016;       // disk not found
inline constexpr krxStatus vemorErrWriteProtected = 0x04000017;     // disk write protected
inline constexpr krxStatus vemorErrSeveralDisks = 0x04000018;       // more than one disk detected
inline constexpr krxStatus vemorErrUnknownComponent = 0x04000021;   // unknown component in the firmware file
inline constexpr krxStatus vemorErrFirmwareUnsuitable = 0x04000022; // firmware file unsuitable for this controller
inline constexpr krxStatus vemorErrLevelUnsupported = 0x04000023;   // firmware level not supported by this program
inline constexpr krxStatus vemorErrNeedsMinor41 = 0x04000024;       // needs a firmware minor version of at most 41

class CVemorBase {
public:
    CVemorBase() = default;

    std::uint32_t GetError() const { return error_; }
    void SetError(std::uint32_t error) { error_ = error; }

protected:
    // Stores a request's status word and tells whether it was success.
    bool Keep(krxStatus status) {
        error_ = status;
        return status == krxSuccess;
    }
    // Stores a failure and reports it.
    bool Fail(std::uint32_t error) {
        error_ = error;
        return false;
    }

private:
    std::uint32_t error_ = 0;
};
