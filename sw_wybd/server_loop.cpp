// The main loop: the listener, the connections that wait for their turn,
// the one session, and the one-second tick. Nothing in it waits for one
// client: every connection is watched in the same poll, each on limits of
// its own, and a connection is served only once a whole message of it is
// there.
#include "server.h"

#include "event_poll.h"
#include "log_linux.h"
#include "server_protocol.h"
#include "zordconf.h"

#include <rqdx/le_bytes.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <vector>

int iIntervalCnt = 0;
volatile std::sig_atomic_t bFinishRequest = 0;
tcpip_connection connServer;
std::atomic<server_connection*> pConnections{nullptr};

namespace {

constexpr std::size_t kReceiveBufferSize = 16384;
constexpr long long kTickMillis = 1000;
constexpr long long kNoDeadline = -1;
// A peer that vanished without a word is probed after a minute of silence
// and given up after three unanswered probes ten seconds apart.
constexpr int kKeepaliveIdleSeconds = 60;
constexpr int kKeepaliveIntervalSeconds = 10;
constexpr int kKeepaliveProbes = 3;
// While there is a session, the waiting connections are looked at this
// often instead of with every message of the session: none of them can be
// served before the session ends, and watching all of them in every wait
// would cost each request of the session more than they need.
constexpr long long kWaitingLookMillis = 50;
// Connections taken from the listener's queue in one go; the queue holds
// no more than its backlog anyway.
constexpr int kAcceptsAtOnce = 2 * kListenBacklog;

// The record of waits that watch no descriptor (the sleep without a
// listener); shutdown cancels it like the listener.
tcpip_connection g_timer;
long long g_nextTick = 0;  // monotonic milliseconds

std::uint16_t g_listenPort = kServerPort;
std::atomic<std::uint16_t> g_boundPort{0};
server_limits g_limits = kServerLimits;
int (*g_eventPoll)() = nullptr;

long long monotonicMillis() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

long long earliest(long long a, long long b) {
    if (a == kNoDeadline) return b;
    if (b == kNoDeadline) return a;
    return std::min(a, b);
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

// ---- listener and connection records ---------------------------------------

int openListener() {
    tcpip_clear_connection(&connServer);
    tcpip_make_sockaddr(&connServer.address, nullptr, g_listenPort);
    if (tcpip_open_server(&connServer) != 0) return -1;
    // The loop takes every queued connection until the queue is empty; a
    // client that gives up in between must not block it either.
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

void logTimeout(const server_connection* connection) {
    char peer[kPeerTextSize];
    server_peer_text(connection, peer);
    loginfo(2, "Client %s timed out.", peer);
}

// ---- messages in a receive buffer ------------------------------------------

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

// The bytes that the message at the start of the buffer still lacks.
std::size_t missingBytes(const taskel_buffer& buffer) {
    if (buffer.used < message::kMinSize) return message::kMinSize - buffer.used;
    const std::size_t total = messageLength(buffer);
    return total > buffer.used ? total - buffer.used : 0;
}

// ---- one client, from the accept to the close ------------------------------

class Client {
public:
    Client(server_connection* connection, unsigned long long arrival, long long now)
        : connection_(connection), arrival_(arrival), loginDeadline_(now + g_limits.loginMillis), lastHeard_(now) {}
    ~Client() {
        buffer_free(&buffer_);
        if (tcpip_is_open(&connection_->link)) tcpip_close(&connection_->link);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    int init() { return buffer_init(&buffer_, kReceiveBufferSize); }
    server_connection* connection() const { return connection_; }
    tcpip_connection* link() const { return &connection_->link; }
    bool open() const { return tcpip_is_open(&connection_->link); }
    bool loggedIn() const { return connection_->loggedIn != 0; }
    unsigned long long arrival() const { return arrival_; }

    // Whole messages: the order in which they became whole, 0 while none is.
    unsigned long long whole() const { return whole_; }
    bool closing() const { return closeAt_ != kNoDeadline; }
    // Waiting connections are read until a message is whole; the session always.
    bool wantsInput(bool session) const { return open() && !closing() && (session || whole_ == 0); }

    // When this client's turn ends unless it does something: the end of the
    // pause after a failed login, the message or login limit, the idle
    // limit of a logged-in session. None while it waits with a whole message.
    long long deadline(bool session) const {
        if (closing()) return closeAt_;
        if (!session && whole_ != 0) return kNoDeadline;
        const long long quiet = loggedIn() ? lastHeard_ + g_limits.idleMillis : loginDeadline_;
        return earliest(messageDeadline_, quiet);
    }

    // One receive; a waiting client counts when its message became whole.
    // 0, or 1/-1 when the connection is gone.
    int receive(bool session, unsigned long long* wholeCount) {
        const int result = server_receive_data(connection_, &buffer_);
        if (result != 0) return result;
        lastHeard_ = monotonicMillis();
        noteMessageBegun(lastHeard_);
        if (!session && whole_ == 0 && bufferedMessage(buffer_) != 0) becomeWhole(wholeCount);
        return 0;
    }

    // Its turn has come: the time it waited for it does not count against its login limit.
    void takeTurn() {
        if (whole_ != 0) loginDeadline_ += monotonicMillis() - wholeSince_;
        whole_ = 0;
    }

    // Answers the whole message at the start of the buffer; the handler's result.
    int answer() {
        const std::size_t length = bufferedMessage(buffer_);
        taskel_buffer request = buffer_;
        request.used = length;
        const int result = server_handle_request(connection_, &request);
        std::size_t sent = 0;
        if (tcpip_send(&connection_->link, buffer_.data, length, &sent) != 0) logerror(1, "%s", tcpip_get_error());
        buffer_remove(&buffer_, 0, length);
        messageDeadline_ = kNoDeadline;
        lastHeard_ = monotonicMillis();  // an answer counts as the last word
        noteMessageBegun(lastHeard_);
        return result;
    }
    bool hasWholeMessage() const { return bufferedMessage(buffer_) != 0; }

    // Back among the waiting: whole again when the next message already is.
    void requeue(unsigned long long* wholeCount) {
        whole_ = 0;
        if (hasWholeMessage()) becomeWhole(wholeCount);
    }
    void closeAfter(int millis) { closeAt_ = monotonicMillis() + millis; }

private:
    void becomeWhole(unsigned long long* wholeCount) {
        whole_ = ++*wholeCount;
        wholeSince_ = monotonicMillis();
    }

    // A message that has begun is on its limit from its first byte on.
    void noteMessageBegun(long long now) {
        if (buffer_.used == 0)
            messageDeadline_ = kNoDeadline;
        else if (messageDeadline_ == kNoDeadline)
            messageDeadline_ = now + g_limits.messageMillis;
    }

    server_connection* connection_;
    taskel_buffer buffer_;
    unsigned long long arrival_;
    unsigned long long whole_ = 0;
    long long loginDeadline_;
    long long messageDeadline_ = kNoDeadline;
    long long lastHeard_;
    long long closeAt_ = kNoDeadline;
    long long wholeSince_ = 0;
};

using ClientPtr = std::unique_ptr<Client>;

// Logs the end of a session that had logged in; the client closes as it goes.
void endSession(ClientPtr client) {
    const server_connection* connection = client->connection();
    if (!connection->loggedIn) return;
    char user[kNameSize];
    server_printable(connection->user, le::textLength(connection->user, 0, sizeof connection->user), user, sizeof user);
    if (connection->loggedOut)
        loginfo(1, "User %s logged out.", user);
    else
        loginfo(1, "Session of user %s terminated.", user);
}

// ---- the loop -----------------------------------------------------------------

class MainLoop {
public:
    explicit MainLoop(bool listening) : listening_(listening) {
        waiting_.reserve(static_cast<std::size_t>(std::max(g_limits.waitingConnections, 1)) + 1);
    }
    ~MainLoop() {
        if (session_) endSession(std::move(session_));
        waiting_.clear();
    }

    void run() {
        while (!shutdownRequested()) {
            serve();
            if (shutdownRequested()) break;
            const int waited = wait();
            if (waited == kListenCancelled) break;
            if (waited != 0 && waited != kListenTimeout) {
                logerror(1, "Error: %s", tcpip_get_error());
                break;
            }
            serviceTicks();
            if (waited == 0 && takeInput() != 0) break;
            expire(monotonicMillis());
        }
    }

private:
    // Waits for input or for the next tick or limit, whichever comes first.
    int wait() {
        const long long now = monotonicMillis();
        const bool lookAtWaiting = !session_ || now >= nextLook_;
        if (lookAtWaiting) nextLook_ = now + kWaitingLookMillis;
        records_.clear();
        records_.push_back(listening_ ? &connServer : &g_timer);
        if (session_ && session_->wantsInput(true)) records_.push_back(session_->link());
        for (const ClientPtr& c : waiting_) {
            c->link()->ready = 0;
            if (lookAtWaiting && c->wantsInput(false)) records_.push_back(c->link());
        }
        long long until = session_ ? earliest(g_nextTick, nextLook_) : g_nextTick;
        for (const ClientPtr& c : waiting_) until = earliest(until, c->deadline(false));
        if (session_) until = earliest(until, session_->deadline(true));
        int count = static_cast<int>(records_.size());
        const long long left = std::max(0LL, until - monotonicMillis());
        return tcpip_listen_records(records_.data(), &count, static_cast<int>(left));
    }

    // -1 ends the loop: the listener failed, or there was no memory.
    int takeInput() {
        if (session_ && session_->wantsInput(true) && session_->link()->ready) {
            session_->link()->ready = 0;
            if (session_->receive(true, &wholeCount_) != 0) endSession(std::move(session_));
        }
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            Client& c = **it;
            if (c.wantsInput(false) && c.link()->ready) {
                c.link()->ready = 0;
                if (c.receive(false, &wholeCount_) != 0) {
                    it = waiting_.erase(it);
                    continue;
                }
            }
            ++it;
        }
        if (listening_ && connServer.ready) {
            connServer.ready = 0;
            return acceptClients();
        }
        return 0;
    }

    int acceptClients() {
        for (int i = 0; i < kAcceptsAtOnce; ++i) {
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
                continue;
            }
            tcpip_set_keepalive(&fresh->link, kKeepaliveIdleSeconds, kKeepaliveIntervalSeconds, kKeepaliveProbes);
            tcpip_set_send_timeout(&fresh->link, g_limits.messageMillis);
            admit(keepRecord(fresh));
        }
        return 0;
    }

    void admit(server_connection* connection) {
        auto client = ClientPtr(new (std::nothrow) Client(connection, ++arrivals_, monotonicMillis()));
        if (!client || client->init() != 0) {
            logerror(0, "Internal error: Memory allocation failed.");
            if (!client) tcpip_close(&connection->link);
            return;
        }
        const std::size_t bound = static_cast<std::size_t>(std::max(g_limits.waitingConnections, 1));
        if (waiting_.size() >= bound) refuseOldest();
        waiting_.push_back(std::move(client));
    }

    void refuseOldest() {
        const auto oldest = std::min_element(waiting_.begin(), waiting_.end(),
                                             [](const ClientPtr& a, const ClientPtr& b) { return a->arrival() < b->arrival(); });
        char peer[kPeerTextSize];
        server_peer_text((*oldest)->connection(), peer);
        logwarn(2, "Client %s refused: too many connections are waiting.", peer);
        waiting_.erase(oldest);
    }

    // Ends every turn whose limit has passed.
    void expire(long long now) {
        if (session_) {
            const long long due = session_->deadline(true);
            if (due != kNoDeadline && now >= due) {
                logTimeout(session_->connection());
                endSession(std::move(session_));
            }
        }
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            const long long due = (*it)->deadline(false);
            if (due != kNoDeadline && now >= due) {
                if (!(*it)->closing()) logTimeout((*it)->connection());
                it = waiting_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // The session answers what it has; without one, the waiting connection
    // whose message became whole first is next.
    void serve() {
        for (;;) {
            if (!session_ && !promote()) return;
            if (!session_->hasWholeMessage()) return;
            const int result = session_->answer();
            serviceTicks();
            // A closed socket ends the client at once: its record may be reused.
            if (!session_->open() || (result != kRequestGoOn && result != kRequestLoginFailed)) {
                endSession(std::move(session_));
            } else if (result == kRequestLoginFailed) {
                // The pause costs only this client: it waits among the others, then closes.
                session_->closeAfter(g_limits.pauseMillis);
                waiting_.push_back(std::move(session_));
            } else if (!session_->loggedIn()) {
                // Without a login a client holds nothing between its messages.
                session_->requeue(&wholeCount_);
                waiting_.push_back(std::move(session_));
            }
            if (shutdownRequested()) return;
        }
    }

    bool promote() {
        auto next = waiting_.end();
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
            if (!(*it)->closing() && (*it)->whole() != 0 && (next == waiting_.end() || (*it)->whole() < (*next)->whole()))
                next = it;
        if (next == waiting_.end()) return false;
        session_ = std::move(*next);
        waiting_.erase(next);
        session_->takeTurn();
        return true;
    }

    bool listening_;
    std::vector<ClientPtr> waiting_;  // in the order they arrived or came back
    ClientPtr session_;
    std::vector<tcpip_connection*> records_;
    unsigned long long arrivals_ = 0;
    unsigned long long wholeCount_ = 0;
    long long nextLook_ = 0;  // when the waiting connections are watched again
};

}  // namespace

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
    {
        MainLoop loop(listening);
        loop.run();
    }
    freeConnections();
    closeListener();
    return 0;
}

int server_receive_data(server_connection* connection, taskel_buffer* buffer) {
    const std::size_t missing = std::max<std::size_t>(missingBytes(*buffer), 1);
    const std::size_t free = buffer->capacity - buffer->used;
    if (free < missing && buffer_grow(buffer, missing - free) != 0) {
        logerror(0, "Internal error: Memory allocation failed.");
        tcpip_close(&connection->link);
        return -1;
    }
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
    return 0;
}

void sigterm_handler(int) {
    const int saved = errno;
    // The connections first: the flags below end the loop, and a loop that
    // has ended frees the records.
    for (server_connection* c = pConnections.load(); c; c = c->next.load()) tcpip_cancel(&c->link);
    tcpip_cancel(&g_timer);
    tcpip_cancel_listen(&connServer);
    bFinishRequest = 1;
    tcpip_wake();
    errno = saved;
}

void server_set_listen_port(std::uint16_t port) { g_listenPort = port; }

std::uint16_t server_listen_port() { return g_boundPort; }

void server_set_limits(const server_limits& limits) { g_limits = limits; }

void server_set_event_poll(int (*poll)()) { g_eventPoll = poll; }
