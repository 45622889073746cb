// Where the drive information (opcode 0x07) carries the chain and mirror
// links of a logical drive: the number of the next drive of its chain and,
// on the first drive of a mirror, how many components the mirror should
// have. Both ride in words of the answer that the access library copies
// into its 51-byte record unchanged; the emulated controller fills them and
// the drive-list rescan reads them.
#pragma once

#include <cstddef>
#include <cstdint>

#include <rqdx/records/drive_info.h>

namespace rqdx::drivechain {

// u16 in the answer and the record: the next drive of the chain, kNoSuccessor at its end.
inline constexpr std::size_t kAnswerSuccessor = rqdx::driveinfo::current::kWord36;
inline constexpr std::size_t kAnswerSuccessorV262 = rqdx::driveinfo::v262::kWord24;
inline constexpr std::size_t kRecordSuccessor = rqdx::driveinfo::record::kWord34;
inline constexpr std::uint16_t kNoSuccessor = 0xFFFF;

// u32 in the answer and the record: the mirror's expected component count,
// 0 on every drive but a mirror's first.
inline constexpr std::size_t kAnswerMirrorMembers = rqdx::driveinfo::current::kWord12;
inline constexpr std::size_t kAnswerMirrorMembersV262 = rqdx::driveinfo::v262::kWord8;
inline constexpr std::size_t kRecordMirrorMembers = rqdx::driveinfo::record::kWord12;

}  // namespace rqdx::drivechain
