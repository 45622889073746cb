// A physical device's information pages: the item table the controller
// keeps about the device, read once and kept until it is freed.
#include <vemorlib/phys_drive.h>

#include <krxlib/krxitems.h>
#include <rqdx/le_bytes.h>

#include <cstring>
#include <new>

// The item table sits in one buffer that is allocated on first use, owned by the object and
// searched by GetInfoItem(). krxlib is given kInfoPagesSize as its length, so the build stops if
// the two sizes differ.
static_assert(CPhysDrive::kInfoPagesSize == krxInfoPagesBufferSize);

bool CPhysDrive::ReadInfoPages() {
    if (!infoPages_) {
        infoPages_ = new (std::nothrow) std::uint8_t[kInfoPagesSize];
        if (!infoPages_) return Fail(vemorErrNoMemory);
    }
    // Clears an earlier table, as the buffer is reused between reads.
    std::memset(infoPages_, 0, kInfoPagesSize);
    // The length word leaves out the head in front of the items.
    le::put32(infoPages_, krxItemTableLayout::kLength, kInfoPagesSize - krxItemTableLayout::kHead);
    return Keep(krxReadInfoPages(static_cast<std::uint16_t>(handle_), static_cast<std::uint16_t>(channel_),
                                 static_cast<std::uint16_t>(target_), infoPages_, kInfoPagesSize));
}

bool CPhysDrive::FreeInfoPages() {
    if (!infoPages_) return false;
    delete[] infoPages_;
    infoPages_ = nullptr;
    return true;
}

const std::uint8_t* CPhysDrive::GetInfoItem(std::uint32_t n, std::uint32_t* size) {
    // Set first, so a failed read of the pages leaves a size of 0.
    if (size) *size = 0;
    if (!infoPages_ && !ReadInfoPages()) return nullptr;
    const std::uint8_t* value = nullptr;
    if (!Keep(krxGetItemBlob(infoPages_, kInfoPagesSize, n, &value, size))) return nullptr;
    return value;
}
