// The image format: both checksum forms and the one validation walk of the
// component chain, through files the image builder writes and then breaks.
#include "tool/firmware_image_builder.h"

#include <rqdx/le_bytes.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace fh = FirmwareFileHeader;
namespace ch = FirmwareComponentHeader;
namespace ve = FirmwareVariantEntry;

// The sum runs over the bytes after the header, and the header goes in separately by pointer. The
// image must hold at least fh::kSize bytes, or the unsigned subtraction wraps.
bool ChecksumHolds(const std::vector<std::uint8_t>& bytes) {
    return FirmwareChecksumHolds(bytes.data(), FirmwareWordSum(bytes.data() + fh::kSize, bytes.size() - fh::kSize));
}

// Returns the builder rather than bytes, so a test can still set the revision, pick a checksum
// form or append components before Bytes(). The 37 bytes of the last component are not a multiple
// of four, which brings padding into play.
FirmwareImageBuilder ThreeComponents() {
    FirmwareImageBuilder b;
    b.Component(1, 100).Component(9, 64).Component(17, 37);
    return b;
}

TEST(FirmwareChecksum, EachFormHoldsOnlyWhereItMay) {
    struct Case {
        ImageChecksum form;
        std::uint32_t revision;
        bool holds;
    } cases[] = {
        {ImageChecksum::Plain, 3, true},      {ImageChecksum::Plain, 1, true},
        {ImageChecksum::Corrected, 2, true},  {ImageChecksum::Corrected, 0, true},
        {ImageChecksum::Corrected, 3, false}, {ImageChecksum::Wrong, 2, false},
        {ImageChecksum::Wrong, 3, false},
    };
    // The plain form passes at revisions 3 and 1. The corrected form passes at 2 and 0 but fails
    // at 3, so the revision decides whether it is accepted.
    for (const Case& c : cases) {
        auto bytes = ThreeComponents().Revision(c.revision).Checksum(c.form).Bytes();
        EXPECT_EQ(ChecksumHolds(bytes), c.holds) << "form " << static_cast<int>(c.form) << " rev " << c.revision;
    }
}

TEST(FirmwareChecksum, CoversTheBodyAndTheLaterHeaderWords) {
    auto bytes = ThreeComponents().Bytes();
    ASSERT_TRUE(ChecksumHolds(bytes));
    // Bytes 28 and 51 lie in header words 7 and 12, the other two in the body, the last one at its
    // very end. Each flip changes a single bit in one word, so no second change can cancel it in
    // the sum.
    for (std::size_t at : {std::size_t{28}, std::size_t{51}, fh::kSize + 40, bytes.size() - 1}) {
        // A fresh copy for each position keeps the flips from adding up.
        auto changed = bytes;
        changed[at] ^= 0x10;
        EXPECT_FALSE(ChecksumHolds(changed)) << "byte " << at;
    }
    // Words 0..5 are outside the sum.
    auto identity = bytes;
    identity[fh::kIdentityA] ^= 0x10;
    EXPECT_TRUE(ChecksumHolds(identity));
}

TEST(FirmwareImage, ValidChainIsListedInFileOrder) {
    FirmwareImageBuilder b = ThreeComponents();
    // The fourth component has a 40-byte header and 10 data bytes. Appending it also means type 17
    // is no longer last, so its length now comes from a next distance.
    b.Component(21, 10, 40);
    auto bytes = b.Bytes();
    std::vector<FirmwareComponent> chain;
    ASSERT_EQ(ValidateFirmwareImage(bytes.data(), bytes.size(), &chain), krxSuccess);
    ASSERT_EQ(chain.size(), 4u);
    const std::uint8_t types[] = {1, 9, 17, 21};
    const std::uint32_t sizes[] = {100, 64, 37, 10};
    for (std::size_t i = 0; i < chain.size(); ++i) {
        EXPECT_EQ(chain[i].type, types[i]);
        // Offsets count from the start of the file, and the builder that wrote the bytes supplies
        // the expected values.
        EXPECT_EQ(chain[i].offset, b.ComponentOffset(i));
        EXPECT_EQ(chain[i].dataSize, sizes[i]);
    }
    // A next distance gives the data length, padding included; the last
    // component's data size does.
    EXPECT_EQ(chain[2].dataLength, 40u);
    EXPECT_EQ(chain[3].dataLength, 10u);
    EXPECT_EQ(chain[3].headerLength, 40);
    // The data begins after the component's own header length, here 40, not after a fixed header
    // size.
    EXPECT_EQ(chain[3].DataOffset(), chain[3].offset + 40);
    EXPECT_TRUE(chain[3].IsLast());
    EXPECT_FALSE(chain[0].IsLast());
}

// Each refusal of the validation walk, made by breaking a valid image.
TEST(FirmwareImage, BrokenChainsAreRefusedBeforeUse) {
    using Bytes = std::vector<std::uint8_t>;
    FirmwareImageBuilder base = ThreeComponents();
    // The offsets are taken from the intact image. They stay right in every case because the
    // breaks overwrite fields in place or change only the tail.
    const std::size_t second = base.ComponentOffset(1);
    // The third component is the last, so its data size is checked against the end of the file.
    // Its 37 bytes are padded to 40, so a size of 41 is the first that does not fit.
    const std::size_t third = base.ComponentOffset(2);
    struct Case {
        const char* what;
        // Gets a complete image and may resize it. In the far distance case, adding 0xFFFFFFF0 in
        // 32 bits equals stepping back 16 bytes, so a wrapped sum would look in range.
        std::function<void(Bytes&)> breakIt;
        // Only the two bad types expect the unknown component code; every structural break expects
        // vemorErrFileIo.
        krxStatus code;
    } cases[] = {
        {"shorter than the header", [](Bytes& b) { b.resize(40); }, vemorErrFileIo},
        {"body not whole words", [](Bytes& b) { b.resize(b.size() + 2); }, vemorErrFileIo},
        {"no component at all", [](Bytes& b) { b.resize(fh::kSize); }, vemorErrFileIo},
        {"distance past the end",
         [](Bytes& b) { le::put32(b.data(), fh::kSize + ch::kNext, static_cast<std::uint32_t>(b.size())); },
         vemorErrFileIo},
        {"distance far past the end", [](Bytes& b) { le::put32(b.data(), fh::kSize + ch::kNext, 0xFFFFFFF0); },
         vemorErrFileIo},
        {"distance zero", [](Bytes& b) { le::put32(b.data(), fh::kSize + ch::kNext, 0); }, vemorErrFileIo},
        {"distance inside its own header",
         [=](Bytes& b) { le::put32(b.data(), second + ch::kNext, 20); }, vemorErrFileIo},
        {"header length 35", [=](Bytes& b) { b[second + ch::kHeaderLength] = 35; }, vemorErrFileIo},
        {"header length 0", [](Bytes& b) { b[fh::kSize + ch::kHeaderLength] = 0; }, vemorErrFileIo},
        {"type 35", [=](Bytes& b) { b[third + ch::kType] = 35; }, vemorErrUnknownComponent},
        {"type 255", [](Bytes& b) { b[fh::kSize + ch::kType] = 255; }, vemorErrUnknownComponent},
        {"no last component",
         [=](Bytes& b) { le::put32(b.data(), third + ch::kNext, static_cast<std::uint32_t>(b.size() - third)); },
         vemorErrFileIo},
        {"last data past the end", [=](Bytes& b) { le::put32(b.data(), third + ch::kDataSize, 41); },
         vemorErrFileIo},
        {"data size field past the end of the file",
         [=](Bytes& b) { le::put32(b.data(), second + ch::kDataSize, 0x7FFFFFFF); }, vemorErrFileIo},
        {"header length past the end", [=](Bytes& b) {
             b.resize(third + 40);
             // With no data claimed, only the header can overrun: 44 bytes are stated and 40
             // remain.
             le::put32(b.data(), third + ch::kDataSize, 0);
             b[third + ch::kHeaderLength] = 44;
         }, vemorErrFileIo},
    };
    for (const Case& c : cases) {
        Bytes bytes = base.Bytes();
        c.breakIt(bytes);
        // Resealing rules out a stale checksum as the cause of the refusal. The image cut to 40
        // bytes has no full header to seal and is passed on as it is.
        if (bytes.size() >= fh::kSize) FirmwareImageBuilder::Seal(&bytes, ImageChecksum::Plain);
        std::vector<FirmwareComponent> chain;
        EXPECT_EQ(ValidateFirmwareImage(bytes.data(), bytes.size(), &chain), c.code) << c.what;
        // A bad third component is met after two good ones, and even then the caller must not
        // receive a partial list.
        EXPECT_TRUE(chain.empty()) << c.what;
    }
}

TEST(FirmwareImage, ChainLengthIsBounded) {
    FirmwareImageBuilder most;
    // Empty components are valid, so the limit can be reached with headers alone.
    for (int i = 0; i < kFirmwareMaxComponents; ++i) most.Component(1, 0);
    auto bytes = most.Bytes();
    std::vector<FirmwareComponent> chain;
    EXPECT_EQ(ValidateFirmwareImage(bytes.data(), bytes.size(), &chain), krxSuccess);
    EXPECT_EQ(chain.size(), static_cast<std::size_t>(kFirmwareMaxComponents));
    // One more on the same builder crosses the limit, so the count is the only new reason to
    // refuse.
    most.Component(3, 0);
    bytes = most.Bytes();
    EXPECT_EQ(ValidateFirmwareImage(bytes.data(), bytes.size(), &chain), vemorErrFileIo);
}

TEST(FirmwareImage, VariantTablesMustLieInsideTheirComponent) {
    FirmwareImageBuilder b;
    b.Component(1, 8).VariantTable({{0x0105, 0x1234, std::vector<std::uint8_t>(20, 0xAA)},
                                    {0x0106, 0x1234, std::vector<std::uint8_t>(8, 0xBB)}});
    // VariantTable adds a component of its own at index 1, and the table starts right after that
    // header. Stepping back ch::kSize from here reaches the component's header fields again.
    const std::size_t table = b.ComponentOffset(1) + ch::kSize;
    auto good = b.Bytes();
    std::vector<FirmwareComponent> chain;
    ASSERT_EQ(ValidateFirmwareImage(good.data(), good.size(), &chain), krxSuccess);
    EXPECT_EQ(chain[1].variantFormat, 2);
    EXPECT_EQ(chain[1].flags & ch::kFlagVariants, ch::kFlagVariants);

    using Bytes = std::vector<std::uint8_t>;
    struct Case {
        const char* what;
        // The first two breaks hit the first entry, which has 20 data bytes. Offset 0xFFFFFFF8
        // plus 20 wraps to 12 in 32 bits, so the bound must hold without relying on that sum.
        std::function<void(Bytes&)> breakIt;
    } cases[] = {
        {"entry data past the table", [=](Bytes& b2) { le::put32(b2.data(), table + ve::kLength, 1000); }},
        {"entry offset past the table", [=](Bytes& b2) { le::put32(b2.data(), table + ve::kOffset, 0xFFFFFFF8); }},
        {"table cut inside its entries", [=](Bytes& b2) {
             // The table ends before its terminator.
             le::put32(b2.data(), table - ch::kSize + ch::kDataSize, 2 * ve::kSize + 2);
         }},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        c.breakIt(bytes);
        FirmwareImageBuilder::Seal(&bytes, ImageChecksum::Plain);
        // Faults inside a table have a different code from faults in the chain, which give
        // vemorErrFileIo.
        EXPECT_EQ(ValidateFirmwareImage(bytes.data(), bytes.size(), &chain), vemorErrComponentMissing) << c.what;
    }
}

}  // namespace
