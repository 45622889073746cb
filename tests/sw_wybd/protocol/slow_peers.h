// Connections that misbehave the way slow or hostile clients do: they
// connect and then say nothing, stop halfway through their first message,
// or send it a byte at a time. A thread of their own sends the trickle and
// notes when the daemon closes each one.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum class Misbehaviour {
    Idle,        // connects and sends nothing
    HalfSent,    // half of the header, then nothing
    HeaderOnly,  // the whole header, then less of the payload than it promises
    Trickling,   // the message a byte at a time
};

const char* misbehaviourName(Misbehaviour kind);

class SlowPeers {
public:
    using Clock = std::chrono::steady_clock;

    // Opens count connections to the port; trickling ones send a byte every interval.
    SlowPeers(std::uint16_t port, Misbehaviour kind, int count,
              std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    ~SlowPeers();
    SlowPeers(const SlowPeers&) = delete;
    SlowPeers& operator=(const SlowPeers&) = delete;

    // Whether every connection was made.
    bool connected() const { return connected_; }
    int stillOpen();
    // For each connection, from its connect: when it sent its first byte
    // (0 when it sent none) and when the daemon closed it (for those still
    // open: until now).
    struct Times {
        std::chrono::milliseconds firstByte;
        std::chrono::milliseconds closed;
    };
    std::vector<Times> times();

private:
    struct Peer {
        int socket = -1;
        std::size_t sent = 0;
        Clock::time_point opened;
        Clock::time_point firstByte;  // the connect, until a byte is sent
        Clock::time_point closed;
        bool open = false;
    };
    void run();
    void sendNext(Peer& peer);

    Misbehaviour kind_;
    std::chrono::milliseconds interval_;
    std::vector<std::uint8_t> message_;  // a whole, correct login
    std::vector<Peer> peers_;
    bool connected_ = true;
    bool stop_ = false;
    std::mutex mutex_;
    std::thread thread_;
};
