/*
 * Fails every device call, open and ioctl with ENODEV and close with EBADF, so no descriptor is
 * ever handed out.
 */
#include <rqdxemu/device.h>
#include <cerrno>
namespace rqdxemu {
int deviceOpen(const char*, int) { errno = ENODEV; return -1; }
int deviceIoctl(int, unsigned long, void*) { errno = ENODEV; return -1; }
int deviceClose(int) { errno = EBADF; return -1; }
const char* defaultStateFile() { return "/var/tmp/rqdx-emulator/state.json"; }
}
