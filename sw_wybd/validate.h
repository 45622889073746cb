// The login module: users and groups of the host's databases, and the
// descrambler of passwords that travel scrambled (encoding 2).
#pragma once

#include "zordconf.h"

#include <cstddef>
#include <cstdint>

int validate_init();
int validate_cleanup();

// 0 when the password matches the user's entry in the shadow database,
// else non-zero. An entry without a usable password (empty, locked with
// "!" or "*", account or password expired) matches no password.
int validate_user(const char* name, const char* password);
// 0 when the group exists in the group database and its member list names
// the user exactly, else 1.
int validate_group(const account_entry* group, const char* user);
// Whether the shadow or group database knows the name.
bool validate_user_exists(const char* name);
bool validate_group_exists(const char* name);

// Encoding 2, shared with the clients: the login's 16-bit seed is combined
// with this mask, and the masked value is RANMAR's second seed (the first
// is 0). Each password byte is combined with the low 8 bits of one drawn
// number times the scale, truncated towards zero.
inline constexpr std::uint16_t kScrambleSeedMask = 0x3C95;
inline constexpr double kScrambleScale = 65536.0;

// Descrambles n bytes in place. -1, with the bytes untouched, when the
// masked seed lies outside what RANMAR takes as its second seed.
int validate_descramble(std::uint8_t* bytes, std::size_t n, std::uint16_t maskedSeed);
