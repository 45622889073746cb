// A management client for tests: speaks the request protocol to the
// daemon over loopback TCP.
#pragma once

#include "wire_messages.h"

#include <cstdint>
#include <string>

class WireClient {
public:
    WireClient() = default;
    explicit WireClient(int socket) : socket_(socket) {}
    ~WireClient();
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    bool connect(std::uint16_t port) { return open() && connectTo(port); }
    // The two steps of connect: a new socket, then the connection on it.
    bool open();
    bool connectTo(std::uint16_t port);
    void close();
    // Closes with a reset instead of an orderly end.
    void reset();
    int socket() const { return socket_; }

    bool sendBytes(const void* bytes, std::size_t n);
    bool send(const wire::Message& message) { return sendBytes(message.bytes.data(), message.bytes.size()); }
    // Exactly n bytes, or false on a close, an error or the time limit.
    bool receiveBytes(std::size_t n, std::vector<std::uint8_t>& bytes, int millis = 5000);
    // One reply, as long as its length field says.
    bool receive(wire::Message& reply, int millis = 5000);
    // Sends and receives; the reply, or an empty message on failure.
    wire::Message exchange(const wire::Message& message);
    // Waits for the daemon to close the connection.
    bool closedByPeer(int millis = 5000);

    // Logs in and keeps the session id; the reply's status.
    std::uint16_t login(const std::string& name, const std::string& password);
    std::uint16_t session() const { return session_; }

private:
    bool wait(int millis);
    int socket_ = -1;
    std::uint16_t session_ = 0;
};
