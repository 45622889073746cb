// Start-up, main loop and end of the daemon.
#include "server.h"

#include "event_poll.h"
#include "log_linux.h"
#include "server_protocol.h"
#include "validate.h"
#include "zordconf.h"

#include <krxlib/krxcontroller.h>
#include <krxlib/krxdriver.h>
#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/controller_info.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

int iIntervalCnt = 0;
volatile std::sig_atomic_t bFinishRequest = 0;
tcpip_connection connServer;
std::atomic<server_connection*> pConnections{nullptr};

namespace {

constexpr std::size_t kReceiveBufferSize = 16384;
constexpr long long kTickMillis = 1000;

// The record of waits that watch no descriptor (the sleep without a
// listener, the pause after a failed login); shutdown cancels it like the
// listener.
tcpip_connection g_timer;
long long g_nextTick = 0;  // monotonic milliseconds

std::uint16_t g_listenPort = kServerPort;
std::atomic<std::uint16_t> g_boundPort{0};
server_limits g_limits = kServerLimits;
int (*g_eventPoll)() = nullptr;

// The write end of the start-up pipe, held by the detached child until it reports.
int g_startupPipe = -1;

[[noreturn]] void awaitChildAndExit(int readEnd, pid_t child) {
    unsigned char status = 0;
    ssize_t got;
    do {
        got = ::read(readEnd, &status, 1);
    } while (got == -1 && errno == EINTR);
    if (got == 1) ::_exit(status);
    // The child ended (or closed the pipe) without a report: its own exit status tells.
    int wstatus = 0;
    while (::waitpid(child, &wstatus, 0) == -1)
        if (errno != EINTR) ::_exit(1);
    ::_exit(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1);
}

void detachStandardStreams() {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null == -1) return;
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    if (null > 2) ::close(null);
}

void ignoreSignal(int) {}

int installSignalHandlers() {
    struct sigaction action{};
    action.sa_handler = sigterm_handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocking wait must return so that the loop sees the finish flag.
    if (::sigaction(SIGINT, &action, nullptr) != 0 || ::sigaction(SIGTERM, &action, nullptr) != 0) return -1;
    // A peer that went away costs a failed write, never the daemon's life.
    // Caught rather than ignored, so that the commands the daemon starts get
    // the default disposition back when they are executed.
    struct sigaction pipe{};
    pipe.sa_handler = ignoreSignal;
    pipe.sa_flags = SA_RESTART;
    sigemptyset(&pipe.sa_mask);
    if (::sigaction(SIGPIPE, &pipe, nullptr) != 0) return -1;
    return 0;
}

// Counts and identifies the controllers; logs what it finds.
int checkControllers() {
    std::uint16_t count = 0;
    if (krxGetControllerCount(&count) != 0) count = 0;
    if (count == 0) {
        logerror(1, "%u controller(s) found.", 0u);
        return -1;
    }
    loginfo(2, "%u controller(s) found.", static_cast<unsigned>(count));
    namespace info = rqdx::controllerinfo;
    for (std::uint16_t c = 0; c < count; ++c) {
        std::uint8_t record[info::kSize] = {};
        if (krxGetControllerInfo(c, record) != 0) {
            logerror(1, "Could not connect to controller %u", static_cast<unsigned>(c));
            return -1;
        }
        // The controller's name need not be terminated inside its field.
        const int nameLength = static_cast<int>(le::textLength(record, info::kTypeName, info::kTypeNameSize));
        const std::uint32_t firmware = le::get32(record, info::kFirmwareVersion);
        loginfo(3, "%.*s, FW version %d.%02d.%02d", nameLength,
                reinterpret_cast<const char*>(record + info::kTypeName), static_cast<int>(firmware >> 24),
                static_cast<int>((firmware >> 16) & 0xFF), static_cast<int>(firmware & 0xFF));
    }
    return 0;
}

long long monotonicMillis() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool shutdownRequested() { return bFinishRequest != 0 || connServer.cancel != 0; }

// ---- the tick ------------------------------------------------------------------

// Counts every second that has passed since the last tick, so that neither
// a busy client nor a slow request holds back the event poll.
void serviceTicks() {
    const long long now = monotonicMillis();
    bool pollDue = false;
    while (now >= g_nextTick) {
        g_nextTick += kTickMillis;
        ++iIntervalCnt;
        if (iInterval > 0 && iIntervalCnt % iInterval == 0) pollDue = true;
    }
    if (!pollDue) return;
    while ((g_eventPoll ? g_eventPoll() : server_poll_event()) == 0)
        if (shutdownRequested()) break;
}

// Waits for the record's descriptor until the next tick at the latest, or
// the deadline when that comes first (-1: none). The result of tcpip_listen.
int waitUntilTick(tcpip_connection* record, long long deadline) {
    const long long until = deadline < 0 ? g_nextTick : std::min(g_nextTick, deadline);
    const long long left = std::max(0LL, until - monotonicMillis());
    int count = 1;
    return tcpip_listen_millis(record, &count, static_cast<int>(left));
}

// ---- listener and connection records ---------------------------------------

int openListener() {
    tcpip_clear_connection(&connServer);
    tcpip_make_sockaddr(&connServer.address, nullptr, g_listenPort);
    if (tcpip_open_server(&connServer) != 0) return -1;
    // A client that gives up between the wait and the accept must leave the
    // accept empty-handed instead of blocking the loop until the next one.
    const int flags = ::fcntl(connServer.socket, F_GETFL);
    if (flags != -1) ::fcntl(connServer.socket, F_SETFL, flags | O_NONBLOCK);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(connServer.socket, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
        g_boundPort = ntohs(bound.sin_port);
    return 0;
}

void closeListener() {
    g_boundPort = 0;
    if (tcpip_is_open(&connServer)) tcpip_close(&connServer);
}

// The first closed record takes the new one's contents; without one the
// new record joins the end of the list.
server_connection* keepRecord(server_connection* fresh) {
    server_connection* last = nullptr;
    for (server_connection* c = pConnections.load(); c; c = c->next.load()) {
        if (!tcpip_is_open(&c->link)) {
            c->link = fresh->link;
            c->access = fresh->access;
            c->loggedOut = fresh->loggedOut;
            c->loggedIn = fresh->loggedIn;
            le::putText(c->user, 0, sizeof c->user, fresh->user);
            delete fresh;
            return c;
        }
        last = c;
    }
    if (last)
        last->next.store(fresh);
    else
        pConnections.store(fresh);
    return fresh;
}

void freeConnections() {
    server_connection* c = pConnections.exchange(nullptr);
    while (c) {
        server_connection* next = c->next.load();
        if (tcpip_is_open(&c->link)) tcpip_close(&c->link);
        delete c;
        c = next;
    }
}

// -1 ends the main loop: no memory for a record, or the listener failed.
int acceptClient() {
    auto* fresh = new (std::nothrow) server_connection;
    if (!fresh) {
        logerror(1, "Error: Internal memory allocation error.");
        return -1;
    }
    const int accepted = tcpip_accept(&connServer, &fresh->link);
    if (accepted != 0) {
        delete fresh;
        if (accepted == kAcceptNothing) return 0;
        logerror(1, "Error: Cannot accept client connection.");
        return -1;
    }
    if (server_check_client(fresh) != 0) {
        char peer[kPeerTextSize];
        server_peer_text(fresh, peer);
        logwarn(1, "Connection attempt from '%s' denied!", peer);
        tcpip_close(&fresh->link);
        delete fresh;
        return 0;
    }
    server_session(keepRecord(fresh));
    return 0;
}

// ---- the session ----------------------------------------------------------------

void logTimeout(const server_connection* connection) {
    char peer[kPeerTextSize];
    server_peer_text(connection, peer);
    loginfo(2, "Client %s timed out.", peer);
}

// How long the message at the start of the buffer (of at least kMinSize
// bytes) is: its length field, or the least a message takes when the field
// names less (such a message is refused as it stands).
std::size_t messageLength(const taskel_buffer& buffer) {
    return std::max<std::size_t>(le::get16(buffer.data, message::kTotalLength), message::kMinSize);
}

// The length of the message at the start of the buffer once all of it has
// arrived, else 0.
std::size_t bufferedMessage(const taskel_buffer& buffer) {
    if (buffer.used < message::kMinSize) return 0;
    const std::size_t total = messageLength(buffer);
    return buffer.used >= total ? total : 0;
}

// Completes the message at the start of the buffer: its first kMinSize
// bytes, then the rest its length names. Bytes of the requests behind it
// stay in the buffer for their turn.
int receiveMessage(server_connection* connection, taskel_buffer* buffer, bool ready) {
    const long long deadline = monotonicMillis() + g_limits.messageMillis;
    if (buffer->used < message::kMinSize) {
        const int result = server_receive_data(connection, buffer, message::kMinSize - buffer->used, deadline, ready);
        if (result != 0) return result;
        ready = false;
    }
    const std::size_t total = messageLength(*buffer);
    if (total <= buffer->used) return 0;
    return server_receive_data(connection, buffer, total - buffer->used, deadline, ready);
}

// A failed login costs the client time, while the tick goes on.
void pauseAfterFailedLogin() {
    const long long until = monotonicMillis() + g_limits.pauseMillis;
    while (!shutdownRequested() && monotonicMillis() < until) {
        const int waited = waitUntilTick(&g_timer, until);
        if (waited != kListenTimeout) break;
        serviceTicks();
    }
}

bool sessionGoesOn(const server_connection* connection) {
    return !shutdownRequested() && !connection->link.cancel && !connection->loggedOut &&
           tcpip_is_open(&connection->link);
}

}  // namespace

int server_detach() {
    std::fflush(nullptr);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) == -1) return -1;
    const pid_t child = ::fork();
    if (child == -1) {
        ::close(ends[0]);
        ::close(ends[1]);
        return -1;
    }
    if (child > 0) {
        ::close(ends[1]);
        awaitChildAndExit(ends[0], child);
    }
    ::close(ends[0]);
    g_startupPipe = ends[1];
    if (::setsid() == -1) return -1;
    return 0;
}

void server_startup_done(int status) {
    if (g_startupPipe == -1) return;
    const unsigned char byte = static_cast<unsigned char>(status);
    ssize_t put;
    do {
        put = ::write(g_startupPipe, &byte, 1);
    } while (put == -1 && errno == EINTR);
    ::close(g_startupPipe);
    g_startupPipe = -1;
    if (status == 0) detachStandardStreams();
}

int server_init() {
    if (installSignalHandlers() != 0) {
        std::fprintf(stderr, "Error: cannot install the signal handlers.\n");
        return -1;
    }
    tcpip_clear_connection(&connServer);
    if (krxOpen(0) == -1) {
        std::fprintf(stderr, "Error: cannot initialize Zor controller library.\n");
        return -1;
    }
    std::uint16_t version = 0;
    if (krxGetDriverVersion(0, &version) != 0) {
        std::fprintf(stderr, "Could not connect to driver!\n");
        std::fprintf(stderr, "Reason may be: driver not installed or driver incompatibility.\n");
        krxClose();
        return -1;
    }
    if (tcpip_init() != 0 || validate_init() != 0) {
        std::fprintf(stderr, "Error: %s\n", tcpip_get_error());
        krxClose();
        return -1;
    }
    logopen();
    loginfo(1, "Startup.");
    loginfo(3, "Driver version %d.%02d", version >> 8, version & 0xFF);
    if (checkControllers() != 0) {
        logclose();
        krxClose();
        return -1;
    }
    return 0;
}

void server_cleanup() {
    loginfo(1, "Shutdown.");
    logclose();
    validate_cleanup();
    tcpip_cleanup();
    cnffile_free_lists();
    krxClose();
}

int server_main() {
    tcpip_clear_connection(&g_timer);
    g_nextTick = monotonicMillis() + kTickMillis;
    const bool listening = pUserList || pGroupList;
    if (listening && openListener() != 0) {
        logerror(1, "Error: %s", tcpip_get_error());
        server_startup_done(1);
        return -1;
    }
    // Start-up counts as done once the daemon listens.
    server_startup_done(0);
    while (!bFinishRequest) {
        const int waited = waitUntilTick(listening ? &connServer : &g_timer, -1);
        if (waited == kListenTimeout) {
            serviceTicks();
            continue;
        }
        if (waited == kListenCancelled) break;
        if (waited != 0) {
            logerror(1, "Error: %s", tcpip_get_error());
            break;
        }
        if (acceptClient() != 0) break;
        serviceTicks();
    }
    freeConnections();
    closeListener();
    return 0;
}

void server_session(server_connection* connection) {
    taskel_buffer buffer;
    if (buffer_init(&buffer, kReceiveBufferSize) != 0) {
        logerror(0, "Internal error: Memory allocation failed.");
        tcpip_close(&connection->link);
        return;
    }
    const long long loginDeadline = monotonicMillis() + g_limits.loginMillis;
    while (sessionGoesOn(connection)) {
        if (!connection->loggedIn && monotonicMillis() >= loginDeadline) {
            logTimeout(connection);
            break;
        }
        std::size_t length = bufferedMessage(buffer);
        if (length == 0) {
            // A message begun behind the last one is already on its deadline.
            const bool begun = buffer.used > 0;
            if (!begun) {
                const int waited = waitUntilTick(&connection->link, connection->loggedIn ? -1 : loginDeadline);
                if (waited == kListenTimeout) {
                    serviceTicks();
                    continue;
                }
                if (waited != 0) break;
            }
            if (receiveMessage(connection, &buffer, !begun) != 0) break;
            length = bufferedMessage(buffer);
        }
        taskel_buffer request = buffer;
        request.used = length;
        const int result = server_handle_request(connection, &request);
        std::size_t sent = 0;
        if (tcpip_send(&connection->link, buffer.data, length, &sent) != 0) logerror(1, "%s", tcpip_get_error());
        buffer_remove(&buffer, 0, length);
        if (result == kRequestLoginFailed) pauseAfterFailedLogin();
        serviceTicks();
        if (result != kRequestGoOn) break;
    }
    buffer_free(&buffer);
    if (tcpip_is_open(&connection->link)) tcpip_close(&connection->link);
    if (!connection->loggedIn) return;
    char user[kNameSize];
    server_printable(connection->user, le::textLength(connection->user, 0, sizeof connection->user), user, sizeof user);
    if (connection->loggedOut)
        loginfo(1, "User %s logged out.", user);
    else
        loginfo(1, "Session of user %s terminated.", user);
}

int server_receive_data(server_connection* connection, taskel_buffer* buffer, std::size_t n, long long deadline,
                        bool ready) {
    const std::size_t free = buffer->capacity - buffer->used;
    if (free < n && buffer_grow(buffer, n - free) != 0) {
        logerror(0, "Internal error: Memory allocation failed.");
        return -1;
    }
    const std::size_t wanted = buffer->used + n;
    while (buffer->used < wanted) {
        if (!ready) {
            const int waited = waitUntilTick(&connection->link, deadline);
            if (waited == kListenTimeout) {
                serviceTicks();
                if (monotonicMillis() < deadline) continue;
                logTimeout(connection);
                return -1;
            }
            if (waited != 0) return -1;
        }
        ready = false;
        // Whatever has arrived, up to the free space: requests sent right
        // behind this one wait in the buffer instead of the socket.
        std::size_t got = 0;
        const int received =
            tcpip_receive(&connection->link, buffer->data + buffer->used, buffer->capacity - buffer->used, &got);
        if (received == 1) {
            loginfo(2, "Connection closed by peer.");
            return 1;
        }
        if (received != 0) {
            logerror(2, "%s", tcpip_get_error());
            return -1;
        }
        buffer->used += got;
    }
    return 0;
}

void sigterm_handler(int) {
    const int saved = errno;
    // The connections first: the flags below end the loops, and a loop that
    // has ended frees the records.
    for (server_connection* c = pConnections.load(); c; c = c->next.load()) tcpip_cancel(&c->link);
    tcpip_cancel(&g_timer);
    tcpip_cancel_listen(&connServer);
    bFinishRequest = 1;
    tcpip_wake();
    errno = saved;
}

void wait_millisec(int ms) {
    if (ms <= 0) return;
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

void server_set_listen_port(std::uint16_t port) { g_listenPort = port; }

std::uint16_t server_listen_port() { return g_boundPort; }

void server_set_limits(const server_limits& limits) { g_limits = limits; }

void server_set_event_poll(int (*poll)()) { g_eventPoll = poll; }
