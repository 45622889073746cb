// The daemon's transport library: a growable byte buffer and thin wrappers
// over the IPv4 socket calls. Every routine reports failure by its result and
// leaves a one-line description in the library's last-error text.
#pragma once

#include <netinet/in.h>

#include <csignal>
#include <cstddef>
#include <cstdint>

// ---- growable buffer ------------------------------------------------------

inline constexpr std::size_t kBufferStep = 4096;

struct taskel_buffer {
    std::uint8_t* data = nullptr;
    std::size_t capacity = 0;
    std::size_t used = 0;
    std::size_t step = 0;
    std::size_t cursor = 0;  // an offset into the block
};

// All return 0 on success and -1 on failure; a failure leaves the buffer as it was.
int buffer_init(taskel_buffer* buffer, std::size_t size);
int buffer_free(taskel_buffer* buffer);
int buffer_resize(taskel_buffer* buffer, std::size_t size);
int buffer_grow(taskel_buffer* buffer, std::size_t n);
int buffer_append(taskel_buffer* buffer, const void* bytes, std::size_t n);
// Appends the text's characters, without its terminator.
int buffer_append_string(taskel_buffer* buffer, const char* text);
// Null bytes open a cleared gap of n bytes.
int buffer_insert(taskel_buffer* buffer, std::size_t offset, const void* bytes, std::size_t n);
int buffer_insert_string(taskel_buffer* buffer, std::size_t offset, const char* text);
int buffer_remove(taskel_buffer* buffer, std::size_t position, std::size_t n);

// A new block of size bytes holding the first min(length, size) bytes of the
// old one, which is freed. Size 0 frees and yields null; a failed allocation
// yields null and keeps the old block.
void* mem_resize(void* block, std::size_t length, std::size_t size);

// ---- sockets ----------------------------------------------------------------

inline constexpr std::size_t kHostNameSize = 51;  // 50 characters and the terminator
inline constexpr int kListenBacklog = 10;

struct tcpip_connection {
    sockaddr_in address{};
    int socket = -1;
    char hostname[kHostNameSize] = {};
    volatile std::sig_atomic_t cancel = 0;  // written by signal handlers
    std::uint8_t ready = 0;
};

// Results of tcpip_listen besides 0 (ready) and -1 (error).
inline constexpr int kListenTimeout = 2;
inline constexpr int kListenCancelled = 3;

// Library start and end. Start also opens the wake-up pipe of tcpip_wake.
int tcpip_init();
int tcpip_cleanup();

void tcpip_set_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* tcpip_get_error();

// Text is dotted IPv4 or null for the any-address; port in host order.
int tcpip_make_sockaddr(sockaddr_in* address, const char* text, std::uint16_t port);
// A numeric address is taken as it is; any other name is looked up.
int tcpip_resolve_host(const char* name, tcpip_connection* connection);
int tcpip_resolve_address(const char* dotted, tcpip_connection* connection);
int tcpip_address_to_string(const tcpip_connection* connection, char* text, std::size_t size);
int tcpip_gethostname(char* text, std::size_t size);

bool tcpip_is_open(const tcpip_connection* connection);
int tcpip_create_tcp_socket(tcpip_connection* connection);
int tcpip_create_udp_socket(tcpip_connection* connection);
int tcpip_bind(tcpip_connection* connection);
int tcpip_open_server(tcpip_connection* connection);
int tcpip_close(tcpip_connection* connection);
void tcpip_clear_connection(tcpip_connection* connection);

// Waits for readability of the records' open descriptors for at most seconds
// (-1: no limit). 0 ready (count = ready descriptors, ready flags set),
// 2 time-out, 3 cancelled (the first record's cancel flag), -1 error.
int tcpip_listen(tcpip_connection* connections, int* count, int seconds);
// The same with the limit in milliseconds (-1: no limit).
int tcpip_listen_millis(tcpip_connection* connections, int* count, int milliseconds);
// The same over records that need not lie side by side: count pointers.
int tcpip_listen_records(tcpip_connection* const* records, int* count, int milliseconds);
void tcpip_cancel_listen(tcpip_connection* connection);
void tcpip_cancel(tcpip_connection* connection);
// Async-signal-safe: ends a tcpip_listen in progress (or the next one) so
// that it looks at the cancel flag. A handler sets the flag, then wakes.
void tcpip_wake();

// 0 accepted, -1 error, or kAcceptNothing when no connection could be taken
// this time: the queue was empty on a non-blocking listener, or the client
// that was waiting went away or brought a network error with it. Such an
// accept is simply tried again at the next wait.
inline constexpr int kAcceptNothing = 2;
int tcpip_accept(tcpip_connection* listener, tcpip_connection* connection);
int tcpip_connect(tcpip_connection* connection, const sockaddr_in* address);
// 0 received, 1 peer closed (socket closed), -1 error (socket closed).
// TCP keepalive: after idle seconds of silence the peer is probed every
// interval seconds, and after probes unanswered probes the connection fails.
int tcpip_set_keepalive(tcpip_connection* connection, int idle, int interval, int probes);
// A send that cannot go on for this long fails instead of waiting for the peer.
int tcpip_set_send_timeout(tcpip_connection* connection, int milliseconds);
int tcpip_receive(tcpip_connection* connection, void* bytes, std::size_t size, std::size_t* received);
int tcpip_send(tcpip_connection* connection, const void* bytes, std::size_t n, std::size_t* sent);
int tcpip_sendto(tcpip_connection* connection, const sockaddr_in* address, const void* bytes,
                 std::size_t n, std::size_t* sent);

// ---- client address patterns ---------------------------------------------

// "*" matches every address; "*rest" every address that ends with rest;
// "start*" every address that begins with start; anything else only the
// address written exactly so. Addresses are dotted-decimal text.
bool address_pattern_match(const char* pattern, const char* address);
// The connection's peer address against one pattern; an address that
// cannot be turned into text matches nothing.
bool tcpip_match_client(const tcpip_connection* connection, const char* pattern);

// The library's identification record.
const std::uint8_t* taskel_identification(std::size_t* size);
