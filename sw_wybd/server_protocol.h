// The request protocol of the daemon's TCP port: the one message layout of
// requests and replies, the connection record, and the steps of a session
// that work on one message.
#pragma once

#include "taskel.h"
#include "zordconf.h"

#include <krxlib/krxrequest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// A message: a 56-byte header and a payload, little-endian. A reply is the
// request sent back with its status and result fields filled in.
namespace message {
inline constexpr std::size_t kTotalLength = 0;        // u16
inline constexpr std::size_t kMagic = 2;              // u16
inline constexpr std::size_t kType = 4;               // u16
inline constexpr std::size_t kStatus = 6;             // u16, reply
inline constexpr std::size_t kResult = 8;             // u32, reply: the access library's status word
inline constexpr std::size_t kSession = 12;           // u16: the session id (every type but login)
inline constexpr std::size_t kLoginAccess = 12;       // u16, login reply: 0 full, 1 read-only
inline constexpr std::size_t kSeed = 14;              // u16, login: the scramble seed
inline constexpr std::size_t kLoginSession = 14;      // u16, login reply: the session id
inline constexpr std::size_t kController = 14;        // u8, execute
inline constexpr std::size_t kControllerCount = 14;   // u8, count reply
inline constexpr std::size_t kAccessClass = 15;       // u8, execute: 0 for a request that changes something
inline constexpr std::size_t kNameLength = 16;        // u8, login
inline constexpr std::size_t kPasswordLength = 17;    // u8, login
inline constexpr std::size_t kEncoding = 18;          // u8, login
inline constexpr std::size_t kIdentityVersion = 14;   // u8, identity reply
inline constexpr std::size_t kIdentityRelease = 15;   // u8, identity reply
inline constexpr std::size_t kIdentityName = 16;      // char[8], identity reply
inline constexpr std::size_t kIdentityNameSize = 8;
inline constexpr std::size_t kPointerWidth = 24;      // u8, execute: the client's pointer width in bits
inline constexpr std::size_t kFirstAreaLength = 26;   // u16, execute
inline constexpr std::size_t kFirstPointer = 28;      // u16, execute, 32-bit layout: offset of a pointer field
inline constexpr std::size_t kSecondPointer = 30;     // u16, execute, 32-bit layout
inline constexpr std::size_t kRequest = 32;           // the 24-byte request header
inline constexpr std::size_t kRequestValue = kRequest + 4;  // its value field: the answer comes back here
inline constexpr std::size_t kPayload = 56;

inline constexpr std::size_t kHeaderSize = kPayload;
inline constexpr std::size_t kMinSize = kHeaderSize + 1;
inline constexpr std::size_t kMaxSize = 65535;
inline constexpr std::uint16_t kMagicValue = 0x564A;
static_assert(kRequest + krxHeaderWireSize == kPayload);

inline constexpr std::uint16_t kTypeLogin = 0;
inline constexpr std::uint16_t kTypeLogout = 1;
inline constexpr std::uint16_t kTypeControllerCount = 2;
inline constexpr std::uint16_t kTypeIdentity = 3;
inline constexpr std::uint16_t kTypeExecute = 6;
inline constexpr std::uint16_t kTypeWriteProbe = 7;

inline constexpr std::uint16_t kStatusDone = 0;
inline constexpr std::uint16_t kStatusUnknownType = 1;  // also: a message that breaks its own bounds
inline constexpr std::uint16_t kStatusBadMagic = 3;
inline constexpr std::uint16_t kStatusDenied = 5;       // login failed or access denied
inline constexpr std::uint16_t kStatusBadSession = 6;

inline constexpr std::uint8_t kEncodingPlain = 0;
inline constexpr std::uint8_t kEncodingScrambled = 2;

inline constexpr std::uint8_t kPointerWidthNative = 32;  // the 32-bit layout with pointer fields
inline constexpr std::uint8_t kPointerWidthWide = 64;    // re-packed from the client's 64-bit block

inline constexpr std::uint8_t kIdentityVersionValue = 1;
inline constexpr std::uint8_t kIdentityReleaseValue = 13;
inline constexpr const char kIdentityNameValue[] = "wybd";
}  // namespace message

// What server_handle_request tells the session.
inline constexpr int kRequestGoOn = 0;
inline constexpr int kRequestLoginFailed = -1;
inline constexpr int kRequestLoggedOut = -2;
inline constexpr int kRequestMalformed = -3;  // status 1 went back; nothing was executed

// One accepted client. Records stay in pConnections for reuse once closed;
// the signal handler walks the list, hence the atomic links.
struct server_connection {
    tcpip_connection link;  // peer address, socket (-1 when closed), cancel and ready flags
    std::uint8_t access = kAccessReadOnly;  // set by the login
    std::uint8_t loggedOut = 0;
    std::uint8_t loggedIn = 0;
    char user[kNameSize] = {};
    std::atomic<server_connection*> next{nullptr};
};

extern std::atomic<server_connection*> pConnections;

// One execute request as the daemon runs it: the header and, for a
// controller command, the block it points at. Every data pointer lies
// inside the received message. The header points into the record itself,
// so a record is never copied.
struct server_request {
    krxRequestHeader header;
    krxCommandBlock block;
    std::uint16_t controller = 0;
    std::uint8_t accessClass = 0;

    server_request() = default;
    server_request(const server_request&) = delete;
    server_request& operator=(const server_request&) = delete;
};

// Checks and executes one message in place; the message's length is the
// buffer's used length. kRequestGoOn, or one of the results above, each of
// which ends the session.
int server_handle_request(server_connection* connection, taskel_buffer* message);

// Decodes an execute message (of at least kMinSize bytes) into one request.
// 0, or -1 when the message breaks a bound: then nothing may be executed.
int server_decode_request(std::uint8_t* message, std::size_t length, server_request* request);
// Whether the request only reads: the read-only user's allow-list.
bool server_request_only_reads(const server_request& request);

// 1 when the user is configured (by name, else through a configured group)
// and the password is right, with the entry's access; else 0.
int server_validate_user(const char* name, const char* password, std::uint8_t* access);
// 0 when the allow and deny rules accept the peer, 1 when they reject it.
int server_check_client(const server_connection* connection);

// The peer's dotted address for the log ("?" when it has none).
inline constexpr std::size_t kPeerTextSize = 16;
void server_peer_text(const server_connection* connection, char (&dotted)[kPeerTextSize]);

// Network text for the log: at most size-1 characters of the n bytes, every
// control character replaced by '?'.
void server_printable(const void* bytes, std::size_t n, char* text, std::size_t size);
