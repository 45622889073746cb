// SNMPv1 traps: the trap record of an event, its message built from the end
// towards the start, and one datagram per target.
#include "trap_zor.h"

#include "event_poll.h"
#include "log_linux.h"
#include "server.h"
#include "zordconf.h"

#include <rqdx/le_bytes.h>

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

namespace ev = krxEventLayout;

constexpr std::size_t kLocalHostNameSize = 101;  // 100 characters
constexpr std::size_t kIdentifierTextSize = 64;

// The binding arcs below the enterprise identifier: 10.1 to 10.4.
constexpr std::uint32_t kBindingGroup = 10;
// The last arc of each binding's name: under the enterprise 1.3.6.1.4.1.32473.1.2 the event number
// is named 1.3.6.1.4.1.32473.1.2.10.2.
enum : std::uint32_t { kBindController = 1, kBindEventNumber = 2, kBindTime = 3, kBindText = 4 };

// Filled by trap_init and copied into each trap by trap_setup. While it is empty, trap_encode
// stops with kTrapNoAgentAddress, so no datagram leaves.
char g_agentAddress[kAgentAddressSize] = {};

// A value above krxSeverityInformation counts as a warning, which keeps the specific trap number
// between kSpecificTrapBase minus krxSeverityInformation and kSpecificTrapBase.
std::uint32_t severityOf(const krxEventRecord& event) {
    const std::uint32_t severity = le::get32(event.bytes, ev::kData + ev::kDataSeverity);
    return severity <= krxSeverityInformation ? severity : krxSeverityWarning;
}

int parseBindingName(const char* enterprise, std::uint32_t arc, ber::Oid* name) {
    char text[kIdentifierTextSize];
    const int n = std::snprintf(text, sizeof text, "%s.%u.%u", enterprise, kBindingGroup, arc);
    // snprintf returns the length it needed, so a result equal to the buffer size already means a
    // cut text. A cut identifier might still parse, but would name another object.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof text) return kTrapBadIdentifier;
    return ber::parseOid(text, name) == 0 ? 0 : kTrapBadIdentifier;
}

// The value goes in first, then the name, then the header, because each insert lands in front of
// the last. Read forwards this gives header, name, value. A type outside the three cases fails.
int insertBinding(taskel_buffer* message, const snmp_binding& binding) {
    // The bindings behind this one are already in the buffer, so the header needs the growth
    // alone: 40 bytes before and 62 after the name give a length of 22.
    const std::size_t before = message->used;
    int result = -1;
    switch (binding.type) {
        case ber::kInteger: result = ber::insertInteger(message, binding.integer); break;
        case ber::kOctetString: result = ber::insertOctetString(message, binding.text, binding.textLength); break;
        case ber::kObjectIdentifier: result = ber::insertOid(message, binding.identifier); break;
        default: break;
    }
    if (result != 0 || ber::insertOid(message, binding.name) != 0) return -1;
    return ber::insertHeader(message, ber::kSequence, message->used - before, ber::LengthForm::longForm);
}

int sendDatagram(const char* target, std::uint16_t port, const taskel_buffer& message) {
    sockaddr_in address{};
    // The address is checked before a socket exists, so a bad target leaves nothing to close.
    if (!target || tcpip_make_sockaddr(&address, target, port) != 0) return kTrapBadTarget;
    tcpip_connection socket;
    if (tcpip_create_udp_socket(&socket) != 0) return kTrapSocket;
    std::size_t sent = 0;
    const int result = tcpip_sendto(&socket, &address, message.data, message.used, &sent);
    if (tcpip_is_open(&socket)) tcpip_close(&socket);
    // A send that reports success but a smaller byte count is still a failure, since part of a
    // message is no use to the receiver.
    return result == 0 && sent == message.used ? 0 : kTrapSendFailed;
}

}  // namespace

const char* trap_agent_address() { return g_agentAddress; }

int trap_init() {
    char host[kLocalHostNameSize] = {};
    tcpip_gethostname(host, sizeof host);
    tcpip_connection local;
    if (host[0] == '\0' || tcpip_resolve_host(host, &local) != 0 ||
        tcpip_address_to_string(&local, g_agentAddress, sizeof g_agentAddress) != 0) {
        // The conversion may have failed after an earlier success, so the old address is cleared
        // as well.
        g_agentAddress[0] = '\0';
        logerror(1, "Could not resolve local IP address of '%s'. No SNMP trap generation possible.", host);
        return -1;
    }
    return 0;
}

int trap_cleanup() {
    g_agentAddress[0] = '\0';
    return 0;
}

// The count is set last. A set-up that fails returns with a count of 0 and the trap only partly
// filled, so the caller must not send it.
int trap_setup(snmp_trap* trap, const krxEventRecord& event, const char* text, std::uint32_t now) {
    *trap = snmp_trap{};
    le::putText(trap->community, 0, sizeof trap->community, strCommunity);
    le::putText(trap->agent, 0, sizeof trap->agent, g_agentAddress);

    char enterprise[kIdentifierTextSize];
    std::snprintf(enterprise, sizeof enterprise, "%s.%u.1.2", kPrivateEnterprises, kMakerEnterpriseNumber);
    if (ber::parseOid(enterprise, &trap->enterprise) != 0) return kTrapBadIdentifier;
    // Severity 0 gives 102, and each step up in the severity value lowers the number by one.
    trap->specific = kSpecificTrapBase - static_cast<std::int32_t>(severityOf(event));
    trap->timestamp = now;

    // Reading one character past the limit is enough to tell a text of 256 from a longer one. A
    // null text becomes an empty string binding.
    const std::size_t textLength = text ? ::strnlen(text, kTrapTextMax + 1) : 0;
    if (textLength > kTrapTextMax) return kTrapTextTooLong;

    const std::uint8_t* record = event.bytes;
    // Runs parallel to the first three arcs below. It has no fourth element, so the text arc must
    // stay last.
    const std::int32_t integers[] = {le::get16(record, ev::kData + ev::kDataAdapter),
                                     le::get16(record, ev::kData + ev::kDataNumber), static_cast<std::int32_t>(now)};
    const std::uint32_t arcs[kTrapBindings] = {kBindController, kBindEventNumber, kBindTime, kBindText};
    for (std::size_t i = 0; i < kTrapBindings; ++i) {
        snmp_binding& binding = trap->bindings[i];
        if (parseBindingName(enterprise, arcs[i], &binding.name) != 0) return kTrapBadIdentifier;
        if (arcs[i] == kBindText) {
            binding.type = ber::kOctetString;
            // Skipped for an empty text, because memcpy must not be given a null pointer even for
            // zero bytes. The terminator is already there from the reset of the trap.
            if (textLength) std::memcpy(binding.text, text, textLength);
            binding.textLength = textLength;
        } else {
            binding.type = ber::kInteger;
            binding.integer = integers[i];
        }
    }
    trap->count = kTrapBindings;
    return 0;
}

// Fields are inserted in the reverse of their order on the wire, so each header can take its
// length from what is already behind it. After an error the buffer holds an unfinished message.
int trap_encode(const snmp_trap& trap, taskel_buffer* message) {
    message->used = 0;
    message->cursor = 0;
    if (trap.count > kTrapBindings) return kTrapEncoding;
    // Tests before it decrements: four bindings run as 3, 2, 1, 0, and a count of 0 runs no pass.
    for (std::size_t i = trap.count; i-- > 0;)
        if (insertBinding(message, trap.bindings[i]) != 0) return kTrapEncoding;
    // At this point the buffer holds the bindings and nothing else, so used is the length of their
    // list. Inserting a field earlier would make that length wrong.
    if (ber::insertHeader(message, ber::kSequence, message->used, ber::LengthForm::longForm) != 0 ||
        ber::insertFixed32(message, ber::kTimeTicks, trap.timestamp) != 0 ||
        ber::insertInteger(message, trap.specific) != 0 || ber::insertInteger(message, trap.generic) != 0)
        return kTrapEncoding;
    in_addr agent{};
    if (::inet_pton(AF_INET, trap.agent, &agent) != 1) return kTrapNoAgentAddress;
    if (ber::insertFixed32(message, ber::kIpAddress, ntohl(agent.s_addr)) != 0 ||
        ber::insertOid(message, trap.enterprise) != 0 ||
        ber::insertHeader(message, ber::kTrapPdu, message->used, ber::LengthForm::pdu) != 0 ||
        ber::insertOctetString(message, trap.community, ::strnlen(trap.community, sizeof trap.community)) != 0 ||
        ber::insertInteger(message, 0) != 0 ||
        ber::insertHeader(message, ber::kSequence, message->used, ber::LengthForm::longForm) != 0)
        return kTrapEncoding;
    return 0;
}

int trap_send_to(const char* target, std::uint16_t port, const snmp_trap& trap) {
    taskel_buffer message;
    if (buffer_init(&message, kTrapMessageStart) != 0) return kTrapEncoding;
    int result = trap_encode(trap, &message);
    if (result == 0) result = sendDatagram(target, port, message);
    buffer_free(&message);
    return result;
}

// Only a set-up error is returned. A target that fails is logged and the next one is tried, so 0
// does not mean that every target was reached. Calls must not overlap, as they share one static
// trap.
int trap_send(const krxEventRecord& event) {
    // Large enough to keep off the stack of the poll.
    static snmp_trap trap;
    const int setup = trap_setup(&trap, event, strEventMsg, static_cast<std::uint32_t>(std::time(nullptr)));
    if (setup != 0) {
        logerror(1, "Internal SNMP trap generation error");
        return setup;
    }
    for (const target_entry* target = pTargetList; target; target = target->next) {
        // The pause falls between targets, not before the first: three targets cost two pauses,
        // 100 ms in all.
        if (target != pTargetList) wait_millisec(kTrapTargetPauseMs);
        const int result = trap_send_to(target->address, kTrapPort, trap);
        if (result != 0)
            logerror(1, "Error: sending SNMP trap to %s failed: %d", target->address, result);
        else
            loginfo(2, "SNMP trap successfully sent to %s", target->address);
    }
    return 0;
}
