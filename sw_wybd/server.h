// The daemon's life: detaching into the background, start-up, the main
// loop and the orderly end.
#pragma once

#include "taskel.h"

#include <csignal>
#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t kServerPort = 11798;

extern int iIntervalCnt;
extern volatile std::sig_atomic_t bFinishRequest;
extern tcpip_connection connServer;

// Forks into the background. The parent never returns: it waits until the
// child reports its start-up result (server_startup_done) and exits with
// it, or with the child's own exit status when the child ends without a
// report. The child returns 0 after setsid; -1 when fork or setsid fails.
int server_detach();

// Reports the start-up result to the waiting parent; only the first report
// counts. 0 means the daemon is serving: the standard streams then leave the
// caller's terminal or pipe. Without a waiting parent it does nothing.
void server_startup_done(int status);

// Signal handlers, the access library with the driver and controller
// checks, the log. 0, or -1 after its message (standard error before the
// log is open, the log afterwards).
int server_init();
void server_cleanup();

// The main loop, until shutdown: the listener (when a user or group is
// configured), the accepted connections that wait for their turn, one
// session at a time, and the one-second tick that never waits for any of
// them. A connection becomes the session once a message of it has fully
// arrived; until it has logged in it leaves the session again after each
// answer. Every iInterval ticks the tick runs server_poll_event again and
// again until it reports that nothing more is to be read.
int server_main();

struct server_connection;
// One receive on a connection that was found readable: grows the buffer
// when it cannot hold the rest of the message at its start, then takes
// whatever has arrived, up to the free space. 0, 1 when the peer closed the
// connection, -1 on an error (both logged, the socket closed).
int server_receive_data(server_connection* connection, taskel_buffer* buffer);

// SIGINT and SIGTERM: cancels the listener and every connection and wakes
// the wait in progress; the loops end within their current step.
void sigterm_handler(int signal);

// Sleeps ms milliseconds; signals do not shorten the sleep.
void wait_millisec(int ms);

// ---- limits on a client, so that no one holds the only session forever ----

struct server_limits {
    int loginMillis;    // from the accept to a successful login
    int messageMillis;  // from the first byte of a message to its last; also a reply's send
    int pauseMillis;    // the pause after a failed login, before the connection closes
    int idleMillis = 300000;  // a logged-in session without a byte from its client
    int waitingConnections = 128;  // accepted, not the session; the oldest goes when a new one comes
};
inline constexpr server_limits kServerLimits{30000, 10000, 2000};

// ---- seams for tests ----------------------------------------------------------

// The listening port (0: any free one); the product listens on kServerPort.
void server_set_listen_port(std::uint16_t port);
// The port the listener is bound to, 0 while there is none.
std::uint16_t server_listen_port();
void server_set_limits(const server_limits& limits);
// Replaces the event poll that the tick runs (null: server_poll_event).
void server_set_event_poll(int (*poll)());
