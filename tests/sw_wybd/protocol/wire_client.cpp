/*
 * Holds one TCP connection to the loopback address and moves whole protocol messages over it. A
 * reply is read in two steps, first its two length bytes and then the rest, with poll bounding
 * each wait. An exchange is one send followed by one receive, and login builds on it to keep the
 * session id for later requests. The socket must be opened before it is connected, and a
 * descriptor of -1 stands for no socket.
 */
#include "wire_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

WireClient::~WireClient() { close(); }

bool WireClient::open() {
    // Closing first lets the same client be opened again without leaking its former descriptor.
    close();
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return socket_ >= 0;
}

bool WireClient::connectTo(std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(socket_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
}

void WireClient::close() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
}

void WireClient::reset() {
    // Lingering switched on with a time of zero makes close drop unsent data and send a reset.
    const linger abort{1, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close();
}

bool WireClient::sendBytes(const void* bytes, std::size_t n) {
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a broken connection into an error return instead of a
        // SIGPIPE that would end the test process. One call may take only part of the bytes, hence
        // the loop.
        const ssize_t put = ::send(socket_, from, n, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        from += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

bool WireClient::wait(int millis) {
    pollfd entry{socket_, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, millis);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// Appends to the vector. The limit applies to each wait, not to the whole read, and after a
// failure the vector keeps its enlarged size.
bool WireClient::receiveBytes(std::size_t n, std::vector<std::uint8_t>& bytes, int millis) {
    const std::size_t start = bytes.size();
    bytes.resize(start + n);
    std::size_t got = 0;
    while (got < n) {
        if (!wait(millis)) return false;
        const ssize_t r = ::recv(socket_, bytes.data() + start + got, n - got, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool WireClient::receive(wire::Message& reply, int millis) {
    reply.bytes.clear();
    if (!receiveBytes(2, reply.bytes, millis)) return false;
    const std::size_t total = reply.u16(0);
    // The length counts its own two bytes, so a reply of 56 leaves 54 to read. A smaller value
    // than 2 would wrap around in the unsigned subtraction below.
    if (total < 2) return false;
    return receiveBytes(total - 2, reply.bytes, millis);
}

wire::Message WireClient::exchange(const wire::Message& message) {
    wire::Message reply;
    // A failed receive can leave partial bytes behind, so they are cleared to give callers one
    // sign of failure.
    if (!send(message) || !receive(reply)) reply.bytes.clear();
    return reply;
}

bool WireClient::closedByPeer(int millis) {
    for (;;) {
        if (!wait(millis)) return false;
        char sink[256];
        const ssize_t r = ::recv(socket_, sink, sizeof sink, 0);
        if (r == 0) return true;
        // Data still on its way is read and dropped first; after that a reset counts as a close
        // just like an orderly end.
        if (r < 0) return errno == ECONNRESET;
    }
}

std::uint16_t WireClient::login(const std::string& name, const std::string& password) {
    const wire::Message reply = exchange(wire::login(name, password));
    // The session id occupies bytes 14 and 15, so 16 bytes are the least that can be read. 0xFFFF
    // reports that no usable reply came, and a refused login leaves the earlier session id in
    // place.
    if (reply.bytes.size() < 16) return 0xFFFF;
    if (reply.status() == 0) session_ = reply.session();
    return reply.status();
}
