// The stored configuration of non-intelligent enclosures: read, renamed,
// replaced and entries deleted, with the record bounded by its own length.
#include "enclosure_fixture.h"

#include <rqdx/le_bytes.h>
#include <rqdx/records/enclosure.h>

#include <string>
#include <vector>

namespace {

using enclosuretest::CountOf;
namespace ec = rqdx::enclosureconfig;

class EnclosureConfig : public enclosuretest::Fixture {
protected:
    // The entries the controller now stores, as (channel, target, slot).
    std::vector<std::array<int, 3>> Entries(CEnclosure& e) {
        KRXArray<std::uint8_t> record;
        EXPECT_TRUE(e.LoadConfig(record)) << std::hex << e.GetError();
        std::vector<std::array<int, 3>> out;
        // The count is limited by the bytes that were loaded, so the loop cannot run past the
        // record whatever its count field claims.
        const std::uint32_t n = EnclosureConfigCount(record.Data(), static_cast<std::size_t>(record.Count()));
        for (std::uint32_t i = 0; i < n; ++i) {
            const EnclosureConfigEntry entry = EnclosureConfigEntryAt(record.Data(), i);
            out.push_back({entry.channel, entry.target, entry.slot});
        }
        // Drops the requests this read made, along with those not yet taken. A test that checks
        // the opcodes of an operation must therefore call Opcodes before Entries.
        Opcodes();
        return out;
    }
};

using Triples = std::vector<std::array<int, 3>>;

TEST_F(EnclosureConfig, StatusAndConfigurationAgree) {
    Start();
    CEnclosure e = Enclosure(CEnclosure::kKindFaultBus, 0);
    std::uint8_t status[8] = {};
    ASSERT_TRUE(e.ReadStatus(status));
    EXPECT_EQ(le::get32(status, 0), 0x30000u);
    // The second word is the number of entries and has to match the three triples read from the
    // configuration below.
    EXPECT_EQ(le::get32(status, 4), 3u);
    EXPECT_EQ(Entries(e), (Triples{{2, 0, 0}, {2, 1, 1}, {2, 2, 2}}));
}

TEST_F(EnclosureConfig, NamesAreWrittenAndShownByTheNextRefresh) {
    Start();
    CEnclosure e = Enclosure(CEnclosure::kKindFaultBus, 1);
    ASSERT_TRUE(e.SetConfigNames("ZORWORKS", "RACK 2 LEFT")) << std::hex << e.GetError();
    ASSERT_TRUE(e.Refresh());
    // Each buffer is one byte longer than its field of 8 or 12 bytes, which leaves room for the
    // terminator.
    char vendor[9] = {}, name[13] = {};
    le::getText(vendor, sizeof vendor, e.GetInfo().identity.data(), rqdx::enclosureinfo::kVendor, 8);
    le::getText(name, sizeof name, e.GetInfo().identity.data(), rqdx::enclosureinfo::kName, 12);
    EXPECT_STREQ(vendor, "ZORWORKS");
    EXPECT_STREQ(name, "RACK 2 LEFT");
    EXPECT_EQ(Entries(e), (Triples{{2, 3, 0}})) << "the entries stay";
}

TEST_F(EnclosureConfig, OverlongNamesAreRefusedUnsent) {
    Start();
    CEnclosure e = Enclosure(CEnclosure::kKindFaultBus, 0);
    // "TWELVE CHARS" has 12 characters, as many as the name field has bytes, and is refused; "RACK
    // 2 LEFT" with 11 is accepted in the test above. The vendor may fill its field: "ZORWORKS" has
    // 8 characters.
    EXPECT_FALSE(e.SetConfigNames("KESTREL", "TWELVE CHARS"));
    EXPECT_EQ(e.GetError(), vemorErrInvalidParameter);
    EXPECT_FALSE(e.SetConfigNames("TWELVE CHARS", "SHELF"));
    EXPECT_TRUE(Opcodes().empty());
}

TEST_F(EnclosureConfig, ReplacedEntriesFollowTheOldConfigurationSentBack) {
    Start();
    CEnclosure e = Enclosure(CEnclosure::kKindFaultBus, 0);
    // Channel, target and slot are the last three fields, so {0, 2, 3, 5} reads back as {2, 3, 5}.
    const EnclosureConfigEntry fresh[] = {{0, 2, 3, 5}, {0, 1, 0, 6}};
    ASSERT_TRUE(e.ReplaceConfigEntries(fresh, 2)) << std::hex << e.GetError();
    // The order matters: status, read, the old configuration sent back, and only then the new one.
    // This check precedes Entries, which would empty the trace.
    EXPECT_EQ(Opcodes(), (std::vector<std::uint32_t>{0x20022, 0x20021, 0x20024, 0x20020}));
    EXPECT_EQ(Entries(e), (Triples{{2, 3, 5}, {1, 0, 6}}));
    ASSERT_TRUE(e.Refresh());
    // The slot count follows the number of entries, two, and not the highest slot number, 6.
    EXPECT_EQ(e.GetSlotCount(), 2);
}

// One removal and its result. The entries in left are compared in order, so the survivors must
// keep their sequence.
struct Removal {
    const char* what;
    std::uint16_t enclosure;
    std::vector<EnclosureConfigDevice> devices;
    int removed;
    Triples left;
    int writes;  // 0x20020 requests
};

TEST_F(EnclosureConfig, DeletedEntriesAreWrittenBack) {
    const Removal rows[] = {
        {"one of three", 0, {{2, 1}}, 1, {{2, 0, 0}, {2, 2, 2}}, 1},
        {"two at once", 0, {{2, 2}, {2, 0}}, 2, {{2, 1, 1}}, 1},
        // The last entry going must reach the controller as an empty configuration.
        {"the last one", 1, {{2, 3}}, 1, {}, 1},
        {"a disk it does not hold", 0, {{1, 1}}, 0, {{2, 0, 0}, {2, 1, 1}, {2, 2, 2}}, 0},
    };
    for (const Removal& row : rows) {
        SCOPED_TRACE(row.what);
        // Every row starts from the full configuration; the second row relies on target 1, removed
        // by the first, being there again.
        Start();
        CEnclosure e = Enclosure(CEnclosure::kKindFaultBus, row.enclosure);
        // No removal can count -1, so a call that never filled in the result would be noticed.
        int removed = -1;
        ASSERT_TRUE(e.RemoveConfigDevices(row.devices.data(), static_cast<int>(row.devices.size()), &removed))
            << std::hex << e.GetError();
        EXPECT_EQ(removed, row.removed);
        const std::vector<std::uint32_t> ops = Opcodes();
        // The old configuration is sent back once even when no entry matches; the write with
        // 0x20020 follows only if something was removed.
        EXPECT_EQ(CountOf(ops, 0x20024), 1);
        EXPECT_EQ(CountOf(ops, 0x20020), row.writes);
        EXPECT_EQ(Entries(e), row.left);
    }
}

TEST_F(EnclosureConfig, RecordsAreBoundedByTheirOwnLength) {
    Start();
    CEnclosure e = Enclosure(CEnclosure::kKindFaultBus, 0);
    // A controller that reports more entries than the record holds.
    std::vector<std::uint8_t> record(ec::size(2), 0);
    // The buffer has room for two entries while the enclosure has three. The read succeeds with
    // the count field at 3, and EnclosureConfigCount cuts that to the 2 that fit; a buffer shorter
    // than the head gives 0.
    ASSERT_TRUE(e.ReadConfig(record.data(), record.size()));
    EXPECT_EQ(le::get32(record.data(), ec::kCount), 3u);
    EXPECT_EQ(EnclosureConfigCount(record.data(), record.size()), 2u);
    EXPECT_EQ(EnclosureConfigCount(record.data(), ec::kHeadSize - 1), 0u);
    // Forgets the successful read, so the final check covers just the refused calls.
    Opcodes();
    // A record that claims more than it holds is not sent, nor one shorter than the head.
    EXPECT_FALSE(e.WriteConfig(record.data(), record.size()));
    EXPECT_EQ(e.GetError(), vemorErrInvalidParameter);
    EXPECT_FALSE(e.ReadConfig(record.data(), ec::kHeadSize - 1));
    EXPECT_TRUE(Opcodes().empty());
}

TEST_F(EnclosureConfig, OnlyNonIntelligentEnclosuresHaveOne) {
    Start();
    CEnclosure e = Enclosure(CEnclosure::kKindSafte, 0);
    std::vector<std::uint8_t> record(ec::kHeadSize, 0);
    EXPECT_FALSE(e.ReadConfig(record.data(), record.size()));
    EXPECT_EQ(e.GetError(), vemorErrNotSupported);
    EXPECT_FALSE(e.WriteConfig24(record.data(), record.size()));
    EXPECT_FALSE(e.ReadStatus(record.data()));
    // The kind is checked before the arguments matter: even an empty removal with null pointers
    // reports that it is not supported.
    EXPECT_FALSE(e.RemoveConfigDevices(nullptr, 0, nullptr));
    EXPECT_EQ(e.GetError(), vemorErrNotSupported);
    EXPECT_TRUE(Opcodes().empty());
}

}  // namespace
