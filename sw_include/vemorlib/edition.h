// The edition record: the vendor word, console title, product name and
// notice line the console shows, 187 bytes of zero-padded texts. Three are
// built in; every controller reports one of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace EditionLayout {
inline constexpr std::size_t kVendor = 0;
inline constexpr std::size_t kVendorSize = 16;
inline constexpr std::size_t kTitle = 16;
inline constexpr std::size_t kTitleSize = 48;
inline constexpr std::size_t kProduct = 64;
inline constexpr std::size_t kProductSize = 48;
inline constexpr std::size_t kNotice = 112;
inline constexpr std::size_t kNoticeSize = 75;
inline constexpr std::size_t kSize = 187;
static_assert(kNotice + kNoticeSize == kSize);
}  // namespace EditionLayout

class EditionRecord {
public:
    // An empty record: every field empty.
    EditionRecord() = default;
    // Texts are cut to their fields, leaving room for the terminator.
    EditionRecord(const char* vendor, const char* title, const char* product, const char* notice);

    // Each field is terminated within its width.
    const char* GetVendor() const { return Field(EditionLayout::kVendor); }
    const char* GetTitle() const { return Field(EditionLayout::kTitle); }
    const char* GetProduct() const { return Field(EditionLayout::kProduct); }
    const char* GetNotice() const { return Field(EditionLayout::kNotice); }

    void SetVendor(const char* vendor);
    void SetTitle(const char* title);
    void SetProduct(const char* product);
    void SetNotice(const char* notice);

    const std::uint8_t* Bytes() const { return bytes_.data(); }
    bool operator==(const EditionRecord&) const = default;

private:
    const char* Field(std::size_t offset) const;
    std::array<std::uint8_t, EditionLayout::kSize> bytes_{};
};

// The built-in records: the maker's own edition, the edition branded for
// Kelda, and the neutral one without a vendor word.
const EditionRecord& EditionMakerRecord();
const EditionRecord& EditionBrandedRecord();
const EditionRecord& EditionNeutralRecord();
