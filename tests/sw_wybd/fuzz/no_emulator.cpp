// The fuzz target answers the driver calls itself, through the driver
// seam, so the emulated controller behind the default seam is left out:
// these stand in for its door and are never called.
#include <rqdxemu/device.h>

#include <cerrno>

namespace rqdxemu {

int deviceOpen(const char*, int) {
    errno = ENODEV;
    return -1;
}

int deviceIoctl(int, unsigned long, void*) {
    errno = ENODEV;
    return -1;
}

int deviceClose(int) { return 0; }

const char* defaultStateFile() { return ""; }

}  // namespace rqdxemu
