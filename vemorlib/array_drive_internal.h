// What the array drive's source files share: the controller facts the
// operations test and the bounded wait for a state the controller is to show.
#pragma once

#include <vemorlib/array_drive.h>
#include <vemorlib/controller.h>

#include <rqdx/le_bytes.h>
#include <rqdx/records/host_drive_list.h>

#include <chrono>
#include <cstdint>

namespace arraydrive {

namespace ar = rqdx::arrayrecord;

inline std::uint8_t Minor(const CController* c) { return c ? c->GetFirmwareMinor() : 0; }
inline std::uint32_t VersionLow(const CController* c) { return c ? (c->GetFirmwareVersion() & 0xFFFFFFu) : 0; }
// The identification word new arrays and their entries carry: the first word of the controller's information area.
inline std::uint32_t ControllerIdentification(const CController* c) {
    return c ? le::get32(c->GetInfoArea(), 0) : 0;
}

// A component entry {identification, drive, state} and the end marker.
inline void PutEntry(std::uint8_t* at, std::uint32_t identification, std::uint8_t drive, std::uint8_t state) {
    le::put32(at, ar::entry::kIdentification, identification);
    le::put8(at, ar::entry::kDrive, drive);
    le::put8(at, ar::entry::kState, state);
    le::put16(at, ar::entry::kReserved, 0);
}
inline void PutEndMarker(std::uint8_t* at) { PutEntry(at, 0, ar::entry::kEndDrive, ar::entry::kEndState); }

// The logical drive an index of the controller's list names, or null.
CLogDrive* LogDriveAt(CController* c, int index);
// The first logical drive of the controller's list with that number, or null.
CLogDrive* FindLogDrive(CController* c, int number);
// The member logical drives: the rescan's links, or, on an object the rescan did not link, the
// drives the record's component entries name. At most room of them; returns how many.
int MemberDrives(CArrayDrive& a, CController* c, CLogDrive** out, int room);
// A free drive number for a new host drive, -1 when the last rescan found none.
int FreeDriveNumber(const CController* c);

}  // namespace arraydrive

template <class Done, class Read>
bool CArrayDrive::WaitForState(Done done, Read read) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStateWaitMillis);
    for (int tries = 0; tries < kStateWaitTries; ++tries) {
        if (!read()) return false;
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    return Fail(vemorErrProtocol);
}
