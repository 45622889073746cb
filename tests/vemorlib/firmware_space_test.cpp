// The variant-table compaction, the space check and the plan of every write,
// worked out from an image without a controller.
#include "tool/firmware_image_builder.h"
#include "typical_firmware_facts.h"

#include <rqdx/le_bytes.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

namespace ch = FirmwareComponentHeader;
namespace ve = FirmwareVariantEntry;
using Bytes = std::vector<std::uint8_t>;

// The table of the builder's variant component, as the file holds it.
Bytes TableOf(const std::vector<BuiltVariant>& variants) {
    FirmwareImageBuilder b;
    b.VariantTable(variants);
    const Bytes bytes = b.Bytes();
    const std::size_t at = b.ComponentOffset(0) + ch::kSize;
    return Bytes(bytes.begin() + static_cast<long>(at), bytes.end());
}

TEST(FirmwareVariants, KeptByDeviceIdAndKeyOfTheBusCode) {
    struct Case {
        const char* what;
        std::uint8_t busCode;
        std::uint16_t busWordA;
        std::uint16_t key;
        std::uint16_t deviceId;
        bool kept;
    } cases[] = {
        {"0xFE: word A is the key swapped", 0xFE, 0x6110, 0x1061, 0x0105, true},
        {"0xFE: unswapped key", 0xFE, 0x6110, 0x6110, 0x0105, false},
        {"0xFD: word A is the key swapped", 0xFD, 0x0203, 0x0302, 0x0105, true},
        {"other bus code: (key >> 4) - 16", 0x26, 0, 0x360, 0x0105, true},
        {"other bus code, another code", 0x26, 0, 0x370, 0x0105, false},
        {"8-bit wrap of the key", 0xF0, 0, 0x1000, 0x0105, true},
        {"another device", 0xFE, 0x6110, 0x1061, 0x0106, false},
    };
    for (const Case& c : cases) {
        FirmwareControllerFacts facts = TypicalFirmwareFacts();
        facts.busCode = c.busCode;
        facts.busWordA = c.busWordA;
        const Bytes table = TableOf({{0x7777, 0, Bytes(8, 1)}, {c.deviceId, c.key, Bytes(10, 0xAB)}});
        Bytes out;
        const std::uint32_t n =
            ExtractVariantTable(facts, table.data(), static_cast<std::uint32_t>(table.size()), &out);
        if (!c.kept) {
            EXPECT_EQ(n, 0u) << c.what;
            continue;
        }
        // One entry, the terminator, then its data; the offset points at it.
        ASSERT_EQ(n, 2 * ve::kSize + 10) << c.what;
        ASSERT_EQ(out.size(), n);
        EXPECT_EQ(le::get16(out.data(), ve::kDeviceId), c.deviceId) << c.what;
        EXPECT_EQ(le::get32(out.data(), ve::kOffset), 2 * ve::kSize) << c.what;
        EXPECT_EQ(le::get32(out.data(), ve::kLength), 10u) << c.what;
        EXPECT_EQ(le::get32(out.data(), ve::kSize), 0u) << c.what;
        EXPECT_EQ(out[2 * ve::kSize], 0xAB) << c.what;
    }
}

// A record prepared as far as the plan needs: image, chain, actions, budget.
struct Prepared {
    FirmwareControllerFacts facts = TypicalFirmwareFacts();
    FirmwareFileRecord record;

    krxStatus Load(const Bytes& bytes, std::uint32_t budget, std::uint32_t bank2) {
        record.image = bytes;
        for (int i = 0; i < FirmwareFileHeader::kWords; ++i) record.header[i] = FirmwareHeaderWord(bytes.data(), i);
        EXPECT_TRUE(FirmwareActionTable(facts, record.ImageVersion(), record.actions));
        krxStatus s = CheckFirmwareImage(bytes.data(), bytes.size(), record.actions, &record.chain);
        if (s != krxSuccess) return s;
        record.actions[13] = 2;  // as if kept
        record.budget = budget;
        record.bank2Capacity = bank2;
        return CheckFlashSpace(facts, bytes.data(), record.chain, record.actions, budget, bank2, 0);
    }
};

// Required on the typical controller: 4, 23 and 24; type 1 goes to bank 2
// (129), type 18 too (131).
FirmwareImageBuilder Typical(std::size_t type1 = 64) {
    FirmwareImageBuilder b;
    b.Component(1, type1)
        .VariantTable({{0x0105, 0x1234, Bytes(16, 0x5A)}})
        .Component(23, 40)
        .Component(24, 12)
        .Component(18, 20);
    return b;
}

TEST(FirmwareSpace, BudgetAndBankTwoCapacity) {
    struct Case {
        const char* what;
        std::uint32_t budget;
        std::uint32_t bank2;
        krxStatus code;
        std::uint8_t action1;  // afterwards
        std::uint8_t action18;
    } cases[] = {
        {"room in both", 4096, 4096, krxSuccess, 129, 131},
        {"no bank 2: all in bank 1", 4096, 0, krxSuccess, 1, 3},
        {"bank 2 takes type 1 only", 4096, 52 + 100 + 36, krxSuccess, 129, 3},
        {"bank 2 too small for either", 4096, 100, krxSuccess, 1, 3},
        // 52 + variant (2 entries of 12 and 16 data: 40) + 36 + (40+36) + (12+36), both others in bank 2.
        {"bank 1 exactly full", 252, 4096, krxSuccess, 129, 131},
        {"bank 1 one byte short", 251, 4096, vemorErrNoFreeSpace, 129, 131},
    };
    for (const Case& c : cases) {
        Prepared p;
        EXPECT_EQ(p.Load(Typical().Bytes(), c.budget, c.bank2), c.code) << c.what;
        EXPECT_EQ(p.record.actions[1], c.action1) << c.what;
        EXPECT_EQ(p.record.actions[18], c.action18) << c.what;
    }
}

TEST(FirmwareSpace, VariantTableMustBeOfAKnownFormatAndFitTheController) {
    for (std::uint8_t format : {0, 1, 4}) {
        Prepared p;
        FirmwareImageBuilder b;
        b.VariantTable({{0x0105, 0x1234, Bytes(4, 1)}}, format).Component(23, 8).Component(24, 8);
        EXPECT_EQ(p.Load(b.Bytes(), 4096, 0), vemorErrComponentMissing) << int{format};
    }
    Prepared p;
    FirmwareImageBuilder b;
    b.VariantTable({{0x0105, 0x4321, Bytes(4, 1)}}, 3).Component(23, 8).Component(24, 8);
    EXPECT_EQ(p.Load(b.Bytes(), 4096, 0), vemorErrComponentMissing);
}

TEST(FirmwarePlanning, WritesStayInsideTheirBankAndChunksStayInsideOneTransfer) {
    Prepared p;
    ASSERT_EQ(p.Load(Typical(5000).Bytes(), 0x10000, 0x10000), krxSuccess);
    ASSERT_EQ(PlanFirmware(p.facts, &p.record), krxSuccess);
    const FirmwarePlan& plan = p.record.plan;
    EXPECT_TRUE(plan.planned);
    EXPECT_EQ(plan.total, 5000u + (12 + 12 + 16) + 40 + 12 + 20);
    std::uint64_t counted = 0;
    for (const FirmwarePlannedWrite& w : plan.body) {
        EXPECT_LE(w.bytes.size(), 2048u);
        EXPECT_GE(w.address, 52u);
        EXPECT_LE(w.address + w.bytes.size(), w.bank == 2 ? 0x10000u : plan.budget);
        if (w.counted) counted += w.bytes.size();
    }
    EXPECT_GE(counted, 5000u);
    // Type 1 in bank 2 at 52, in three chunks after its header.
    ASSERT_GE(plan.body.size(), 4u);
    EXPECT_EQ(plan.body[0].bank, 2);
    EXPECT_EQ(plan.body[0].address, 52u);
    EXPECT_EQ(plan.body[1].address, 52u + 36);
    EXPECT_EQ(plan.body[3].bytes.size(), 5000u - 4096);
    for (int type = 0; type < ch::kTypes; ++type) {
        const std::uint8_t a = p.record.actions[type] & 0x7F;
        EXPECT_TRUE(a == 2 || a == 3) << type;
    }
}

TEST(FirmwarePlanning, SetAsideComponentsMayNotReachTheImage) {
    // Family 6 (sub-type 1, no separate BIOS area): the boot block and the
    // BIOS component go to the top of area 1.
    Prepared p;
    p.facts.familySelector = 6;
    p.facts.minimumUpdate = 0x02000000;
    FirmwareImageBuilder b;
    b.Component(1, 400).VariantTable({{0x0105, 0x1234, Bytes(4, 1)}});
    for (int type : {15, 17, 19, 20}) b.Component(type, 8);
    b.Component(21, 100).Component(9, 64);
    const Bytes bytes = b.Bytes();
    const std::uint32_t image = 52 + (36 + 400) + (36 + 28) + 4 * (36 + 8);
    const std::uint32_t aside = (36 + 100) + (36 + 64);
    // Budget for the space check (which counts the set-aside ones) with the
    // image ending exactly where the set-aside region begins.
    ASSERT_EQ(p.Load(bytes, image + aside, 0), krxSuccess);
    ASSERT_EQ(PlanFirmware(p.facts, &p.record), krxSuccess);
    EXPECT_EQ(p.record.plan.budget, image);
    ASSERT_EQ(p.record.plan.tail.size(), 4u);
    EXPECT_EQ(p.record.plan.tail[0].address, image);
    EXPECT_EQ(p.record.plan.tail[2].address, image + 136);

    // With a longer header on the boot block the space check's allowance
    // no longer covers it: refused, not written over the image.
    FirmwareImageBuilder longer;
    longer.Component(1, 400).VariantTable({{0x0105, 0x1234, Bytes(4, 1)}});
    for (int type : {15, 17, 19, 20}) longer.Component(type, 8);
    longer.Component(21, 100).Component(9, 64, 40);
    Prepared q;
    q.facts = p.facts;
    ASSERT_EQ(q.Load(longer.Bytes(), image + aside, 0), krxSuccess);
    EXPECT_EQ(PlanFirmware(q.facts, &q.record), vemorErrNoFreeSpace);
    EXPECT_FALSE(q.record.plan.planned);
}

}  // namespace
