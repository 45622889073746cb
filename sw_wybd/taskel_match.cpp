// Client address patterns of the allow and deny rules.
#include "taskel.h"

#include <arpa/inet.h>

#include <cstring>

bool address_pattern_match(const char* pattern, const char* address) {
    if (!pattern || !address) return false;
    const std::size_t patternLength = std::strlen(pattern);
    const std::size_t addressLength = std::strlen(address);
    if (patternLength == 1 && pattern[0] == '*') return true;
    if (patternLength > 0 && pattern[0] == '*') {
        // The address must end with the rest: "*.5" takes 10.0.0.5, not 10.0.0.15.
        const std::size_t rest = patternLength - 1;
        return addressLength >= rest && std::memcmp(address + addressLength - rest, pattern + 1, rest) == 0;
    }
    if (patternLength > 0 && pattern[patternLength - 1] == '*') {
        const std::size_t start = patternLength - 1;
        return addressLength >= start && std::memcmp(address, pattern, start) == 0;
    }
    return std::strcmp(pattern, address) == 0;
}

bool tcpip_match_client(const tcpip_connection* connection, const char* pattern) {
    char dotted[INET_ADDRSTRLEN] = {};
    if (tcpip_address_to_string(connection, dotted, sizeof dotted) != 0) return false;
    return address_pattern_match(pattern, dotted);
}
