// The configuration file: one keyword a line, with its arguments.
#include "zordconf.h"

#include "taskel.h"

#include <rqdx/le_bytes.h>

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

// The settings from here down are shared by the whole program. The parser overwrites or extends
// them, and cnffile_reset restores those the file can set, but leaves this path, the interval and
// the log level alone.
char strConfigFile[kNameSize] = "/etc/wybd.conf";
int iInterval = kDefaultInterval;
int iLogLevel = kDefaultLogLevel;
// The five lists own their entries and keep them in the order of the file. A pointer into a list
// is dead after cnffile_free_lists.
account_entry* pUserList = nullptr;
account_entry* pGroupList = nullptr;
target_entry* pTargetList = nullptr;
rule_entry* pIPAllowList = nullptr;
rule_entry* pIPDenyList = nullptr;
char strCommunity[kNameSize] = "public";
char strExecUser[kNameSize] = {};
char strExecCommand[kCommandSize] = {};
char strAuthType[kNameSize] = {};
std::uint8_t bTraps = 0;

namespace {

// Compared with the file's owner in checkFile, so cnffile_require_owner has effect only when
// called before the parser.
uid_t g_requiredOwner = 0;

using Token = char[kNameSize];

// Borrows the caller's buffer for the error text; nothing here frees it.
struct ParseError {
    char* text;
    std::size_t size;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Scans one token from `from`: blanks and tabs are skipped, the token ends at
// a blank, a tab, a newline or the end, and only the characters that lie
// within the first 80 from `from` are kept (the skipped blanks count).
// Returns the character that ended the token, where the next scan starts.
const char* scanToken(const char* from, Token& token) {
    std::size_t kept = 0;
    const char* p = from;
    while (isBlank(*p)) ++p;
    // An overlong token is cut, but the scan still runs to its end, so the rest is not mistaken
    // for the next token. Three blanks before a word of 90 characters leave its first 77.
    for (; *p != '\0' && !isBlank(*p) && *p != '\n'; ++p)
        if (static_cast<std::size_t>(p - from) < kNameSize - 1) token[kept++] = *p;
    token[kept] = '\0';
    // Points at the ending character itself. At a newline or the end, a further scan stops at once
    // and yields an empty token, which is how the callers notice a missing argument.
    return p;
}

int fail(ParseError& error, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Returns -1 in every case, so a handler can write the message and leave in one statement. A
// message longer than the buffer is cut.
int fail(ParseError& error, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(error.text, error.size, format, args);
    va_end(args);
    return -1;
}

template <typename Entry>
void appendEntry(Entry*& list, Entry* entry) {
    // Points at a link, first the list head and then each next, so an empty list needs no case of
    // its own. The new entry's next is not set here and must already be null.
    Entry** end = &list;
    while (*end) end = &(*end)->next;
    *end = entry;
}

template <typename Entry>
void freeList(Entry*& list) {
    while (list) {
        // Read before the delete, since the entry is gone afterwards. The list ends up null, so
        // freeing it twice does no harm.
        Entry* next = list->next;
        delete list;
        list = next;
    }
}

// Takes a name, the word access, then readonly or full; text after that is ignored. The entry is
// allocated once all three words have passed, so a bad line leaves the list unchanged.
int parseAccount(const char* argument, const char* missingName, account_entry*& list, ParseError& error) {
    Token name, word;
    const char* p = scanToken(argument, name);
    p = scanToken(p, word);
    if (name[0] == '\0' || word[0] == '\0') return fail(error, "%s", missingName);
    if (std::strcmp(word, "access") != 0) return fail(error, "Expecting 'access'");
    scanToken(p, word);
    if (word[0] == '\0') return fail(error, "Expecting 'readonly' or 'full'");
    std::uint8_t access;
    if (std::strcmp(word, "readonly") == 0)
        access = kAccessReadOnly;
    else if (std::strcmp(word, "full") == 0)
        access = kAccessFull;
    else
        return fail(error, "'%s' is no valid access type", word);
    auto* entry = new (std::nothrow) account_entry;
    if (!entry) return fail(error, "Memory allocation error");
    le::putText(entry->name, 0, sizeof entry->name, name);
    entry->access = access;
    appendEntry(list, entry);
    return 0;
}

// Stores the argument's first token into a setting; missing is the error
// text for an empty argument, or null when an empty one is stored.
int parseWord(const char* argument, char (&setting)[kNameSize], const char* missing, ParseError& error) {
    Token word;
    scanToken(argument, word);
    if (word[0] == '\0' && missing) return fail(error, "%s", missing);
    // Overwrites the setting, so when a keyword is repeated its last line counts.
    le::putText(setting, 0, sizeof setting, word);
    return 0;
}

int parseRule(const char* argument, int line, rule_entry*& list, ParseError& error) {
    Token pattern;
    scanToken(argument, pattern);
    if (pattern[0] == '\0') return fail(error, "Expecting IP-address or '*'");
    auto* entry = new (std::nothrow) rule_entry;
    if (!entry) return fail(error, "Memory allocation error");
    // The line number stays with the rule, so a rule can be traced back to its place in the file.
    // The form of the pattern is not checked here.
    entry->line = line;
    le::putText(entry->pattern, 0, sizeof entry->pattern, pattern);
    appendEntry(list, entry);
    return 0;
}

int parseTarget(const char* argument, ParseError& error) {
    Token host;
    scanToken(argument, host);
    if (host[0] == '\0') return fail(error, "Expecting a SNMP trap target");
    auto* entry = new (std::nothrow) target_entry;
    if (!entry) return fail(error, "Memory allocation error");
    // Serves only as the test for a dotted address, which is stored as written. A host name is
    // resolved once, now, because the trap sender accepts only dotted addresses.
    in_addr numeric{};
    if (::inet_pton(AF_INET, host, &numeric) == 1) {
        le::putText(entry->address, 0, sizeof entry->address, host);
    } else {
        tcpip_connection resolved;
        if (tcpip_resolve_host(host, &resolved) != 0 ||
            tcpip_address_to_string(&resolved, entry->address, sizeof entry->address) != 0) {
            // The entry is not in the list yet, so freeList would never reach it.
            delete entry;
            return fail(error, "Could not resolve host name '%s'", host);
        }
    }
    appendEntry(pTargetList, entry);
    bTraps = 1;
    return 0;
}

int parseExecute(const char* argument, ParseError& error) {
    // The command is the rest of the line, with its blanks and its newline, and not a single
    // token. One that does not fit is refused, since a cut command could do something else.
    if (std::strlen(argument) > kCommandSize - 1) return fail(error, "Line too long");
    le::putText(strExecCommand, 0, sizeof strExecCommand, argument);
    return 0;
}

using KeywordHandler = int (*)(const char* argument, int line, ParseError& error);

struct Keyword {
    const char* name;
    KeywordHandler handle;
};

// Names are compared whole and with case, so execute and executeuser cannot be confused, whatever
// their order. The line number matters only to allow and deny.
constexpr Keyword kKeywords[] = {
    {"auth", [](const char* a, int, ParseError& e) { return parseWord(a, strAuthType, nullptr, e); }},
    {"user", [](const char* a, int, ParseError& e) { return parseAccount(a, "Expecting user name", pUserList, e); }},
    {"group", [](const char* a, int, ParseError& e) { return parseAccount(a, "Expecting group name", pGroupList, e); }},
    {"target", [](const char* a, int, ParseError& e) { return parseTarget(a, e); }},
    {"community", [](const char* a, int, ParseError& e) {
         return parseWord(a, strCommunity, "Expecting a SNMP trap community", e);
     }},
    {"executeuser", [](const char* a, int, ParseError& e) { return parseWord(a, strExecUser, "Expecting a user", e); }},
    {"execute", [](const char* a, int, ParseError& e) { return parseExecute(a, e); }},
    {"allow", [](const char* a, int line, ParseError& e) { return parseRule(a, line, pIPAllowList, e); }},
    {"deny", [](const char* a, int line, ParseError& e) { return parseRule(a, line, pIPDenyList, e); }},
};

int dispatch(const char* keyword, const char* argument, int line, ParseError& error) {
    for (const Keyword& entry : kKeywords)
        if (std::strcmp(keyword, entry.name) == 0) return entry.handle(argument, line, error);
    return fail(error, "Invalid keyword '%s'", keyword);
}

int parseLine(const char* text, int line, ParseError& error) {
    // A comment needs its # in the first column. After a blank, the # is scanned as a keyword and
    // refused as invalid.
    if (text[0] == '#' || text[0] == '\n' || text[0] == '\0') return 0;
    Token keyword;
    const char* end = scanToken(text, keyword);
    if (keyword[0] == '\0') return 0;  // only blanks and tabs
    // Steps over the one character that ended the keyword, but never past the terminator. For
    // "auth" and a newline, this leaves an empty argument.
    const char* argument = *end == '\0' ? end : end + 1;
    return dispatch(keyword, argument, line, error);
}

// Examines the open stream and not the path, so the file checked is the one that is read, even if
// the path is replaced in between.
int checkFile(std::FILE* file, ParseError& error) {
    struct stat info{};
    if (::fstat(::fileno(file), &info) != 0)
        return fail(error, "Could not open file '%s': %s", strConfigFile, std::strerror(errno));
    // A directory opens, but has no lines to read.
    if (S_ISDIR(info.st_mode)) return fail(error, "Could not open file '%s': %s", strConfigFile, std::strerror(EISDIR));
    if (info.st_uid != g_requiredOwner) return fail(error, "File '%s' is not owned by root", strConfigFile);
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return fail(error, "File '%s' is writable by group or others", strConfigFile);
    return 0;
}

// Reads one line of at most 1023 characters, its newline included. Returns
// 1 for a line, 0 at the end of the file, -1 for a line too long and -2 for
// a read error.
int readLine(std::FILE* file, char (&text)[kConfigLineSize]) {
    if (!std::fgets(text, sizeof text, file)) return std::ferror(file) ? -2 : 0;
    if (std::strchr(text, '\n')) return 1;
    // Without a newline the text is either the last line or the start of a longer one, and one
    // more character decides. A last line of exactly 1023 characters is accepted.
    const int next = std::fgetc(file);
    if (next == EOF) return std::ferror(file) ? -2 : 1;  // a last line without newline
    return -1;
}

}  // namespace

void cnffile_require_owner(uid_t owner) { g_requiredOwner = owner; }

void cnffile_free_lists() {
    freeList(pUserList);
    freeList(pGroupList);
    freeList(pTargetList);
    freeList(pIPAllowList);
    freeList(pIPDenyList);
}

// The parser appends to the lists without emptying them, so a second reading needs this call
// first, or every entry would appear twice.
void cnffile_reset() {
    cnffile_free_lists();
    le::putText(strCommunity, 0, sizeof strCommunity, kDefaultCommunity);
    strExecUser[0] = '\0';
    strExecCommand[0] = '\0';
    strAuthType[0] = '\0';
    bTraps = 0;
}

// Stops at the first error, with the settings of the lines before it already in force. A line
// number of 0 means the file could not be opened or failed its checks.
int cnffile_parser(int* line, char* text, std::size_t size) {
    ParseError error{text, size};
    *line = 0;
    std::FILE* file = std::fopen(strConfigFile, "re");
    if (!file) return fail(error, "Could not open file '%s': %s", strConfigFile, std::strerror(errno));
    int result = checkFile(file, error);
    char buffer[kConfigLineSize];
    while (result == 0) {
        const int got = readLine(file, buffer);
        if (got == 0) break;
        // Counted before the result is examined, so a line that is too long is reported under its
        // own number.
        ++*line;
        if (got == -1)
            result = fail(error, "Line too long");
        else if (got == -2)
            result = fail(error, "Could not read file '%s': %s", strConfigFile, std::strerror(errno));
        else
            result = parseLine(buffer, *line, error);
    }
    std::fclose(file);
    return result;
}

// An execute line with no command can still store blanks or its newline, so a plain test for an
// empty string would not do.
bool cnffile_has_command() {
    for (const char* p = strExecCommand; *p; ++p)
        if (!isBlank(*p) && *p != '\n' && *p != '\r') return true;
    return false;
}

// Rules, community and authentication type do not count, as they only qualify the other entries.
bool cnffile_nothing_to_do() {
    return !pUserList && !pGroupList && !pTargetList && !cnffile_has_command();
}
