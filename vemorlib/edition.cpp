#include <vemorlib/edition.h>

#include <rqdx/le_bytes.h>

using namespace EditionLayout;

namespace {
constexpr const char* kBrandedNotice = "Kelda Storage Solutions - RAID configuration utility";
}

EditionRecord::EditionRecord(const char* vendor, const char* title, const char* product, const char* notice) {
    SetVendor(vendor);
    SetTitle(title);
    SetProduct(product);
    SetNotice(notice);
}

const char* EditionRecord::Field(std::size_t offset) const {
    return reinterpret_cast<const char*>(bytes_.data() + offset);
}

void EditionRecord::SetVendor(const char* vendor) { le::putText(bytes_.data(), kVendor, kVendorSize, vendor); }
void EditionRecord::SetTitle(const char* title) { le::putText(bytes_.data(), kTitle, kTitleSize, title); }
void EditionRecord::SetProduct(const char* product) {
    le::putText(bytes_.data(), kProduct, kProductSize, product);
}
void EditionRecord::SetNotice(const char* notice) { le::putText(bytes_.data(), kNotice, kNoticeSize, notice); }

const EditionRecord& EditionMakerRecord() {
    static const EditionRecord record("Zor", "Zor RAID Console", "Zor RAID Storage Manager",
                                      "Zor Storage Systems - RAID configuration utility");
    return record;
}

const EditionRecord& EditionBrandedRecord() {
    static const EditionRecord record("Kelda", "Kelda RAID Console", "Kelda RAID Console Plus", kBrandedNotice);
    return record;
}

const EditionRecord& EditionNeutralRecord() {
    static const EditionRecord record("", "RAID Console", "RAID Console Plus", kBrandedNotice);
    return record;
}
