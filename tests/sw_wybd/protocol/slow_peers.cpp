/*
 * Holds a set of loopback connections that never complete their login message and notes when the
 * daemon closes each one. The constructor connects them all and sends the fixed parts, then starts
 * a thread that polls for closed connections and sends the trickle. The mutex guards the peers and
 * the stop flag, but is not held during poll, so the counts and times can be asked for meanwhile.
 * Sockets are closed only after the thread is joined, so no descriptor it polls can be reused
 * under it.
 */
#include "slow_peers.h"

#include "wire_messages.h"
#include "wrapped_accounts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

const char* misbehaviourName(Misbehaviour kind) {
    switch (kind) {
        case Misbehaviour::Idle: return "idle";
        case Misbehaviour::HalfSent: return "half-sent";
        case Misbehaviour::HeaderOnly: return "header-only";
        case Misbehaviour::Trickling: return "trickling";
    }
    return "?";
}

namespace {

// Returns a connected blocking socket that the caller must close, or -1 with nothing left open.
int connectTo(std::uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

}  // namespace

SlowPeers::SlowPeers(std::uint16_t port, Misbehaviour kind, int count, std::chrono::milliseconds interval)
    : kind_(kind), interval_(interval), message_(wire::login(accounts::kAlice, accounts::kAlicePassword).bytes) {
    peers_.resize(static_cast<std::size_t>(count));
    for (Peer& peer : peers_) {
        peer.socket = connectTo(port);
        peer.opened = peer.firstByte = Clock::now();
        peer.open = peer.socket >= 0;
        if (!peer.open) {
            connected_ = false;
            continue;
        }
        // Trickling peers are left out: their first byte goes out from run(), one interval later.
        if (kind_ == Misbehaviour::HalfSent || kind_ == Misbehaviour::HeaderOnly) sendNext(peer);
    }
    // The thread starts last because the constructor fills the peers without the lock.
    thread_ = std::thread([this] { run(); });
}

SlowPeers::~SlowPeers() {
    {
        // The lock must be released before the join; run() takes it to read the flag, and holding
        // it would block both threads for good.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    thread_.join();
    for (Peer& peer : peers_)
        if (peer.socket >= 0) ::close(peer.socket);
}

// Half-sent and header-only peers send their part once; trickling peers one
// byte a call. None ever completes its message.
void SlowPeers::sendNext(Peer& peer) {
    // upTo is the total to have been sent after this call, not the size of this step. A trickling
    // peer with 4 bytes sent gets 5, and the cap at one less than the message holds back the last
    // byte.
    std::size_t upTo = peer.sent;
    switch (kind_) {
        case Misbehaviour::Idle: return;
        case Misbehaviour::HalfSent: upTo = wire::kHeader / 2; break;
        case Misbehaviour::HeaderOnly: upTo = message_.size() - 3; break;
        case Misbehaviour::Trickling: upTo = std::min(peer.sent + 1, message_.size() - 1); break;
    }
    if (peer.sent == 0 && upTo > 0) peer.firstByte = Clock::now();
    while (peer.sent < upTo) {
        // Without MSG_NOSIGNAL, sending to a connection that the daemon has closed could raise
        // SIGPIPE and end the whole test process.
        const ssize_t put = ::send(peer.socket, message_.data() + peer.sent, upTo - peer.sent, MSG_NOSIGNAL);
        if (put <= 0) return;
        peer.sent += static_cast<std::size_t>(put);
    }
}

void SlowPeers::run() {
    auto nextTrickle = Clock::now() + interval_;
    for (;;) {
        std::vector<pollfd> watched;
        std::vector<std::size_t> which;
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
            for (std::size_t i = 0; i < peers_.size(); ++i) {
                if (!peers_[i].open) continue;
                watched.push_back({peers_[i].socket, POLLIN, 0});
                // Closed peers are skipped, so positions in the two lists differ: with peers 0 and
                // 2 open, which holds 0 and 2, and watched[1] belongs to peer 2.
                which.push_back(i);
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextTrickle - Clock::now());
        // A negative timeout would make poll wait without end, so an overdue trickle counts as 0.
        // The cap of 50 ms bounds how long a stop request goes unseen.
        const int timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, 50));
        const int ready = ::poll(watched.data(), watched.size(), timeout);
        std::lock_guard lock(mutex_);
        if (ready > 0) {
            for (std::size_t w = 0; w < watched.size(); ++w) {
                if (!watched[w].revents) continue;
                Peer& peer = peers_[which[w]];
                char sink[256];
                const ssize_t got = ::recv(peer.socket, sink, sizeof sink, MSG_DONTWAIT);
                // Data from the daemon is thrown away and leaves the peer open. A result of 0 is
                // an orderly close, and other errors, such as a reset, count as closed too.
                if (got > 0 || (got < 0 && (errno == EAGAIN || errno == EINTR))) continue;
                peer.open = false;
                peer.closed = Clock::now();
            }
        }
        if (kind_ == Misbehaviour::Trickling && Clock::now() >= nextTrickle) {
            for (Peer& peer : peers_)
                if (peer.open) sendNext(peer);
            // The next time follows from the planned one and not from now, so delays do not add
            // up.
            nextTrickle += interval_;
        }
    }
}

int SlowPeers::stillOpen() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(peers_.begin(), peers_.end(), [](const Peer& p) { return p.open; }));
}

std::vector<SlowPeers::Times> SlowPeers::times() {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    std::lock_guard lock(mutex_);
    std::vector<Times> times;
    // One reading of the clock serves all peers that are still open, so their times share the same
    // end point.
    const auto now = Clock::now();
    for (const Peer& peer : peers_)
        times.push_back({duration_cast<milliseconds>(peer.firstByte - peer.opened),
                         duration_cast<milliseconds>((peer.open ? now : peer.closed) - peer.opened)});
    return times;
}
