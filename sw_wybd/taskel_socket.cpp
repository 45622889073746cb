// The socket routines of the transport library: IPv4 only.
#include "taskel.h"

#include <rqdx/le_bytes.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Wraps the IPv4 socket calls around a connection record, turning failures into small result codes
// and a text in one shared buffer, which the next error overwrites. A server goes from
// tcpip_open_server through tcpip_listen to tcpip_accept, then receives and sends on the accepted
// record. Failed transfers close the socket and set it to -1, the mark of a closed record.
// tcpip_init opens a pipe that is polled along with the sockets, so a signal handler can set a
// cancel flag and end a wait through tcpip_wake.
char g_lastError[256] = {};
// The wake-up pipe: a signal handler writes a byte, tcpip_listen watches the read end.
int g_wakeRead = -1;
// While this is -1, tcpip_wake does nothing; while the read end is -1, listening watches the
// sockets alone.
int g_wakeWrite = -1;

void closeQuietly(tcpip_connection* connection) {
    if (connection->socket != -1) ::close(connection->socket);
    connection->socket = -1;
}

void drainWakePipe() {
    char sink[64];
    // The read end is non-blocking, so the loop ends once the pipe is empty. Several wake-ups
    // collapse into one.
    while (::read(g_wakeRead, sink, sizeof sink) > 0) {
    }
}

// The monotonic clock does not jump when the system time is set, so deadlines built on it hold.
long long monotonicMillis() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Replaces the stored descriptor without closing it, so the record must not hold an open socket. A
// cancel request left from earlier use is dropped.
int createSocket(tcpip_connection* connection, int type) {
    connection->cancel = 0;
    connection->socket = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (connection->socket == -1) {
        tcpip_set_error("Cannot create socket (errno = %d).", errno);
        return -1;
    }
    return 0;
}

void setHostName(tcpip_connection* connection, const char* name) {
    le::putText(connection->hostname, 0, sizeof connection->hostname, name);
}

// Waits until a connect interrupted by a signal has finished, and returns its outcome.
int finishInterruptedConnect(int socket) {
    // After EINTR the connect goes on in the kernel and must not simply be repeated. The socket
    // turns writable when the attempt ends, whether it worked or not.
    pollfd entry{socket, POLLOUT, 0};
    while (::poll(&entry, 1, -1) == -1)
        if (errno != EINTR) return -1;
    int error = 0;
    socklen_t length = sizeof error;
    // Only SO_ERROR tells success from failure here, as a refused connect also wakes the poll.
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == -1 || error != 0) return -1;
    return 0;
}

// Errors of accept that belong to the one client that was waiting (or to
// an empty queue), not to the listener: the listener stays usable.
bool acceptCanRetry(int error) {
    switch (error) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        // Where both names have the same value, a second case label would not compile.
        case EWOULDBLOCK:
#endif
        case ECONNABORTED:
        case EPROTO:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
            return true;
        default:
            return false;
    }
}

bool listenArgumentsValid(const void* connections, const int* count) {
    if (!count) {
        tcpip_set_error("tcpip_listen(): Invalid argument: pCount==NULL");
        return false;
    }
    // A null list is fine with count 0; tcpip_listen_millis may pass one on, since an empty
    // vector's data() can be null.
    if (*count < 0 || (*count > 0 && !connections)) {
        tcpip_set_error("tcpip_listen(): Invalid argument: count=%d", *count);
        return false;
    }
    return true;
}

}  // namespace

int tcpip_init() {
    // A repeated start keeps the existing pipe.
    if (g_wakeRead != -1) return 0;
    int ends[2];
    // Both ends are non-blocking: draining must stop at an empty pipe, and a signal handler must
    // not hang on a full one.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == -1) {
        tcpip_set_error("Cannot create wake-up pipe (errno = %d).", errno);
        return -1;
    }
    g_wakeRead = ends[0];
    g_wakeWrite = ends[1];
    return 0;
}

int tcpip_cleanup() {
    // The write end goes first: a signal handler that wakes in between must
    // not write into a pipe whose reader is gone.
    const int write = g_wakeWrite, read = g_wakeRead;
    // Cleared before the close, so a handler running in between sees -1 and not a descriptor that
    // is already closed.
    g_wakeWrite = -1;
    if (write != -1) ::close(write);
    g_wakeRead = -1;
    if (read != -1) ::close(read);
    return 0;
}

void tcpip_set_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Longer texts are cut to 255 characters. No argument may point to the text from
    // tcpip_get_error, as that is the buffer being written.
    std::vsnprintf(g_lastError, sizeof g_lastError, format, args);
    va_end(args);
}

const char* tcpip_get_error() { return g_lastError; }

int tcpip_make_sockaddr(sockaddr_in* address, const char* text, std::uint16_t port) {
    *address = sockaddr_in{};
    address->sin_family = AF_INET;
    address->sin_port = htons(port);
    if (!text) {
        address->sin_addr.s_addr = htonl(INADDR_ANY);
        return 0;
    }
    // Only 1 means success; malformed text gives 0. Names are not looked up here.
    if (::inet_pton(AF_INET, text, &address->sin_addr) != 1) {
        tcpip_set_error("Unknown host '%s'", text);
        return -1;
    }
    return 0;
}

int tcpip_resolve_address(const char* dotted, tcpip_connection* connection) {
    in_addr address{};
    if (!dotted || ::inet_pton(AF_INET, dotted, &address) != 1) {
        tcpip_set_error("Unknown host '%s'", dotted ? dotted : "");
        return -1;
    }
    // The port is left alone, so one set earlier in the record survives.
    connection->address.sin_family = AF_INET;
    connection->address.sin_addr = address;
    // Without a name in the host's databases the address stands for itself.
    sockaddr_in query{};
    query.sin_family = AF_INET;
    query.sin_addr = address;
    char name[NI_MAXHOST] = {};
    // With flags 0 an address without a name already comes back in numeric form; the fallback
    // below serves when the lookup itself fails, for example on a temporary resolver error.
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&query), sizeof query, name, sizeof name,
                      nullptr, 0, 0) != 0)
        le::putText(name, 0, sizeof name, dotted);
    setHostName(connection, name);
    return 0;
}

int tcpip_resolve_host(const char* name, tcpip_connection* connection) {
    if (!name) {
        tcpip_set_error("Unknown host '%s'", "");
        return -1;
    }
    in_addr numeric{};
    // A numeric address also goes through the reverse lookup, so the record's hostname may become
    // a name that the caller did not give.
    if (::inet_pton(AF_INET, name, &numeric) == 1) return tcpip_resolve_address(name, connection);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) {
        tcpip_set_error("Unknown host '%s'", name);
        return -1;
    }
    // The hints admit only AF_INET, which makes this cast valid. Further addresses in the list are
    // not tried.
    const auto* first = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    connection->address.sin_family = AF_INET;
    connection->address.sin_addr = first->sin_addr;
    setHostName(connection, found->ai_canonname ? found->ai_canonname : name);
    ::freeaddrinfo(found);
    return 0;
}

int tcpip_address_to_string(const tcpip_connection* connection, char* text, std::size_t size) {
    // Formatted locally first, because inet_ntop would fail outright on a caller's text that is
    // too small.
    char dotted[INET_ADDRSTRLEN] = {};
    if (!connection || !text || size == 0 ||
        !::inet_ntop(AF_INET, &connection->address.sin_addr, dotted, sizeof dotted)) {
        tcpip_set_error("Address resolution failed.");
        return -1;
    }
    le::putText(text, 0, size, dotted);
    return 0;
}

int tcpip_gethostname(char* text, std::size_t size) {
    if (!text || size == 0) return -1;
    char name[256] = {};
    // A name cut short may come back without a terminator; the zeroed array and the byte held back
    // supply it.
    if (::gethostname(name, sizeof name - 1) == -1) {
        tcpip_set_error("Cannot read the host name (errno = %d).", errno);
        return -1;
    }
    le::putText(text, 0, size, name);
    return 0;
}

bool tcpip_is_open(const tcpip_connection* connection) { return connection->socket != -1; }

int tcpip_create_tcp_socket(tcpip_connection* connection) { return createSocket(connection, SOCK_STREAM); }

int tcpip_create_udp_socket(tcpip_connection* connection) { return createSocket(connection, SOCK_DGRAM); }

// Closes the socket on failure, so tcpip_open_server can return at once without leaking it.
int tcpip_bind(tcpip_connection* connection) {
    if (::bind(connection->socket, reinterpret_cast<const sockaddr*>(&connection->address),
               sizeof connection->address) == -1) {
        tcpip_set_error("Cannot bind socket. Port %d already in use?", ntohs(connection->address.sin_port));
        closeQuietly(connection);
        return -1;
    }
    return 0;
}

int tcpip_open_server(tcpip_connection* connection) {
    if (tcpip_create_tcp_socket(connection) != 0) return -1;
    // A restarted daemon must not wait for its old connections' TIME_WAIT to pass.
    const int on = 1;
    ::setsockopt(connection->socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (tcpip_bind(connection) != 0) return -1;
    if (::listen(connection->socket, kListenBacklog) == -1) {
        tcpip_set_error("Listen fails.");
        closeQuietly(connection);
        return -1;
    }
    return 0;
}

int tcpip_close(tcpip_connection* connection) {
    const int result = ::close(connection->socket);
    // Marked closed even when close reports an error: Linux has released the descriptor by then,
    // and a second close could hit a new socket with the same number.
    connection->socket = -1;
    if (result == -1) {
        tcpip_set_error("Socket close failed");
        return -1;
    }
    return 0;
}

// Forgets the descriptor without closing it, so an open record must be closed beforehand.
void tcpip_clear_connection(tcpip_connection* connection) {
    connection->address = sockaddr_in{};
    connection->socket = -1;
    std::memset(connection->hostname, 0, sizeof connection->hostname);
    connection->cancel = 0;
    connection->ready = 0;
}

int tcpip_listen(tcpip_connection* connections, int* count, int seconds) {
    return tcpip_listen_millis(connections, count, seconds < 0 ? -1 : 1000 * seconds);
}

int tcpip_listen_millis(tcpip_connection* connections, int* count, int milliseconds) {
    if (!listenArgumentsValid(connections, count)) return -1;
    // The list points at the caller's own records, so the ready flags land there.
    std::vector<tcpip_connection*> records;
    for (int i = 0; i < *count; ++i) records.push_back(&connections[i]);
    return tcpip_listen_records(records.data(), count, milliseconds);
}

// On success count changes from the number of records to the number of ready ones, so a caller
// must set it again before each wait. On the other results it stays as it was.
int tcpip_listen_records(tcpip_connection* const* connections, int* count, int milliseconds) {
    if (!listenArgumentsValid(connections, count)) return -1;
    const int records = *count;
    auto cancelled = [&] { return records > 0 && connections[0]->cancel != 0; };

    std::vector<pollfd> watched;
    std::vector<int> recordOf;  // which record each watched entry belongs to
    for (int i = 0; i < records; ++i) {
        // Closed records are left out, so the positions differ: with record 1 of three closed,
        // recordOf holds 0 and 2, and watched[1] belongs to record 2.
        if (connections[i]->socket < 0) continue;
        watched.push_back({connections[i]->socket, POLLIN, 0});
        recordOf.push_back(i);
    }
    // The pipe's entry comes last. Without a pipe this index equals the list's size, and the test
    // after the poll fails.
    const std::size_t wakeIndex = watched.size();
    if (g_wakeRead != -1) watched.push_back({g_wakeRead, POLLIN, 0});

    // Fixed once before the loop, so signals and wake-ups that restart the poll do not lengthen
    // the wait.
    const long long deadline = milliseconds < 0 ? -1 : monotonicMillis() + milliseconds;
    for (;;) {
        // Checked before every poll. If a handler sets the flag just after this test and then
        // wakes, the byte in the pipe makes the poll return at once and the loop comes back here.
        if (cancelled()) {
            tcpip_set_error("Listen: canceling listening");
            return kListenCancelled;
        }
        int timeout = -1;
        if (deadline >= 0) {
            const long long left = deadline - monotonicMillis();
            // A passed deadline gives 0, which still polls once; a negative value would wait
            // without limit.
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        for (pollfd& entry : watched) entry.revents = 0;
        const int ready = ::poll(watched.data(), watched.size(), timeout);
        if (ready == -1) {
            if (errno == EINTR) continue;
            tcpip_set_error("Listen: select failed");
            return -1;
        }
        if (ready == 0) {
            tcpip_set_error("Listen: timeout");
            return kListenTimeout;
        }
        // Sockets that became ready in the same round are not lost: poll reports them again as
        // long as their data is unread.
        if (wakeIndex < watched.size() && watched[wakeIndex].revents) {
            drainWakePipe();
            continue;  // a wake without a cancel flag only ends this round
        }
        int readyCount = 0;
        // Old flags go first, so flags and count describe this round alone. A closed record keeps
        // its flag, so the socket must be looked at too.
        for (int i = 0; i < records; ++i)
            if (connections[i]->socket != -1) connections[i]->ready = 0;
        for (std::size_t w = 0; w < recordOf.size(); ++w) {
            // Errors and hang-ups count as ready as well, so a broken connection reaches the
            // caller, whose next receive finds out.
            if (!watched[w].revents) continue;
            connections[recordOf[w]]->ready = 1;
            ++readyCount;
        }
        *count = readyCount;
        return 0;
    }
}

void tcpip_cancel_listen(tcpip_connection* connection) { connection->cancel = 1; }

void tcpip_cancel(tcpip_connection* connection) { connection->cancel = 1; }

void tcpip_wake() {
    if (g_wakeWrite == -1) return;
    // The handler may have interrupted code that is about to read errno, so the write must leave
    // no trace there.
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(g_wakeWrite, &byte, 1);
    errno = saved;
}

int tcpip_accept(tcpip_connection* listener, tcpip_connection* connection) {
    // The old contents are dropped without closing a socket, so the record passed in must be a
    // closed one.
    tcpip_clear_connection(connection);
    socklen_t length = sizeof connection->address;
    int socket;
    do {
        socket = ::accept4(listener->socket, reinterpret_cast<sockaddr*>(&connection->address), &length,
                           SOCK_CLOEXEC);
    } while (socket == -1 && errno == EINTR);
    if (socket == -1) {
        // Judged before the error text is formatted, since that call may change errno.
        const bool nothing = acceptCanRetry(errno);
        tcpip_set_error("Listen: accept failed!");
        return nothing ? kAcceptNothing : -1;
    }
    connection->socket = socket;
    return 0;
}

int tcpip_connect(tcpip_connection* connection, const sockaddr_in* address) {
    if (tcpip_create_tcp_socket(connection) != 0) return -1;
    connection->address = *address;
    int result = ::connect(connection->socket, reinterpret_cast<const sockaddr*>(address), sizeof *address);
    if (result == -1 && errno == EINTR) result = finishInterruptedConnect(connection->socket);
    if (result == -1) {
        char dotted[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address->sin_addr, dotted, sizeof dotted);
        tcpip_set_error("Connection failed to '%s'", dotted);
        closeQuietly(connection);
        return -1;
    }
    return 0;
}

// With idle 60, interval 10 and probes 5, a vanished peer is noticed after about 60 + 5 * 10 = 110
// seconds. If an option fails, those set before it remain.
int tcpip_set_keepalive(tcpip_connection* connection, int idle, int interval, int probes) {
    const int on = 1;
    if (::setsockopt(connection->socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == -1 ||
        ::setsockopt(connection->socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == -1 ||
        ::setsockopt(connection->socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == -1 ||
        ::setsockopt(connection->socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == -1) {
        tcpip_set_error("Cannot set keepalive (errno = %d).", errno);
        return -1;
    }
    return 0;
}

int tcpip_set_send_timeout(tcpip_connection* connection, int milliseconds) {
    // 2500 ms becomes 2 seconds and 500000 microseconds. A limit of 0 means that sends wait
    // without a time-out.
    const timeval limit{milliseconds / 1000, static_cast<suseconds_t>(milliseconds % 1000) * 1000};
    if (::setsockopt(connection->socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == -1) {
        tcpip_set_error("Cannot set the send time-out (errno = %d).", errno);
        return -1;
    }
    return 0;
}

// Takes whatever one recv delivers, which may be less than size, so a caller that needs a whole
// message must call again for the rest.
int tcpip_receive(tcpip_connection* connection, void* bytes, std::size_t size, std::size_t* received) {
    if (received) *received = 0;
    // A zero-size recv returns 0, which would be mistaken below for a closed peer.
    if (size == 0) return 0;
    ssize_t got;
    do {
        got = ::recv(connection->socket, bytes, size, 0);
    } while (got == -1 && errno == EINTR);
    if (got == 0) {
        tcpip_set_error("Connection has been closed by peer.");
        closeQuietly(connection);
        return 1;
    }
    if (got < 0) {
        tcpip_set_error("Receiving function returned an error. Connection has been closed.");
        closeQuietly(connection);
        return -1;
    }
    if (received) *received = static_cast<std::size_t>(got);
    return 0;
}

int tcpip_send(tcpip_connection* connection, const void* bytes, std::size_t n, std::size_t* sent) {
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    std::size_t done = 0;
    // One send may take only part of the data: if 4000 of 10000 bytes went out, the next round
    // starts at offset 4000.
    while (done < n) {
        // A client that went away must cost an error, not the daemon's life by SIGPIPE.
        const ssize_t put = ::send(connection->socket, from + done, n - done, MSG_NOSIGNAL);
        if (put == -1 && errno == EINTR) continue;
        // An expired send time-out also ends here, as EAGAIN, and closes the socket; sent still
        // tells how many bytes were handed over.
        if (put <= 0) {
            tcpip_set_error("Sending function returned an error. Socket has been closed.");
            closeQuietly(connection);
            if (sent) *sent = done;
            return -1;
        }
        done += static_cast<std::size_t>(put);
    }
    if (sent) *sent = done;
    return 0;
}

int tcpip_sendto(tcpip_connection* connection, const sockaddr_in* address, const void* bytes,
                 std::size_t n, std::size_t* sent) {
    ssize_t put;
    // A datagram is sent in one piece, so unlike tcpip_send only an interrupted call is repeated.
    do {
        put = ::sendto(connection->socket, bytes, n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(address),
                       sizeof *address);
    } while (put == -1 && errno == EINTR);
    if (sent) *sent = put > 0 ? static_cast<std::size_t>(put) : 0;
    if (put == -1) {
        tcpip_set_error("Sending function returned an error. Socket has been closed.");
        closeQuietly(connection);
        return -1;
    }
    // A short count is reported as a failure too, but it leaves the socket open and sets no error
    // text.
    return static_cast<std::size_t>(put) == n ? 0 : -1;
}
