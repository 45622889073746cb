// A reader of SNMPv1 trap messages for the tests, written apart from the
// daemon's encoder so that the two check each other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedBinding {
    std::string name;  // dotted
    int type = -1;     // the value's tag
    long long integer = 0;
    std::string text;
};

struct DecodedTrap {
    long long version = -1;
    std::string community;
    std::string enterprise;  // dotted
    std::string agent;       // dotted
    long long generic = -1, specific = -1;
    std::uint32_t timestamp = 0;
    std::vector<DecodedBinding> bindings;
    // The length bytes of the message and of the Trap-PDU as sent.
    std::vector<std::uint8_t> messageLength, pduLength;
};

// Empty on success, else what is wrong with the bytes.
std::string decodeTrap(const std::string& bytes, DecodedTrap& trap);
