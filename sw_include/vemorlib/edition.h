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

class CController;
class CMachine;

// The edition in force for the whole console: the record chosen at start-up
// (current) and the record texts are taken from (effective), which is a
// controller's own record while that controller's menus are open.
class CEdition {
public:
    // Field numbers of GetField.
    static constexpr int kFieldVendor = 0;
    static constexpr int kFieldTitle = 1;
    static constexpr int kFieldProduct = 2;
    static constexpr int kFieldNotice = 3;

    // The single object, created on first use with the neutral record,
    // enabled and without controller branding.
    static CEdition& Instance();
    // Deletes the single object; the next Instance creates a new one.
    static void Destroy();

    void SetRecord(const EditionRecord& record);
    void SetMakerEdition() { SetRecord(EditionMakerRecord()); }
    void SetNeutralEdition() { SetRecord(EditionNeutralRecord()); }
    // The record common to the machine's controllers.
    void SetFromControllers(const CMachine& machine);
    // The start-up choice: a program name that, upper-cased, contains
    // "ZORCON" sets the maker's edition and disables controller branding;
    // any other sets the machine's common record.
    void ChooseAtStartup(const char* programName, const CMachine& machine);

    void Disable() { enabled_ = 0; }
    void Enable() { enabled_ = 1; }
    bool IsEnabled() const { return enabled_ != 0; }
    // While enabled: the controller's own record comes into force, or the current one again.
    void UseControllerBranding(const CController& controller);
    void UseOwnBranding();
    bool IsControllerBranding() const { return controllerBranding_ != 0; }

    // 0 vendor, 1 title, 2 product, 3 notice line of the effective record; null for others.
    const char* GetField(int n) const;
    const EditionRecord& GetCurrent() const { return current_; }
    const EditionRecord& GetEffective() const { return effective_; }

private:
    CEdition();

    std::uint32_t enabled_ = 1;
    std::uint32_t controllerBranding_ = 0;
    EditionRecord current_;
    EditionRecord effective_;
};
