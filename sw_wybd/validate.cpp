// Users of the shadow database, members of the group database, and the
// password descrambler.
#include "validate.h"

#include "ranmar.h"

#include <crypt.h>
#include <grp.h>
#include <shadow.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <new>

namespace {

constexpr long kSecondsPerDay = 86400;

// The shadow entry's ageing fields, as login(1) reads them; -1 stands for
// an empty field. A daemon cannot offer a password change, so a password
// that must be changed counts as expired.
bool isExpired(const spwd& entry, long today) {
    if (entry.sp_expire > 0 && today >= entry.sp_expire) return true;
    if (entry.sp_lstchg == 0) return true;
    if (entry.sp_lstchg > 0 && entry.sp_max >= 0 && today >= entry.sp_lstchg + entry.sp_max) return true;
    return false;
}

bool isUsableHash(const char* hash) { return hash && hash[0] != '\0' && hash[0] != '!' && hash[0] != '*'; }

// Takes as long for a near miss as for a far one: the time of the answer
// tells nothing about how much of the hash matched.
bool sameHash(const char* computed, const char* stored) {
    const std::size_t computedLength = std::strlen(computed);
    const std::size_t storedLength = std::strlen(stored);
    unsigned difference = computedLength != storedLength;
    for (std::size_t i = 0; i < storedLength; ++i) {
        const unsigned char c = i < computedLength ? static_cast<unsigned char>(computed[i]) : 0;
        difference |= c ^ static_cast<unsigned char>(stored[i]);
    }
    return difference == 0;
}

}  // namespace

// The module keeps no state between logins.
int validate_init() { return 0; }
int validate_cleanup() { return 0; }

int validate_user(const char* name, const char* password) {
    if (!name || !password || name[0] == '\0') return 1;
    const spwd* entry = ::getspnam(name);
    if (!entry || !isUsableHash(entry->sp_pwdp)) return 1;
    if (isExpired(*entry, static_cast<long>(std::time(nullptr) / kSecondsPerDay))) return 1;
    // The entry lives in the library's static storage; the next look-up may overwrite it.
    const std::size_t storedLength = std::strlen(entry->sp_pwdp);
    std::unique_ptr<char[]> stored(new (std::nothrow) char[storedLength + 1]);
    auto work = std::unique_ptr<crypt_data>(new (std::nothrow) crypt_data());
    if (!stored || !work) return 1;
    std::memcpy(stored.get(), entry->sp_pwdp, storedLength + 1);
    // crypt_rn gives null instead of the failure tokens ("*0", "*1") that
    // could otherwise equal a stored text.
    const char* computed = ::crypt_rn(password, stored.get(), work.get(), sizeof *work);
    const bool match = computed && computed[0] != '*' && sameHash(computed, stored.get());
    ::explicit_bzero(work.get(), sizeof *work);
    return match ? 0 : 1;
}

int validate_group(const account_entry* group, const char* user) {
    if (!group || !user) return 1;
    const struct group* found = ::getgrnam(group->name);
    if (!found || !found->gr_mem) return 1;
    for (char* const* member = found->gr_mem; *member; ++member)
        if (std::strcmp(*member, user) == 0) return 0;
    return 1;
}

bool validate_user_exists(const char* name) { return name && ::getspnam(name) != nullptr; }

bool validate_group_exists(const char* name) { return name && ::getgrnam(name) != nullptr; }

int validate_descramble(std::uint8_t* bytes, std::size_t n, std::uint16_t maskedSeed) {
    ranmar_state generator;
    if (ranmar_init(&generator, 0, maskedSeed) != 0) return -1;
    for (std::size_t i = 0; i < n; ++i) {
        const auto drawn = static_cast<long>(ranmar_next(&generator) * kScrambleScale);
        bytes[i] ^= static_cast<std::uint8_t>(drawn & 0xFF);
    }
    ::explicit_bzero(&generator, sizeof generator);
    return 0;
}
