// One message of a session: checked and answered in place.
#include "log_linux.h"
#include "server_protocol.h"
#include "validate.h"

#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>

#include <arpa/inet.h>

#include <cstring>

namespace {

namespace m = message;

// Answers one received message inside its own buffer. server_handle_request checks length, magic,
// type and session in that order and hands the bytes to the step for the type, which writes status
// and results over the request. Login fills the connection's user, access and loggedIn, which the
// later session and access checks read. The status in the message speaks to the client, while the
// return value tells the calling session whether to go on.
static_assert(kPeerTextSize == INET_ADDRSTRLEN);

// Login texts are at most 255 bytes each (their lengths are single bytes).
constexpr std::size_t kLoginTextSize = 256;

void setStatus(std::uint8_t* bytes, std::uint16_t status) { le::put16(bytes, m::kStatus, status); }

// The session id is the connection's socket descriptor.
bool sessionValid(const server_connection* connection, const std::uint8_t* bytes) {
    // The descriptor is cut to 16 bits here just as in the login reply, so both sides compare
    // alike: 65541 goes out as 5 and is compared as 5.
    return connection->loggedIn &&
           le::get16(bytes, m::kSession) == static_cast<std::uint16_t>(connection->link.socket);
}

// A login text must not hide a shorter one behind a terminator.
bool isWholeText(const char* text, std::size_t n) { return std::memchr(text, '\0', n) == nullptr; }

// Works in place on the n password bytes. An encoding other than plain or scrambled counts as a
// failure, so login refuses it.
bool revealPassword(std::uint8_t* bytes, std::uint8_t encoding, char* password, std::size_t n) {
    if (encoding == m::kEncodingPlain) return true;
    if (encoding != m::kEncodingScrambled) return false;
    const auto masked = static_cast<std::uint16_t>(le::get16(bytes, m::kSeed) ^ kScrambleSeedMask);
    // In a successful login the session id later overwrites this field, as both lie at offset 14;
    // a denied reply carries the masked seed.
    le::put16(bytes, m::kSeed, masked);
    return validate_descramble(reinterpret_cast<std::uint8_t*>(password), n, masked) == 0;
}

int login(server_connection* connection, std::uint8_t* bytes, std::size_t length) {
    const std::size_t nameLength = le::get8(bytes, m::kNameLength);
    const std::size_t passwordLength = le::get8(bytes, m::kPasswordLength);
    // The caller has made sure of at least kMinSize bytes (57), so this cannot wrap and leaves 1
    // or more.
    const std::size_t available = length - m::kPayload;
    char name[kLoginTextSize] = {};
    char password[kLoginTextSize] = {};
    char shown[kNameSize];
    // Made before the lengths are checked, so that a denied login can be logged too; the name is
    // therefore cut to the bytes that really arrived.
    server_printable(bytes + m::kPayload, nameLength < available ? nameLength : available, shown, sizeof shown);

    std::uint8_t access = kAccessReadOnly;
    bool valid = false;
    // In a 60-byte message 4 payload bytes are available, so lengths 3 and 2 are refused. Each
    // length is at most 255, which leaves a terminating zero in the 256-byte arrays.
    if (nameLength + passwordLength <= available) {
        std::uint8_t* passwordBytes = bytes + m::kPayload + nameLength;
        std::memcpy(name, bytes + m::kPayload, nameLength);
        std::memcpy(password, passwordBytes, passwordLength);
        // The reply goes back over the network: it never carries the password.
        ::explicit_bzero(passwordBytes, passwordLength);
        // The order counts: the password must be descrambled before it is searched for a
        // terminator, and the user lookup runs only once both texts have passed.
        valid = revealPassword(bytes, le::get8(bytes, m::kEncoding), password, passwordLength) &&
                nameLength > 0 && nameLength < kNameSize && isWholeText(name, nameLength) &&
                isWholeText(password, passwordLength) && server_validate_user(name, password, &access) == 1;
    }
    ::explicit_bzero(password, sizeof password);

    char peer[kPeerTextSize];
    server_peer_text(connection, peer);
    if (!valid) {
        setStatus(bytes, m::kStatusDenied);
        logwarn(1, "Login denied for user %s from %s.", shown, peer);
        return kRequestLoginFailed;
    }
    le::put16(bytes, m::kLoginAccess, access);
    le::put16(bytes, m::kLoginSession, static_cast<std::uint16_t>(connection->link.socket));
    le::putText(connection->user, 0, sizeof connection->user, name);
    connection->access = access;
    connection->loggedIn = 1;
    loginfo(1, "User %s logged in from %s.", shown, peer);
    return kRequestGoOn;
}

// Ends the session even when the id is wrong; the bad-session status then only informs the client.
int logout(server_connection* connection, std::uint8_t* bytes) {
    if (!sessionValid(connection, bytes)) setStatus(bytes, m::kStatusBadSession);
    connection->loggedOut = 1;
    return kRequestLoggedOut;
}

void controllerCount(std::uint8_t* bytes) {
    std::uint32_t count = 0;
    const krxStatus status = krxLocalGetControllerCount(0, &count);
    le::put32(bytes, m::kResult, status);
    // On failure this byte keeps what the request held, so a client must look at the result field
    // first.
    if (status == krxSuccess) le::put8(bytes, m::kControllerCount, static_cast<std::uint8_t>(count));
}

void identity(std::uint8_t* bytes) {
    le::put8(bytes, m::kIdentityVersion, m::kIdentityVersionValue);
    le::put8(bytes, m::kIdentityRelease, m::kIdentityReleaseValue);
    le::putText(bytes, m::kIdentityName, m::kIdentityNameSize, m::kIdentityNameValue);
}

// The class byte the client sends can narrow what its user may do, never
// widen it; a read-only user runs only what the daemon itself finds reading.
bool accessAllows(const server_connection* connection, const server_request& request) {
    // With 0 for full and 1 for read-only access, a class 0 request of a read-only user stops
    // here; its class 1 request must still pass the daemon's own test below.
    if (request.accessClass < connection->access) return false;
    return connection->access == kAccessFull || server_request_only_reads(request);
}

int execute(server_connection* connection, std::uint8_t* bytes, std::size_t length) {
    server_request request;
    // Decoding comes first because it yields the class and command that the access check looks at.
    // A broken bound ends the session, a denial does not.
    if (server_decode_request(bytes, length, &request) != 0) {
        setStatus(bytes, m::kStatusUnknownType);
        return kRequestMalformed;
    }
    if (!accessAllows(connection, request)) {
        setStatus(bytes, m::kStatusDenied);
        return kRequestGoOn;
    }
    // The data pointers lie inside the message, so only the value field and the status word need
    // copying back. A library error shows in the result field alone; the message status stays
    // done.
    const krxStatus result = krxLocalExecute(0, request.controller, &request.header);
    le::put32(bytes, m::kRequestValue, request.header.value);
    le::put32(bytes, m::kResult, result);
    return kRequestGoOn;
}

}  // namespace

void server_peer_text(const server_connection* connection, char (&dotted)[kPeerTextSize]) {
    if (tcpip_address_to_string(&connection->link, dotted, sizeof dotted) != 0)
        le::putText(dotted, 0, sizeof dotted, "?");
}

void server_printable(const void* bytes, std::size_t n, char* text, std::size_t size) {
    if (!text || size == 0) return;
    const auto* from = static_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    // The last byte is kept for the terminator: size 4 takes at most 3 characters. Bytes from 0x80
    // up pass unchanged.
    for (; i < n && i + 1 < size; ++i) text[i] = (from[i] < 0x20 || from[i] == 0x7F) ? '?' : static_cast<char>(from[i]);
    text[i] = '\0';
}

int server_handle_request(server_connection* connection, taskel_buffer* message) {
    std::uint8_t* bytes = message->data;
    const std::size_t length = message->used;
    // The length field must equal the received length exactly. A message too short for a header
    // gets no status, since that field may lie beyond its end.
    if (length < m::kMinSize || le::get16(bytes, m::kTotalLength) != length) {
        if (length >= m::kHeaderSize) setStatus(bytes, m::kStatusUnknownType);
        return kRequestMalformed;
    }
    if (le::get16(bytes, m::kMagic) != m::kMagicValue) {
        setStatus(bytes, m::kStatusBadMagic);
        return kRequestGoOn;
    }
    // Done is the presumed outcome; the steps below overwrite it only when they refuse.
    setStatus(bytes, m::kStatusDone);
    const std::uint16_t type = le::get16(bytes, m::kType);
    if (type == m::kTypeLogin) return login(connection, bytes, length);
    if (type == m::kTypeLogout) return logout(connection, bytes);
    const bool known = type == m::kTypeControllerCount || type == m::kTypeIdentity || type == m::kTypeExecute ||
                       type == m::kTypeWriteProbe;
    // Tested before the session, so an unknown type gets the same status whether or not the client
    // is logged in.
    if (!known) {
        setStatus(bytes, m::kStatusUnknownType);
        return kRequestGoOn;
    }
    if (!sessionValid(connection, bytes)) {
        setStatus(bytes, m::kStatusBadSession);
        return kRequestGoOn;
    }
    switch (type) {
        case m::kTypeControllerCount: controllerCount(bytes); break;
        case m::kTypeIdentity: identity(bytes); break;
        case m::kTypeExecute: return execute(connection, bytes, length);
        // Changes nothing: the status alone tells the client whether its user may write.
        case m::kTypeWriteProbe:
            if (connection->access != kAccessFull) setStatus(bytes, m::kStatusDenied);
            break;
        default: break;
    }
    return kRequestGoOn;
}
