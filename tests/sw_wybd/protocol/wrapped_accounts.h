// Private user, group and shadow databases for logins: the process runs
// itself again with libnss_wrapper preloaded and pointed at files of its
// own, so that logins meet a real shadow database and the host's files are
// never read or touched.
#pragma once

#include <string>

namespace accounts {

// Password of every account that has one.
inline constexpr const char kAlice[] = "alice";  // SHA-512 hash, password "wonder-land"
inline constexpr const char kAlicePassword[] = "wonder-land";
inline constexpr const char kBob[] = "bob";      // yescrypt hash, member of "raidops" and "viewers"
inline constexpr const char kBobPassword[] = "builder";
inline constexpr const char kCarol[] = "carol";  // member of "viewers"
inline constexpr const char kCarolPassword[] = "reader";
inline constexpr const char kOperators[] = "raidops";
inline constexpr const char kViewers[] = "viewers";
// Accounts whose entries take no password at all (each with "unusable" as
// the password the test tries).
inline constexpr const char kUnusablePassword[] = "unusable";
inline constexpr const char* kUnusable[] = {
    "locked",         // "!" before a valid hash
    "starred",        // "*"
    "empty",          // no hash
    "expired",        // the account expired in 1970
    "mustchange",     // last change 0: the password must be changed first
    "stale",          // the password's maximum age has passed
};

// Runs this process again under the wrapper, unless it runs there already
// or the wrapper is missing; returns in both of these cases.
void runWrapped(char** argv);
// Empty when the wrapped databases are in use, else why not.
std::string unavailableReason();
// The directory of the databases (and of other files of this run).
const std::string& directory();

}  // namespace accounts
