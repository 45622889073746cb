// The SNMPv1 trap sender: one Trap-PDU per controller event, sent by UDP to
// port 162 of every configured target.
#pragma once

#include "ber.h"

#include <krxlib/krxevent.h>

#include <cstddef>
#include <cstdint>

// The maker's private-enterprise number. A PLACEHOLDER until the maker's own
// registered number is known: 32473 is the number set aside for examples and
// documentation (RFC 5612), so it belongs to no vendor and no real manager
// takes these traps for another product's.
inline constexpr std::uint32_t kMakerEnterpriseNumber = 32473;
// 1.3.6.1.4.1 (private enterprises), the maker, then 1.2.
inline constexpr const char kPrivateEnterprises[] = "1.3.6.1.4.1";

inline constexpr std::uint16_t kTrapPort = 162;
inline constexpr int kTrapTargetPauseMs = 50;
inline constexpr std::int32_t kGenericEnterpriseSpecific = 6;
inline constexpr std::int32_t kSpecificTrapBase = 102;  // minus the severity
inline constexpr std::size_t kTrapTextMax = 256;
inline constexpr std::size_t kTrapBindings = 4;
inline constexpr std::size_t kAgentAddressSize = 100;  // 99 characters
inline constexpr std::size_t kTrapCommunitySize = 81;  // 80 characters
inline constexpr std::size_t kTrapMessageStart = 1024;

// What trap_send_to and trap_setup report besides 0; the numbers appear in the log.
enum trap_error : int {
    kTrapBadIdentifier = 1,   // an identifier did not parse
    kTrapTextTooLong = 2,     // an event text over 256 characters
    kTrapEncoding = 3,        // an element out of its range, or no memory
    kTrapNoAgentAddress = 4,  // no agent address, or not dotted IPv4
    kTrapSocket = 5,          // the UDP socket could not be created
    kTrapBadTarget = 6,       // the target is no dotted IPv4 address
    kTrapSendFailed = 7,      // the datagram did not leave whole
};

struct snmp_binding {
    ber::Oid name;
    std::uint8_t type = ber::kInteger;  // INTEGER, OCTET STRING or OBJECT IDENTIFIER
    std::int32_t integer = 0;
    char text[kTrapTextMax + 1] = {};
    std::size_t textLength = 0;
    ber::Oid identifier;
};

struct snmp_trap {
    char community[kTrapCommunitySize] = {};
    ber::Oid enterprise;
    char agent[kAgentAddressSize] = {};  // dotted IPv4
    std::int32_t generic = kGenericEnterpriseSpecific;
    std::int32_t specific = 0;
    std::uint32_t timestamp = 0;  // seconds since the epoch
    std::size_t count = 0;
    snmp_binding bindings[kTrapBindings];
};

// Reads the host name and keeps its dotted address as the agent address.
// 0, or -1 after its log line.
int trap_init();
// Sends strEventMsg for the event to every target: 0, or the set-up error.
int trap_send(const krxEventRecord& event);
int trap_cleanup();

// The agent address trap_init found (empty before).
const char* trap_agent_address();

// Fills the trap for the event at the time now: the community, the agent
// address, the enterprise and the four bindings (controller, event number,
// time, text). 0 or a trap_error; text is read up to 257 characters.
int trap_setup(snmp_trap* trap, const krxEventRecord& event, const char* text, std::uint32_t now);
// The whole message into an initialised buffer, which it empties first.
int trap_encode(const snmp_trap& trap, taskel_buffer* message);
// One datagram to the dotted target and port: 0 or a trap_error.
int trap_send_to(const char* target, std::uint16_t port, const snmp_trap& trap);
