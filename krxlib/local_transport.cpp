// The local transport: the host's own controllers through the driver's
// device node.
#include <krxlib/krxdriverport.h>
#include <krxlib/krxtransport.h>
#include <rqdx/le_bytes.h>
#include <rqdx/rqdx_driver.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace {
int g_descriptor = -1;
constexpr const char kLocalSystem[] = "Local_Sys";
}  // namespace

int krxLocalDescriptor() { return g_descriptor; }

krxStatus krxLocalEnumSystems(std::uint8_t* records, int* count) {
    namespace rec = krxSystemRecordLayout;
    if (*count >= 1) {
        std::memset(records, 0, rec::kSize);
        le::put8(records, rec::kFlags, 1);
        le::putText(records, rec::kName, rec::kNameSize, kLocalSystem);
    }
    *count = 1;
    return krxSuccess;
}

krxStatus krxLocalConnect(const char* system, std::uint8_t* flag, int* handle, const char*, const char*) {
    // The terminating NUL takes part, so "Local_Sys" followed by more is another name.
    if (!system || std::strncmp(system, kLocalSystem, sizeof kLocalSystem) != 0) return krxErrBadHandle;
    g_descriptor = krxDriverPortCurrent().open(rqdx::kDeviceNode, O_RDONLY);
    if (g_descriptor < 0) {
        g_descriptor = -1;
        return krxSystemStatus(errno);
    }
    *flag = 0;
    *handle = 0;
    return krxSuccess;
}

krxStatus krxLocalDisconnect(int handle) {
    if (handle != 0) return krxErrBadHandle;
    if (g_descriptor != -1) krxDriverPortCurrent().close(g_descriptor);
    // Forget the closed descriptor: later requests then fail with a system
    // status instead of reaching whatever reuses the number.
    g_descriptor = -1;
    return krxSuccess;
}

krxStatus krxLocalGetControllerCount(int handle, std::uint32_t* count) {
    if (handle != 0) return krxErrBadHandle;
    *count = 0;
    std::uint8_t answer[4] = {};
    if (krxDriverPortCurrent().ioctl(g_descriptor, rqdx::kIoctlControllerCount, answer) == -1)
        return krxSystemStatus(errno);
    *count = le::get32(answer, 0);
    return krxSuccess;
}
