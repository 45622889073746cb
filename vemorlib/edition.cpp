/*
 * Holds the texts a program shows as its vendor, title, product and notice, and decides which set
 * applies. One CEdition object, created on first use, keeps two records: its own choice and the
 * one in effect. Startup picks the own record from the program's name or from the controllers'
 * common branding. After that the effective record can switch to one controller's branding and
 * back, as long as switching is enabled; field lookups read the effective record.
 */
#include <vemorlib/edition.h>

#include <rqdx/le_bytes.h>
#include <vemorlib/vemor.h>

#include <cctype>
#include <cstring>
#include <memory>

using namespace EditionLayout;

namespace {
// Shared by the branded and the neutral record, so a change here shows in both.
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
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. The other two fixed records work the same way.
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

// ---- the edition in force ----------------------------------------------

namespace {

constexpr const char* kMakerProgram = "ZORCON";

std::unique_ptr<CEdition>& TheEdition() {
    static std::unique_ptr<CEdition> edition;
    return edition;
}

// Whether the name, upper-cased, contains what (upper case).
bool ContainsUpper(const char* name, const char* what) {
    // A null name matches nothing, and a name shorter than what never enters the loop. For "abXy"
    // and "XY" the match is found at i = 2. Only the name is upper-cased, so a lower-case letter
    // in what could never match.
    if (!name) return false;
    const std::size_t n = std::strlen(name);
    const std::size_t m = std::strlen(what);
    for (std::size_t i = 0; i + m <= n; ++i) {
        std::size_t k = 0;
        while (k < m && std::toupper(static_cast<unsigned char>(name[i + k])) == what[k]) ++k;
        if (k == m) return true;
    }
    return false;
}

}  // namespace

// Starts with the neutral texts, so lookups made before ChooseAtStartup have something to return.
CEdition::CEdition() : current_(EditionNeutralRecord()), effective_(EditionNeutralRecord()) {}

CEdition& CEdition::Instance() {
    auto& edition = TheEdition();
    if (!edition) edition.reset(new CEdition());
    return *edition;
}

// References obtained from Instance before this call dangle afterwards. The next Instance call
// builds a new object that starts from the neutral record again.
void CEdition::Destroy() { TheEdition().reset(); }

void CEdition::SetRecord(const EditionRecord& record) {
    // Both records are set, so the new choice shows at once and is also what UseOwnBranding later
    // returns to.
    current_ = record;
    effective_ = record;
}

void CEdition::SetFromControllers(const CMachine& machine) { SetRecord(machine.GetCommonBranding()); }

void CEdition::ChooseAtStartup(const char* programName, const CMachine& machine) {
    // A program whose name contains kMakerProgram gets the maker's texts whatever the controllers
    // report; the machine's branding is consulted in the other case only.
    if (ContainsUpper(programName, kMakerProgram)) {
        SetMakerEdition();
        Disable();
    } else {
        SetFromControllers(machine);
    }
}

void CEdition::UseControllerBranding(const CController& controller) {
    if (!enabled_) return;
    controllerBranding_ = 1;
    // Only the effective record is replaced. current_ keeps the own choice, without which
    // UseOwnBranding could not switch back.
    effective_ = controller.GetEdition();
}

void CEdition::UseOwnBranding() {
    if (!enabled_) return;
    controllerBranding_ = 0;
    effective_ = current_;
}

const char* CEdition::GetField(int n) const {
    switch (n) {
        case kFieldVendor: return effective_.GetVendor();
        case kFieldTitle: return effective_.GetTitle();
        case kFieldProduct: return effective_.GetProduct();
        case kFieldNotice: return effective_.GetNotice();
        // An unknown field number gives a null pointer, so a caller passing a computed number has
        // to test the result.
        default: return nullptr;
    }
}
