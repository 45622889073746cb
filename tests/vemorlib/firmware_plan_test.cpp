// The component actions an image gets on a controller, and the checks of a
// whole image that come before anything is written.
#include "tool/firmware_image_builder.h"
#include "typical_firmware_facts.h"

#include <gtest/gtest.h>

namespace {

namespace ch = FirmwareComponentHeader;

// One expected entry of the action table: type is the index and value the content. Types a case
// does not list are not compared.
struct Action {
    int type;
    std::uint8_t value;
};

TEST(FirmwareActions, ByBusClassAndFamily) {
    struct Case {
        const char* what;
        int busClass;
        // With 255 the bus class decides the listed values. Other families can override them:
        // class 36 gives type 34 the value 2, while family 13 gives it 1.
        std::uint8_t family;
        // 0x200 is 512, which keeps the class and family cases clear of the rules for boards 515
        // and 516.
        std::uint32_t boardId;
        // Pairs of versions sit on both sides of a limit. On board 515, 0x21FFFF gives type 31 the
        // value 2 and 0x220000 gives it 1; on board 516, type 34 changes at 0x240000.
        std::uint32_t version;
        std::vector<Action> expected;
    } cases[] = {
        {"class 34", 34, 255, 0x200, 0x200000, {{1, 1}, {13, 0}, {14, 3}, {17, 1}, {18, 2}, {34, 2}, {26, 2}}},
        {"class 35", 35, 255, 0x200, 0x200000, {{1, 1}, {17, 2}, {18, 1}, {30, 2}}},
        {"class 36", 36, 255, 0x200, 0x200000, {{1, 129}, {18, 131}, {23, 1}, {25, 3}, {26, 2}, {34, 2}}},
        {"class 37", 37, 255, 0x200, 0x200000, {{1, 129}, {26, 1}, {17, 2}}},
        {"unknown class", 255, 255, 0x200, 0x200000, {{1, 129}, {4, 1}, {26, 2}}},
        {"family 0", 36, 0, 0x200, 0x200000, {{3, 1}, {8, 1}, {13, 2}, {21, 1}}},
        {"family 4", 36, 4, 0x200, 0x200000, {{2, 1}, {16, 2}, {13, 1}}},
        {"family 13 keeps type 34", 36, 13, 0x200, 0x200000, {{30, 1}, {32, 1}, {33, 2}, {34, 1}}},
        {"family 16", 36, 16, 0x200, 0x200000, {{30, 2}, {34, 1}, {1, 129}}},
        {"board 515 older image", 36, 3, 515, 0x21FFFF, {{30, 1}, {31, 2}, {34, 2}}},
        {"board 515 newer image", 36, 3, 515, 0x220000, {{30, 1}, {31, 1}, {34, 1}}},
        {"board 516 drops type 34", 36, 20, 516, 0x23FFFF, {{31, 1}, {34, 2}}},
        {"board 516 newest", 36, 20, 516, 0x240000, {{31, 1}, {34, 1}}},
    };
    for (const Case& c : cases) {
        FirmwareControllerFacts facts = TypicalFirmwareFacts();
        facts.busClass = c.busClass;
        facts.familySelector = c.family;
        facts.boardId = c.boardId;
        std::uint8_t actions[ch::kTypes] = {};
        // The case supplies the low 24 bits and the top byte is fixed, so 0x220000 is passed as
        // 0x02220000.
        ASSERT_TRUE(FirmwareActionTable(facts, 0x02000000 | c.version, actions)) << c.what;
        for (const Action& a : c.expected) EXPECT_EQ(actions[a.type], a.value) << c.what << " type " << a.type;
    }
    FirmwareControllerFacts facts = TypicalFirmwareFacts();
    std::uint8_t actions[ch::kTypes] = {};
    // These families have no table, so the call must report failure, although 255 is accepted
    // above.
    for (std::uint8_t family : {17, 254}) {
        facts.familySelector = family;
        // The cast makes the message print a number, since a std::uint8_t streams as a character.
        EXPECT_FALSE(FirmwareActionTable(facts, 0x02200000, actions)) << int{family};
    }
}

// Required on the typical controller (class 36, no family): types 4, 23 and 24.
FirmwareImageBuilder Complete() {
    // The variant table becomes a component of its own and supplies type 4, which no Component
    // call names. Types 1 and 9 are extras that must not cause a refusal.
    FirmwareImageBuilder b;
    b.Component(1, 64)
        .VariantTable({{0x0105, 0x2100, std::vector<std::uint8_t>(16, 0x5A)}})
        .Component(23, 40)
        .Component(24, 12)
        .Component(9, 128);
    return b;
}

// Runs the whole image check with the actions of the typical controller, so the required types are
// the same for each caller.
krxStatus Check(const std::vector<std::uint8_t>& bytes, std::vector<FirmwareComponent>* chain) {
    std::uint8_t actions[ch::kTypes] = {};
    EXPECT_TRUE(FirmwareActionTable(TypicalFirmwareFacts(), 0x02200000, actions));
    return CheckFirmwareImage(bytes.data(), bytes.size(), actions, chain);
}

TEST(FirmwareImageCheck, RefusalsBeforeAnythingIsWritten) {
    using Bytes = std::vector<std::uint8_t>;
    struct Case {
        const char* what;
        Bytes bytes;
        // A header that is too short gives vemorErrFileOpen here, while the validation walk alone
        // answers vemorErrFileIo.
        krxStatus code;
    } cases[] = {
        {"complete", Complete().Bytes(), krxSuccess},
        {"second checksum form, revision 2", Complete().Revision(2).Checksum(ImageChecksum::Corrected).Bytes(),
         krxSuccess},
        {"second checksum form, revision 3", Complete().Revision(3).Checksum(ImageChecksum::Corrected).Bytes(),
         vemorErrChecksum},
        {"wrong checksum", Complete().Checksum(ImageChecksum::Wrong).Bytes(), vemorErrChecksum},
        {"required type missing", FirmwareImageBuilder().Component(23, 8).Component(24, 8).Bytes(),
         vemorErrComponentMissing},
        // Three components of required types, but only two distinct ones.
        {"repeated type stands in for a missing one",
         FirmwareImageBuilder().Component(23, 8).Component(23, 8).Component(24, 8).Bytes(),
         vemorErrComponentMissing},
        {"short header", Bytes(51, 0), vemorErrFileOpen},
    };
    for (const Case& c : cases) {
        std::vector<FirmwareComponent> chain;
        EXPECT_EQ(Check(c.bytes, &chain), c.code) << c.what;
        // The chain is filled only on success. An image that lacks a required type has a
        // well-formed chain, yet its list must still come back empty.
        EXPECT_EQ(chain.empty(), c.code != krxSuccess) << c.what;
    }
}

using Bytes = std::vector<std::uint8_t>;

TEST(FirmwareImageCheck, TornBodyFailsTheChecksumAndBrokenChainsFailTheWalk) {
    Bytes torn = Complete().Bytes();
    // Two extra bytes also break the whole-word rule of the walk. The image is not resealed, and
    // the checksum code shows that the sum is checked first.
    torn.resize(torn.size() + 2);
    std::vector<FirmwareComponent> chain;
    EXPECT_EQ(Check(torn, &chain), vemorErrChecksum);

    FirmwareImageBuilder b = Complete();
    Bytes broken = b.Bytes();
    // Index 2 is the required type 23. Overwriting it also leaves that type missing, but the
    // unknown type must be reported first.
    broken[b.ComponentOffset(2) + ch::kType] = 40;
    // Without a new seal the check would stop at the checksum and never reach the walk.
    FirmwareImageBuilder::Seal(&broken, ImageChecksum::Plain);
    EXPECT_EQ(Check(broken, &chain), vemorErrUnknownComponent);
}

}  // namespace
