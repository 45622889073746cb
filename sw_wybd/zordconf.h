// The daemon's settings and the configuration file that fills them. They
// are filled before the main loop and only read afterwards.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kNameSize = 81;          // names, patterns, texts: 80 characters
inline constexpr std::size_t kCommandSize = 513;      // the external command: 512 characters
inline constexpr std::size_t kConfigLineSize = 1024;  // a configuration line: 1023 characters
inline constexpr const char kDefaultConfigFile[] = "/etc/wybd.conf";
inline constexpr const char kDefaultCommunity[] = "public";
inline constexpr int kDefaultInterval = 5;
inline constexpr int kDefaultLogLevel = 1;

inline constexpr std::uint8_t kAccessFull = 0;
inline constexpr std::uint8_t kAccessReadOnly = 1;

// A user or group entry.
struct account_entry {
    char name[kNameSize] = {};
    std::uint8_t access = kAccessFull;
    account_entry* next = nullptr;
};

struct target_entry {
    char address[kNameSize] = {};  // dotted IPv4
    target_entry* next = nullptr;
};

struct rule_entry {
    int line = 0;  // where the rule stands in the file: the later rule wins
    char pattern[kNameSize] = {};
    rule_entry* next = nullptr;
};

extern char strConfigFile[kNameSize];
extern int iInterval;
extern int iLogLevel;
extern account_entry* pUserList;
extern account_entry* pGroupList;
extern target_entry* pTargetList;
extern rule_entry* pIPAllowList;
extern rule_entry* pIPDenyList;
extern char strCommunity[kNameSize];
extern char strExecUser[kNameSize];
extern char strExecCommand[kCommandSize];
extern char strAuthType[kNameSize];
extern std::uint8_t bTraps;

// What the file sets before it is read: the default community, no command,
// no execution user, no authentication type, no traps, empty lists.
void cnffile_reset();

// Reads strConfigFile. 0 on success; -1 with the line number (0 when the
// file cannot be used at all) and the error text on the first error.
int cnffile_parser(int* line, char* text, std::size_t size);

// True when an external command other than blanks is configured.
bool cnffile_has_command();
// No user, group, trap target or external command: the daemon has nothing to do.
bool cnffile_nothing_to_do();

void cnffile_free_lists();

// The file decides who may log in and what runs as root, so it must belong
// to this user (root) and be writable by nobody else. Tests that do not run
// as root name their own user here.
void cnffile_require_owner(uid_t owner);
