// The daemon's life: detaching into the background, start-up, the main
// loop and the orderly end.
#pragma once

#include "taskel.h"

#include <csignal>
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

// The main loop, until shutdown.
int server_main();

void sigterm_handler(int signal);

// Sleeps ms milliseconds; signals do not shorten the sleep.
void wait_millisec(int ms);
