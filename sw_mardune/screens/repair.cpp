#include "repair.h"

#include <cstring>

#include <rqdx/records/device_info.h>
#include <vemorlib/phys_drive.h>

namespace {

// Vendor and product stand side by side at the start of the device information.
constexpr std::size_t kDiskNameLength = rqdx::deviceinfo::kVendorSize + rqdx::deviceinfo::kProductSize;
static_assert(rqdx::deviceinfo::kProduct == rqdx::deviceinfo::kVendor + rqdx::deviceinfo::kVendorSize);

char diskName[kDiskNameLength + 1];

}  // namespace

const char* GetPhysDiskName(const CPhysDrive* disk) {
    diskName[0] = '\0';
    if (disk == nullptr) return diskName;
    std::memcpy(diskName, disk->GetInfo() + rqdx::deviceinfo::kVendor, kDiskNameLength);
    diskName[kDiskNameLength] = '\0';
    std::size_t n = std::strlen(diskName);
    while (n > 0 && diskName[n - 1] == ' ') diskName[--n] = '\0';
    return diskName;
}
