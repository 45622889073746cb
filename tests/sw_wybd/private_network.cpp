/*
 * Moves the process into a private namespace and back, and receives UDP datagrams on a chosen
 * port. PrivateNamespace opens the current namespace first, then unshares, and returns through the
 * kept descriptor when destroyed. Failures are recorded as text instead of thrown, so a caller
 * checks failure() or ok() before going on. A DatagramCatcher sees the private network only if it
 * is created after the PrivateNetwork, since a socket belongs to the namespace it was made in.
 */
#include "private_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string describe(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool loopbackUp() {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The present flags are read first so that IFF_UP is added to them and the others are kept.
    bool up = ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
    ::close(s);
    return up;
}

}  // namespace

PrivateNamespace::PrivateNamespace(int type, const char* name) : type_(type) {
    if (::geteuid() != 0) {
        failure_ = std::string("needs root for a private ") + name + " namespace";
        return;
    }
    const std::string path = std::string("/proc/self/ns/") + name;
    // This descriptor keeps the original namespace reachable after unshare; without it there would
    // be no way back.
    original_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (original_ < 0) {
        failure_ = describe(("open " + path).c_str());
        return;
    }
    if (::unshare(type) != 0) {
        failure_ = describe((std::string("unshare for a ") + name + " namespace").c_str());
        return;
    }
    entered_ = true;
}

PrivateNamespace::~PrivateNamespace() {
    // Only a completed unshare is undone, while the descriptor is closed even if unshare failed.
    if (entered_) ::setns(original_, type_);
    if (original_ >= 0) ::close(original_);
}

PrivateNetwork::PrivateNetwork() : PrivateNamespace(CLONE_NEWNET, "net") {
    // Loopback is touched only when the base class succeeded, otherwise the host's own interface
    // would be changed.
    if (failure_.empty() && !loopbackUp()) failure_ = describe("bringing up lo");
}

DatagramCatcher::DatagramCatcher(std::uint16_t port) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket_);
        socket_ = -1;
    }
}

DatagramCatcher::~DatagramCatcher() {
    if (socket_ >= 0) ::close(socket_);
}

std::string DatagramCatcher::receive(int milliseconds) {
    pollfd entry{socket_, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, milliseconds);
    } while (ready == -1 && errno == EINTR);
    // A timeout, an error and a datagram of no bytes all give an empty text.
    if (ready <= 0) return {};
    char datagram[65536];
    const ssize_t got = ::recv(socket_, datagram, sizeof datagram, 0);
    return got > 0 ? std::string(datagram, static_cast<std::size_t>(got)) : std::string();
}
