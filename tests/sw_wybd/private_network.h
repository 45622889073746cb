// Private namespaces for this process while an object lives, and the
// host's back afterwards. Processes started meanwhile stay in them.
#pragma once

#include <cstdint>
#include <string>

class PrivateNamespace {
public:
    // type is a CLONE_NEW* flag, name its entry in /proc/self/ns.
    PrivateNamespace(int type, const char* name);
    ~PrivateNamespace();
    PrivateNamespace(const PrivateNamespace&) = delete;
    PrivateNamespace& operator=(const PrivateNamespace&) = delete;

    // Empty when the namespace is in place, else why not.
    const std::string& failure() const { return failure_; }

protected:
    std::string failure_;

private:
    int type_;
    int original_ = -1;
    bool entered_ = false;
};

// A network namespace with its own loopback (brought up), so that a test may
// take UDP port 162.
class PrivateNetwork : public PrivateNamespace {
public:
    PrivateNetwork();
};

// A UDP socket bound to the port on every address; receives datagrams.
class DatagramCatcher {
public:
    explicit DatagramCatcher(std::uint16_t port);
    ~DatagramCatcher();
    DatagramCatcher(const DatagramCatcher&) = delete;
    DatagramCatcher& operator=(const DatagramCatcher&) = delete;

    bool ok() const { return socket_ >= 0; }
    // The next datagram, or an empty text after the time is up.
    std::string receive(int milliseconds);

private:
    int socket_ = -1;
};
