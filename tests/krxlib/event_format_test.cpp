// The event formatter: every built-in descriptor, the choice of descriptor,
// the arguments and the rendered text.
#include <krxlib/krxevent.h>
#include <krxlib/krxxlate.h>
#include <rqdx/le_bytes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

namespace ev = krxEventLayout;

// The conversions of a format in order: "u", "lu" or "s"; anything else
// after a '%' is returned as it stands so that a check can refuse it.
std::vector<std::string> conversions(const char* format) {
    // "Adapter %u, Drive %lu" gives "u" and "lu". A '%' at the very end adds an entry holding just
    // the NUL and does not step over it, because the loop needs that NUL to stop.
    std::vector<std::string> found;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == 'l' && p[2] == 'u') {
            found.emplace_back("lu");
            p += 2;
        } else {
            found.emplace_back(1, p[1]);
            if (p[1]) ++p;
        }
    }
    return found;
}

TEST(EventDescriptors, EveryDescriptorMatchesItsFormat) {
    // Walks through all tables so that a wrong entry is found even when no event in the tests
    // below uses it. Each entry needs one data pair for each conversion in its format.
    std::size_t checked = 0;
    for (const krxXlateTable& table : krxXlateTables()) {
        for (std::size_t n = 0; n < table.entries.size(); ++n) {
            const krxEventDescriptor& d = table.entries[n];
            SCOPED_TRACE(std::string(table.name) + " entry " + std::to_string(n));
            ASSERT_NE(d.format, nullptr);
            // The bound on the pair count is checked before the pairs are indexed.
            ASSERT_LE(d.pairCount, krxEventMaxArguments);
            const std::vector<std::string> found = conversions(d.format);
            ASSERT_EQ(found.size(), d.pairCount) << d.format;
            for (std::size_t i = 0; i < d.pairCount; ++i) {
                const krxEventPair pair = d.pairs[i];
                EXPECT_GE(pair.offset, 0);
                // A field has to end inside the event data, or formatting would read beyond it.
                EXPECT_LE(pair.offset + pair.size, static_cast<int>(ev::kDataBytes));
                // The conversion depends on the width of the field: four byte values use "lu", one
                // and two byte values use "u". A text conversion is not allowed in a table and
                // fails in the other branch.
                if (found[i] == "lu") {
                    EXPECT_EQ(pair.size, 4) << "pair " << i;
                } else {
                    EXPECT_EQ(found[i], "u") << "pair " << i;
                    EXPECT_TRUE(pair.size == 1 || pair.size == 2) << "pair " << i;
                }
            }
            ++checked;
        }
    }
    // 5 + 76 + 5 + 1 (source 1), 16 + 1 (source 2), 1 + 1 (source 3), 5 + 18 + 17 + 1 (source 4).
    EXPECT_EQ(checked, 147u);
}

TEST(EventDescriptors, TablesHaveTheirSizes) {
    struct Row {
        std::uint16_t source;
        krxXlateKey key;
        std::uint16_t index;
        std::size_t entries;
    };
    // The rows are compared by position, so the order of the tables is tested as well as their
    // sizes. Within each source the table without a key comes last, after the more specific ones.
    const Row rows[] = {
        {1, krxXlateKey::number, 11, 5},  {1, krxXlateKey::number, 9, 76}, {1, krxXlateKey::number, 3, 5},
        {1, krxXlateKey::none, 0, 1},     {2, krxXlateKey::index, 0, 16},  {2, krxXlateKey::none, 0, 1},
        {3, krxXlateKey::index, 0, 1},    {3, krxXlateKey::none, 0, 1},    {4, krxXlateKey::complement, 0, 5},
        {4, krxXlateKey::number, 9, 18},  {4, krxXlateKey::number, 3, 17}, {4, krxXlateKey::none, 0, 1},
    };
    const auto tables = krxXlateTables();
    ASSERT_EQ(tables.size(), std::size(rows));
    for (std::size_t i = 0; i < tables.size(); ++i) {
        EXPECT_EQ(tables[i].source, rows[i].source) << i;
        EXPECT_EQ(tables[i].key, rows[i].key) << i;
        EXPECT_EQ(tables[i].index, rows[i].index) << i;
        EXPECT_EQ(tables[i].entries.size(), rows[i].entries) << i;
    }
}

TEST(EventDescriptors, TheTextFormatTakesTheAdapterAndTheText) {
    EXPECT_EQ(conversions(krxEventTextFormat), (std::vector<std::string>{"u", "s"}));
    EXPECT_EQ(krxEventTextArguments, 2);
}

// ---- events ------------------------------------------------------------

struct Value {
    std::uint8_t offset;  // into the event data
    std::uint8_t size;
    std::uint32_t value;
};

// Builds an event that takes the descriptor path, since its data size is not 0. The listed values
// are written after the adapter and number, so a value that overlaps either of them wins. A size
// other than 1, 2 or 4 writes nothing.
krxEventRecord makeEvent(std::uint16_t source, std::uint16_t index, std::uint16_t number,
                         std::initializer_list<Value> values = {}, std::uint16_t adapter = 0) {
    krxEventFields f;
    f.source = source;
    f.index = index;
    f.count = 1;
    f.dataSize = ev::kDataBytes;
    le::put16(f.data, ev::kDataAdapter, adapter);
    le::put16(f.data, ev::kDataNumber, number);
    for (const Value& v : values) {
        if (v.size == 1) le::put8(f.data, v.offset, static_cast<std::uint8_t>(v.value));
        if (v.size == 2) le::put16(f.data, v.offset, static_cast<std::uint16_t>(v.value));
        if (v.size == 4) le::put32(f.data, v.offset, v.value);
    }
    return krxEncodeEvent(f);
}

// The string is built from the returned length and not from the terminator, so a wrong length
// shows up as a wrong text.
std::string text(const krxEventRecord& event) {
    char out[600];
    const int n = krxEventText(event, out, sizeof out);
    return n < 0 ? "<none>" : std::string(out, static_cast<std::size_t>(n));
}

// Keeps what the formatter handed to the callback, so a test can look at it after the call has
// returned.
struct Captured {
    int calls = 0;
    krxEventArguments arguments;
    std::string text;
};

// The text is copied into a string of its own, because the pointer in the arguments need not
// outlive the callback. The result 42 differs from the error value -1, which shows that the
// formatter passes the callback's result on.
int capture(const krxEventArguments& arguments, void* context) {
    auto* c = static_cast<Captured*>(context);
    ++c->calls;
    c->arguments = arguments;
    c->text = arguments.text ? arguments.text : "";
    return 42;
}

TEST(EventFormat, GoldenTextsPerSource) {
    struct Row {
        krxEventRecord event;
        const char* expected;
    };
    // The first row stores word 7 at offset 6 and word 2 at offset 8, which become "Array Drive 7"
    // and "Logical Drive 2". Other rows sit on the edges of the tables. Number 75 has a text of
    // its own, while 76 gets the general one. Source 2 goes by index, so 15 is its last entry of
    // 16 and 16 is unknown. Source 4 with index 0 counts down from 65535: 65531 is entry 4, the
    // last of five, and 65530 is one too far.
    const Row rows[] = {
        // source 1: asynchronous controller events
        {makeEvent(1, 9, 13, {{6, 2, 7}, {8, 2, 2}}), "Adapter 0, Array Drive 7: Logical Drive 2 failed"},
        {makeEvent(1, 9, 2, {{6, 4, 70000}}, 1), "Adapter 1, Host Drive 70000 not ready"},
        {makeEvent(1, 9, 34, {{10, 1, 2}, {11, 1, 5}, {6, 4, 4096}}, 3),
         "Adapter 3, Fault bus 2, ID 5: insufficient disk capacity (4096 MB required)"},
        {makeEvent(1, 9, 72, {{10, 1, 1}, {11, 1, 4}, {12, 1, 0}}),
         "Adapter 0, SCSI channel 1, ID 4, LUN 0: reassigning block"},
        {makeEvent(1, 9, 75), "Adapter 0, Async. status 75 unknown"},
        {makeEvent(1, 9, 76, {{2, 2, 9}, {6, 4, 0xFFFFFFFF}}, 2),
         "Adapter 2, service 9, async. status 76/4294967295 unknown"},
        {makeEvent(1, 9, 0, {{2, 2, 9}}), "Adapter 0, service 9, async. status 0/0 unknown"},
        {makeEvent(1, 11, 4, {{2, 2, 11}}), "Adapter 0, service 11, async. status 4/0 unknown"},
        {makeEvent(1, 3, 2, {{2, 2, 3}, {6, 4, 8}}), "Adapter 0, service 3, async. status 2/8 unknown"},
        {makeEvent(1, 7, 20), "Adapter 0, service 0, async. status 20/0 unknown"},
        // source 2: driver errors, by index
        {makeEvent(2, 0, 0, {{2, 2, 9}, {4, 4, 123456}}, 1),
         "Timeout on adapter 1, Service 9, Index 123456!\r\n\ndescription: the controller did not answer in "
         "time\r\ncheck controller for correct operation"},
        {makeEvent(2, 5, 0), "Spurious hardware interrupt detected"},
        {makeEvent(2, 14, 0, {}, 64), "Maximum I/O count set to 64"},
        {makeEvent(2, 15, 0, {{2, 2, 1}, {4, 4, 3}}), "Reset Bus: Adapter 0, SCSI channel 1 (3 pending commands)"},
        {makeEvent(2, 16, 0, {{2, 2, 4}, {4, 4, 5}}, 1), "Unknown error on adapter 1!\r\nService 4, Index 5"},
        // source 3: test events
        {makeEvent(3, 0, 0), "Test event 0"},
        {makeEvent(3, 5, 0), "Unknown test event"},
        // source 4: synchronous command status
        {makeEvent(4, 0, 65535, {}, 1), "Adapter 1 : Unknown service"},
        {makeEvent(4, 0, 65535 - 2), "Adapter 0 : Unknown node"},
        {makeEvent(4, 0, 65535 - 4), "Adapter 0 : Invalid command offset"},
        {makeEvent(4, 0, 65535 - 5, {{2, 2, 3}}), "Adapter 0, service 3, sync. status 65530/0 unknown"},
        {makeEvent(4, 9, 17, {{10, 2, 12}}), "Adapter 0, Host Drive 12: Processing of I/O aborted due to serious drive error"},
        {makeEvent(4, 9, 3, {{2, 2, 9}}), "Adapter 0, service 9, sync. status 3/0 unknown"},
        {makeEvent(4, 9, 18, {{2, 2, 9}}), "Adapter 0, service 9, sync. status 18/0 unknown"},
        {makeEvent(4, 3, 12, {{12, 1, 1}, {13, 1, 3}, {14, 1, 0}, {6, 4, 2}, {15, 1, 6}}),
         "Adapter 0, SCSI channel 1, ID 3, LUN 0: Target error: SCSI status 2, Sense key 6"},
        {makeEvent(4, 3, 4, {{12, 1, 0}, {13, 1, 1}, {14, 1, 2}}), "Adapter 0, Bus 0, ID 1, LUN 2: Parameter error"},
        {makeEvent(4, 3, 5, {{2, 2, 3}}), "Adapter 0, service 3, sync. status 5/0 unknown"},
        {makeEvent(4, 3, 17, {{2, 2, 3}}), "Adapter 0, service 3, sync. status 17/0 unknown"},
    };
    for (const Row& row : rows) {
        // The event is decoded only to name its source, index and number when a row fails.
        const krxEventFields f = krxDecodeEvent(row.event);
        EXPECT_EQ(text(row.event), row.expected)
            << "source " << f.source << " index " << f.index << " number " << le::get16(f.data, ev::kDataNumber);
    }
}

TEST(EventFormat, TheCallbackGetsCountFormatAndWidenedValues) {
    Captured c;
    const krxEventRecord event = makeEvent(1, 9, 13, {{6, 2, 7}, {8, 2, 2}});
    EXPECT_EQ(krxFormatEventText(event, capture, &c), 42);
    ASSERT_EQ(c.calls, 1);
    // The adapter counts as an argument of its own, so the two listed values give three. The slot
    // after them has to be 0, and the text pointer stays null on the descriptor path.
    EXPECT_EQ(c.arguments.count, 3);
    EXPECT_STREQ(c.arguments.format, "Adapter %u, Array Drive %u: Logical Drive %u failed");
    EXPECT_EQ(c.arguments.values[0], 0u);
    EXPECT_EQ(c.arguments.values[1], 7u);
    EXPECT_EQ(c.arguments.values[2], 2u);
    EXPECT_EQ(c.arguments.values[3], 0u);
    EXPECT_EQ(c.arguments.text, nullptr);

    // Bytes and words are widened without sign; a full word stays whole.
    const krxEventRecord wide = makeEvent(4, 3, 12, {{12, 1, 0xFE}, {13, 1, 0x80}, {14, 1, 7}, {6, 4, 0x89ABCDEF}, {15, 1, 0xFF}}, 0xFFFF);
    // The byte 0xFE has to arrive as 254 and not as a negative number. The adapter is a whole word
    // here, so 0xFFFF stays 65535.
    EXPECT_EQ(krxFormatEventText(wide, capture, &c), 42);
    ASSERT_EQ(c.arguments.count, 6);
    const std::uint32_t expected[] = {0xFFFF, 0xFE, 0x80, 7, 0x89ABCDEF, 0xFF};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c.arguments.values[i], expected[i]) << i;
}

// Writes the bytes directly and sets no data size, which selects the text path. Going around
// krxEncodeEvent allows a message that fills the whole field and leaves no NUL. Longer messages
// are cut at the field size.
krxEventRecord textEvent(std::int8_t adapter, const std::string& message) {
    krxEventRecord event;
    le::put16(event.bytes, ev::kSource, 1);
    le::put8(event.bytes, ev::kData + ev::kDataAdapter, static_cast<std::uint8_t>(adapter));
    std::memcpy(event.bytes + ev::kText, message.data(), std::min(message.size(), ev::kTextSize));
    return event;
}

TEST(EventFormat, ATextOnlyEventCarriesTheAdapterByteAndTheText) {
    Captured c;
    EXPECT_EQ(krxFormatEventText(textEvent(2, "Battery low"), capture, &c), 42);
    EXPECT_EQ(c.arguments.count, 2);
    EXPECT_STREQ(c.arguments.format, "Adapter %u, %s");
    EXPECT_EQ(c.arguments.values[0], 2u);
    EXPECT_EQ(c.text, "Battery low");
    EXPECT_EQ(text(textEvent(2, "Battery low")), "Adapter 2, Battery low");

    // The adapter byte is sign-extended.
    krxFormatEventText(textEvent(-1, "x"), capture, &c);
    // The byte 0xFF is read as -1 and widened to 32 bits with its sign. The descriptor path treats
    // its adapter word differently and leaves 0xFFFF as it is.
    EXPECT_EQ(c.arguments.values[0], 0xFFFFFFFFu);

    // Any source takes the text path when the data size is 0.
    krxEventRecord other = textEvent(0, "from elsewhere");
    // Source 5 has no descriptor, so this event can only be rendered because the data size is
    // examined before the source.
    le::put16(other.bytes, ev::kSource, 5);
    EXPECT_EQ(text(other), "Adapter 0, from elsewhere");
}

TEST(EventFormat, AnUnterminatedTextIsReadWithinItsField) {
    const std::string full(ev::kTextSize, 'T');
    krxEventRecord event = textEvent(0, full);
    Captured c;
    // The callback reads the text as a C string, so the formatter has to supply the terminator
    // that the record lacks. An equal result shows that nothing was lost at the end of the field
    // and nothing was read after it.
    krxFormatEventText(event, capture, &c);
    EXPECT_EQ(c.text, full);
    EXPECT_EQ(text(event), "Adapter 0, " + full);
}

// Sources 5 and 0 have no table, not even one without a key to fall back on. A missing callback
// gives the same -1 on both the descriptor path and the text path.
TEST(EventFormat, NoDescriptorOrNoCallbackGivesMinusOne) {
    Captured c;
    EXPECT_EQ(krxFormatEventText(makeEvent(5, 0, 0), capture, &c), -1);
    EXPECT_EQ(krxFormatEventText(makeEvent(0, 0, 0), capture, &c), -1);
    EXPECT_EQ(c.calls, 0);
    EXPECT_EQ(krxFormatEventText(makeEvent(1, 9, 13), nullptr), -1);
    EXPECT_EQ(krxFormatEventText(textEvent(0, "x"), nullptr), -1);
    // The buffer starts with other content to show that a failure leaves an empty string behind
    // and not the old text.
    char out[8] = "junk";
    EXPECT_EQ(krxEventText(makeEvent(5, 0, 0), out, sizeof out), -1);
    EXPECT_STREQ(out, "");
}

TEST(EventRender, OutputIsBoundedAndTerminated) {
    krxEventArguments a;
    a.count = 2;
    a.format = "Adapter %u, Drive %lu";
    a.values[0] = 12;
    a.values[1] = 4294967295u;
    struct Row {
        std::size_t size;
        const char* expected;
    };
    // Size 10 leaves room for 9 characters and the NUL, so the 12 is cut to "Adapter 1". Size 20
    // keeps 19 characters and cuts the drive number after its first digit. Size 1 holds only the
    // NUL.
    const Row rows[] = {{64, "Adapter 12, Drive 4294967295"}, {10, "Adapter 1"}, {1, ""}, {20, "Adapter 12, Drive 4"}};
    for (const Row& row : rows) {
        char out[64];
        // The filling makes a missing terminator visible, since the comparison would run on into
        // the X characters.
        std::memset(out, 'X', sizeof out);
        const std::size_t n = krxRenderEventText(a, out, row.size);
        EXPECT_STREQ(out, row.expected) << row.size;
        // The result is the number of characters written, not the length the full text would need
        // as with snprintf. A caller cannot detect a cut text from it.
        EXPECT_EQ(n, std::strlen(row.expected));
    }
    EXPECT_EQ(krxRenderEventText(a, nullptr, 10), 0u);
}

// Unknown conversions are copied as they stand, including "%%" and a single '%' at the end, and
// they use up no value. "%s" takes slot 0 and prints nothing for a null text, so "%u" prints slot
// 1, which is 6.
TEST(EventRender, OnlyTheTablesConversionsAreInterpreted) {
    krxEventArguments a;
    a.format = "%d %x %% %s %u|%";
    a.values[0] = 5;
    a.values[1] = 6;
    a.text = nullptr;
    char out[64];
    krxRenderEventText(a, out, sizeof out);
    // "%s" without a text renders nothing but still takes its slot.
    EXPECT_STREQ(out, "%d %x %%  6|%");
}

TEST(EventCodec, FieldsRoundTripAndTheTextStaysInsideItsField) {
    krxEventFields f;
    f.firstTime = 0x11223344;
    f.lastTime = 0x55667788;
    f.count = 3;
    f.source = 4;
    f.index = 9;
    f.application = 7;
    f.dataSize = 20;
    // Each byte gets a different value, so a shifted or swapped copy cannot pass. Byte 19, for
    // example, is 0xA0 + 19 = 0xB3.
    for (std::size_t i = 0; i < ev::kDataBytes; ++i) f.data[i] = static_cast<std::uint8_t>(0xA0 + i);
    std::memset(f.text, 'Z', ev::kTextSize);  // 256 characters, one more than the field keeps
    const krxEventRecord r = krxEncodeEvent(f);
    EXPECT_EQ(le::get32(r.bytes, ev::kFirstTime), 0x11223344u);
    EXPECT_EQ(le::get16(r.bytes, ev::kSource), 4);
    EXPECT_EQ(r.bytes[ev::kData + 19], 0xA0 + 19);
    // The encoder keeps characters 0 to 254 and sets byte 255 to NUL, whatever the source text
    // held there.
    EXPECT_EQ(r.bytes[ev::kText + 254], 'Z');
    EXPECT_EQ(r.bytes[ev::kText + 255], 0);
    const krxEventFields back = krxDecodeEvent(r);
    EXPECT_EQ(back.lastTime, f.lastTime);
    EXPECT_EQ(back.count, 3);
    EXPECT_EQ(back.index, 9);
    EXPECT_EQ(back.application, 7);
    EXPECT_EQ(back.dataSize, 20);
    EXPECT_EQ(std::memcmp(back.data, f.data, ev::kDataBytes), 0);
    // The decoded text ends after 255 characters, so it can be used as a C string although the
    // original had no terminator.
    EXPECT_EQ(std::string(back.text), std::string(255, 'Z'));
}

}  // namespace
