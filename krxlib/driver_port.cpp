// The driver seam. The real device node is used when it exists; otherwise
// the embedded emulated controller answers in its place.
#include <krxlib/krxdriverport.h>
#include <rqdx/rqdx_driver.h>
#include <rqdxemu/device.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Decides whether driver calls reach the real device node or the embedded emulator, each being a
// table of open, ioctl and close functions. An override from krxSetDriverPort wins; otherwise the
// choice is made once, on first need, and kept.
int realOpen(const char* path, int flags) { return ::open(path, flags | O_CLOEXEC); }
int realIoctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
int realClose(int fd) { return ::close(fd); }

std::string& emulatorStateFile() {
    static std::string file;
    return file;
}
int emulatorOpen(const char*, int flags) {
    return rqdxemu::deviceOpen(emulatorStateFile().c_str(), flags);
}

constexpr krxDriverPort kRealPort{realOpen, realIoctl, realClose};
constexpr krxDriverPort kEmulatorPort{emulatorOpen, rqdxemu::deviceIoctl, rqdxemu::deviceClose};

const krxDriverPort* chooseDefaultPort() {
    // The value "real" forces the device node even when it is absent; another non-empty value is
    // taken as the emulator's state file. Unset or empty leaves the decision to the node check
    // below.
    const char* setting = std::getenv("RQDX_DRIVER");
    if (setting && std::strcmp(setting, "real") == 0) return &kRealPort;
    if (setting && *setting) {
        emulatorStateFile() = setting;
        return &kEmulatorPort;
    }
    if (::access(rqdx::kDeviceNode, F_OK) == 0) return &kRealPort;
    emulatorStateFile() = rqdxemu::defaultStateFile();
    return &kEmulatorPort;
}

const krxDriverPort* g_override = nullptr;

}  // namespace

const krxDriverPort& krxDriverPortCurrent() {
    if (g_override) return *g_override;
    static const krxDriverPort* chosen = chooseDefaultPort();
    return *chosen;
}

const char* krxDriverLocation() {
    if (&krxDriverPortCurrent() == &kEmulatorPort) return emulatorStateFile().c_str();
    return rqdx::kDeviceNode;
}

// Null brings back the default choice. The port is held by pointer, so it must outlive its use as
// override.
const krxDriverPort* krxSetDriverPort(const krxDriverPort* port) {
    const krxDriverPort* previous = g_override;
    g_override = port;
    return previous;
}
