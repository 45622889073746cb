/*
 * Writes temporary passwd, group and shadow files and restarts the process with libnss_wrapper
 * redirecting account look-ups to them. The function runWrapped therefore passes twice: the first
 * pass prepares files and environment and replaces the process, the second recognises the
 * inherited directory variable and arranges the clean-up. The reason text starts out filled and is
 * emptied only in the second pass, so tests that ask for it skip in every other case.
 */
#include "wrapped_accounts.h"

#include <crypt.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace accounts {

namespace {

// Marks the second pass and carries the path to it; without this mark the process would start
// itself again without end.
constexpr const char kDirectoryVariable[] = "WYBD_TEST_ACCOUNTS";
constexpr const char kWrapper[] = "libnss_wrapper.so";

std::string g_reason = "the process did not ask for the wrapped databases";
std::string g_directory;
// Exit handlers are inherited by fork. Comparing the process id keeps an exiting child from
// deleting files its parent still uses.
pid_t g_owner = -1;

// With no random bytes given, libcrypt draws the salt itself, and a count of 0 selects the
// method's default cost. An empty result means failure; writeDatabases then gives up, since an
// empty hash field would describe a different kind of account.
std::string hash(const char* password, const char* prefix) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!::crypt_gensalt_rn(prefix, 0, nullptr, 0, salt, sizeof salt)) return "";
    crypt_data work{};
    const char* hashed = ::crypt_rn(password, salt, &work, sizeof work);
    return hashed ? hashed : "";
}

// The shadow fields after the hash are last change, minimum age, maximum age, warning, inactivity
// and expiry, all in days. The stale entry was changed on day 1000 with a maximum of 30, so it ran
// out after day 1030; expired ends on day 1.
bool writeDatabases(const std::string& dir) {
    const std::string aliceHash = hash(kAlicePassword, "$6$");
    const std::string bobHash = hash(kBobPassword, "$y$");
    const std::string carolHash = hash(kCarolPassword, "$6$");
    const std::string unusableHash = hash(kUnusablePassword, "$6$");
    if (aliceHash.empty() || bobHash.empty() || carolHash.empty() || unusableHash.empty()) return false;
    // Days since 1970 well past today, and the fields of an account without ageing.
    const std::vector<std::string> shadow = {
        std::string(kAlice) + ":" + aliceHash + ":19000:0:99999:7:::",
        std::string(kBob) + ":" + bobHash + ":19000:0:99999:7::99999:",
        std::string(kCarol) + ":" + carolHash + ":::::::",
        "locked:!" + unusableHash + ":19000:0:99999:7:::",
        "starred:*:19000:0:99999:7:::",
        "empty::19000:0:99999:7:::",
        "expired:" + unusableHash + ":19000:0:99999:7::1:",
        "mustchange:" + unusableHash + ":0:0:99999:7:::",
        "stale:" + unusableHash + ":1000:0:30:7:::",
    };
    std::ofstream passwd(dir + "/passwd"), group(dir + "/group"), shadowFile(dir + "/shadow");
    passwd << "root:x:0:0:root:/root:/bin/sh\n";
    int uid = 1000;
    // Each shadow entry gets a passwd line with the name before its first colon. The "x" refers to
    // the shadow file for the hash, and ids count up from 1000, so bob gets 1001.
    for (const std::string& line : shadow) passwd << line.substr(0, line.find(':')) << ":x:" << uid++ << ":100::/:/bin/sh\n";
    for (const std::string& line : shadow) shadowFile << line << "\n";
    group << "root:x:0:\n"
          << kOperators << ":x:2000:" << kBob << "\n"
          << kViewers << ":x:2001:" << kBob << "," << kCarol << "\n"
          << "nobodyhere:x:2002:\n";
    return passwd.good() && group.good() && shadowFile.good();
}

void removeDirectory() {
    if (::getpid() != g_owner || g_directory.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(g_directory, ignored);
}

std::string preloadList() {
    std::string list;
#ifdef WYBD_PRELOAD_FIRST
    // The sanitizer runtime must come first among the loaded libraries.
    list = std::string(WYBD_PRELOAD_FIRST) + " ";
#endif
    list += kWrapper;
    // A preload list already in the environment is kept, behind the wrapper.
    if (const char* existing = std::getenv("LD_PRELOAD")) list += std::string(" ") + existing;
    return list;
}

}  // namespace

void runWrapped(char** argv) {
    if (const char* dir = std::getenv(kDirectoryVariable)) {
        g_directory = dir;
        g_reason.clear();
        g_owner = ::getpid();
        std::atexit(removeDirectory);
        return;
    }
    // The loader merely warns about a preload library it cannot find and carries on. Probing here
    // prevents a second pass that believes itself wrapped while using the host's databases.
    void* wrapper = ::dlopen(kWrapper, RTLD_LAZY | RTLD_LOCAL);
    if (!wrapper) {
        g_reason = "libnss_wrapper is not installed";
        return;
    }
    ::dlclose(wrapper);
    // mkdtemp replaces the X characters in place, so from then on pattern holds the real directory
    // path.
    std::string pattern = (std::filesystem::temp_directory_path() / "wybd-accounts-XXXXXX").string();
    if (!::mkdtemp(pattern.data()) || !writeDatabases(pattern)) {
        g_reason = "cannot write the account databases";
        return;
    }
    ::setenv("NSS_WRAPPER_PASSWD", (pattern + "/passwd").c_str(), 1);
    ::setenv("NSS_WRAPPER_GROUP", (pattern + "/group").c_str(), 1);
    ::setenv("NSS_WRAPPER_SHADOW", (pattern + "/shadow").c_str(), 1);
    ::setenv(kDirectoryVariable, pattern.c_str(), 1);
    ::setenv("LD_PRELOAD", preloadList().c_str(), 1);
    ::execv("/proc/self/exe", argv);
    // A successful execv does not return, so this line is reached only on failure.
    g_reason = "cannot run the tests again under the wrapper";
}

std::string unavailableReason() { return g_reason; }

const std::string& directory() { return g_directory; }

}  // namespace accounts
