// The two gates before the controllers: the client address rules, checked
// once per connection, and the user list, checked by every login.
#include "log_linux.h"
#include "server_protocol.h"
#include "validate.h"

#include <cstring>

namespace {

// Walks the list from its head and stops at the first pattern that matches the peer, so list order
// picks the rule; an empty list gives null, just as no match does.
const rule_entry* firstMatch(const rule_entry* rules, const server_connection* connection) {
    for (const rule_entry* rule = rules; rule; rule = rule->next)
        if (tcpip_match_client(&connection->link, rule->pattern)) return rule;
    return nullptr;
}

// The result is 0 for an accepted client and 1 for a denied one; the accept loop closes the
// connection on nonzero.
int decideBy(const rule_entry* rule, bool accept) {
    if (accept)
        loginfo(3, "Client connection allowed by rule '%s'", rule->pattern);
    else
        loginfo(3, "Client connection denied by rule '%s'", rule->pattern);
    return accept ? 0 : 1;
}

int decideImplicitly(bool accept) {
    if (accept)
        loginfo(2, "Client connection allowed by implicit 'allow *'");
    else
        loginfo(2, "Client connection denied by implicit 'deny *'");
    return accept ? 0 : 1;
}

// A wrong password ends the search: the entry that names the user decides.
int checkPassword(const account_entry* entry, const char* name, const char* password, std::uint8_t* access) {
    // Zero from validate_user means success, the reverse of this function's result. On failure
    // *access stays untouched.
    if (validate_user(name, password) != 0) return 0;
    *access = entry->access;
    return 1;
}

}  // namespace

int server_check_client(const server_connection* connection) {
    if (!pIPAllowList && !pIPDenyList) return 0;
    const rule_entry* allow = firstMatch(pIPAllowList, connection);
    const rule_entry* deny = firstMatch(pIPDenyList, connection);
    if (allow && deny) return allow->line > deny->line ? decideBy(allow, true) : decideBy(deny, false);
    if (allow) return decideBy(allow, true);
    if (deny) return decideBy(deny, false);
    logwarn(2, "No allow/deny rule matched IP-address!");
    // With only deny rules, an unmatched client gets in; with only allow rules, it is turned away.
    if (!pIPAllowList) return decideImplicitly(true);
    if (!pIPDenyList) return decideImplicitly(false);
    // Both lists exist but neither matched, so their head entries' line numbers decide.
    return decideImplicitly(pIPAllowList->line > pIPDenyList->line);
}

int server_validate_user(const char* name, const char* password, std::uint8_t* access) {
    if (!name || !password || !access) return 0;
    for (const account_entry* user = pUserList; user; user = user->next)
        if (std::strcmp(user->name, name) == 0) return checkPassword(user, name, password, access);
    // Reached only when no user entry has this name; the first matching group supplies the access
    // level.
    for (const account_entry* group = pGroupList; group; group = group->next)
        if (validate_group(group, name) == 0) return checkPassword(group, name, password, access);
    return 0;
}
