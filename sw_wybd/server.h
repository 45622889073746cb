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
// configured), one client at a time, and the one-second tick, counted
// while waiting for clients, inside a session and during the pause after a
// failed login. Every iInterval ticks the tick runs server_poll_event again
// and again until it reports that nothing more is to be read.
int server_main();

struct server_connection;
// Runs one accepted client until it logs out, fails to log in, breaks the
// protocol, goes away, stays silent too long, or the daemon shuts down.
void server_session(server_connection* connection);
// Receives at least n more bytes at the end of the buffer, growing it when
// needed; each receive takes what has arrived, up to the free space. Waits
// end at the deadline (monotonic milliseconds) and let the tick run; ready
// says the socket was just found readable. 0, 1 when the peer closed the
// connection, -1 on an error, a time-out or shutdown.
int server_receive_data(server_connection* connection, taskel_buffer* buffer, std::size_t n, long long deadline,
                        bool ready);

// SIGINT and SIGTERM: cancels the listener and every connection and wakes
// the wait in progress; the loops end within their current step.
void sigterm_handler(int signal);

// Sleeps ms milliseconds; signals do not shorten the sleep.
void wait_millisec(int ms);

// ---- limits on a client, so that no one holds the only session forever ----

struct server_limits {
    int loginMillis;    // from the accept to a successful login
    int messageMillis;  // from the first byte of a message to its last
    int pauseMillis;    // the pause after a failed login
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
