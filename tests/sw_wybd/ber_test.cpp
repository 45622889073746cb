// The trap encoder's BER elements, byte for byte, and the identifier parser.
#include "ber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Owns one taskel_buffer for as long as the object lives. Copying is deleted because a copy would
// hold the same data pointer, and both destructors would then free it.
class Encoded {
public:
    // Starts at 16 bytes, so the longer elements below also have to make the buffer grow.
    Encoded() { buffer_init(&buffer, 16); }
    ~Encoded() { buffer_free(&buffer); }
    Encoded(const Encoded&) = delete;
    Encoded& operator=(const Encoded&) = delete;
    // Copies the used bytes out, so the result outlives the buffer. encodedOid depends on this,
    // since its Encoded is destroyed on return.
    Bytes bytes() const { return Bytes(buffer.data, buffer.data + buffer.used); }
    taskel_buffer buffer;
};

// Appends at oid.count, which relies on a new Oid starting with a count of 0. Nothing here checks
// the room in arcs; the longest list passed in has 128 entries.
ber::Oid oidOf(const std::vector<std::uint32_t>& arcs) {
    ber::Oid oid;
    for (std::uint32_t a : arcs) oid.arcs[oid.count++] = a;
    return oid;
}

// Encodes into a fresh buffer and hands back both outcomes: the bytes as the return value, the
// return code through result. A refused identifier therefore shows up as an empty vector together
// with -1.
Bytes encodedOid(const ber::Oid& oid, int* result = nullptr) {
    Encoded e;
    const int r = ber::insertOid(&e.buffer, oid);
    if (result) *result = r;
    return e.bytes();
}

// The top bit of the first content byte is the sign, which decides the length. 128 is 0x80 and
// would read as negative, so a 0x00 goes in front; -128 fits in 0x80 alone, while -129 needs FF
// 7F.
TEST(BerInteger, ShortestTwosComplement) {
    const struct {
        std::int32_t value;
        Bytes bytes;
    } cases[] = {
        {0, {0x02, 0x01, 0x00}},
        {1, {0x02, 0x01, 0x01}},
        {127, {0x02, 0x01, 0x7F}},
        {128, {0x02, 0x02, 0x00, 0x80}},
        {255, {0x02, 0x02, 0x00, 0xFF}},
        {256, {0x02, 0x02, 0x01, 0x00}},
        {32767, {0x02, 0x02, 0x7F, 0xFF}},
        {32768, {0x02, 0x03, 0x00, 0x80, 0x00}},
        {-1, {0x02, 0x01, 0xFF}},
        {-128, {0x02, 0x01, 0x80}},
        {-129, {0x02, 0x02, 0xFF, 0x7F}},
        {1600000000, {0x02, 0x04, 0x5F, 0x5E, 0x10, 0x00}},
        {INT32_MAX, {0x02, 0x04, 0x7F, 0xFF, 0xFF, 0xFF}},
        {INT32_MIN, {0x02, 0x04, 0x80, 0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        Encoded e;
        ASSERT_EQ(ber::insertInteger(&e.buffer, c.value), 0);
        EXPECT_EQ(e.bytes(), c.bytes) << c.value;
    }
}

// The forms differ in where they leave the single length byte. With shortest, 127 is still one
// byte and 128 becomes 82 00 80; octets changes over one earlier, at 127. With pdu, 254 is 81 FE
// and 255 is 82 00 FF, while longForm spends two length bytes even on 5.
TEST(BerHeader, LengthForms) {
    using F = ber::LengthForm;
    const struct {
        F form;
        std::size_t length;
        Bytes bytes;
    } cases[] = {
        {F::shortest, 0, {0x30, 0x00}},
        {F::shortest, 127, {0x30, 0x7F}},
        {F::shortest, 128, {0x30, 0x82, 0x00, 0x80}},
        {F::longForm, 5, {0x30, 0x82, 0x00, 0x05}},
        {F::longForm, 0x1234, {0x30, 0x82, 0x12, 0x34}},
        {F::octets, 126, {0x30, 0x7E}},
        {F::octets, 127, {0x30, 0x82, 0x00, 0x7F}},
        {F::pdu, 0, {0x30, 0x81, 0x00}},
        {F::pdu, 254, {0x30, 0x81, 0xFE}},
        {F::pdu, 255, {0x30, 0x82, 0x00, 0xFF}},
        {F::longForm, 0xFFFF, {0x30, 0x82, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        Encoded e;
        ASSERT_EQ(ber::insertHeader(&e.buffer, 0x30, c.length, c.form), 0);
        EXPECT_EQ(e.bytes(), c.bytes) << c.length;
    }
    // 0x10000 needs a third length byte, which the 82 form has no room for. The refusal must come
    // before anything is written, hence the check that used is still 0.
    Encoded tooLong;
    EXPECT_EQ(ber::insertHeader(&tooLong.buffer, 0x30, 0x10000, F::longForm), -1);
    EXPECT_EQ(tooLong.buffer.used, 0u);
}

TEST(BerOctetString, OneLengthByteUpTo126ThenTheLongForm) {
    // 126 and 127 lie on either side of the change of form. 0 must give a bare header, and 256
    // makes the high length byte nonzero.
    for (std::size_t n : {0u, 1u, 126u, 127u, 256u}) {
        const std::string text(n, 'x');
        Encoded e;
        ASSERT_EQ(ber::insertOctetString(&e.buffer, text.data(), n), 0);
        const Bytes b = e.bytes();
        // Builds the expected header independently of the encoder. For 256, n >> 8 is 1 and the
        // cast keeps the low byte 0, giving 04 82 01 00.
        const Bytes header = n <= 126 ? Bytes{0x04, static_cast<std::uint8_t>(n)}
                                      : Bytes{0x04, 0x82, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
        ASSERT_EQ(b.size(), header.size() + n) << n;
        EXPECT_EQ(Bytes(b.begin(), b.begin() + static_cast<long>(header.size())), header) << n;
        EXPECT_EQ(std::string(b.begin() + static_cast<long>(header.size()), b.end()), text);
    }
}

// The first two arcs share one value, 40 * first + second: 1.3 gives 43 (0x2B) and 2.100 gives
// 180. Values go out in groups of seven bits with the top bit set on every byte but the last, so
// 180 = 1 * 128 + 52 becomes 81 34.
TEST(BerOid, ArcsInBase128) {
    const struct {
        std::vector<std::uint32_t> arcs;
        Bytes bytes;
    } cases[] = {
        {{1, 3, 6, 1}, {0x06, 0x03, 0x2B, 0x06, 0x01}},
        {{1, 3, 127}, {0x06, 0x02, 0x2B, 0x7F}},
        {{1, 3, 128}, {0x06, 0x03, 0x2B, 0x81, 0x00}},
        {{1, 3, 16383}, {0x06, 0x03, 0x2B, 0xFF, 0x7F}},
        {{1, 3, 16384}, {0x06, 0x04, 0x2B, 0x81, 0x80, 0x00}},
        {{1, 3, 6, 1, 4, 1, 32473, 1, 2}, {0x06, 0x0A, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x81, 0xFD, 0x59, 0x01, 0x02}},
        {{1, 3, 0x0FFFFFFF}, {0x06, 0x05, 0x2B, 0xFF, 0xFF, 0xFF, 0x7F}},
        {{0, 39}, {0x06, 0x01, 0x27}},
        {{2, 100}, {0x06, 0x02, 0x81, 0x34}},  // 180
        {{2, 0}, {0x06, 0x01, 0x50}},
    };
    for (const auto& c : cases) {
        // Starts at the failure value, so the 0 checked below can only come from insertOid.
        int result = -1;
        EXPECT_EQ(encodedOid(oidOf(c.arcs), &result), c.bytes);
        EXPECT_EQ(result, 0);
    }
}

// Under a first arc of 0 or 1 the second must stay below 40, or 1.40 would give 80, the same value
// as 2.0. 0x0FFFFFFF is the largest arc that fills four groups of seven bits; 0x10000000 would
// need a fifth.
TEST(BerOid, RefusesWhatCannotBeEncoded) {
    const std::vector<std::uint32_t> refused[] = {
        {1},                 // one arc
        {},                  // none
        {3, 1},              // first arc above 2
        {1, 40},             // second arc 40 under 1
        {0, 40},
        {1, 3, 0x10000000},  // an arc beyond 28 bits
    };
    for (const auto& arcs : refused) {
        int result = 0;
        EXPECT_TRUE(encodedOid(oidOf(arcs), &result).empty());
        EXPECT_EQ(result, -1);
    }
}

TEST(BerOid, ContentsUpTo126Bytes) {
    // 1.3 takes one byte, every further arc 1 one more.
    std::vector<std::uint32_t> arcs{1, 3};
    // 1 + 125 content bytes make 126, and the tag and length byte bring the element to 128.
    arcs.insert(arcs.end(), 125, 1);
    int result = -1;
    const Bytes fits = encodedOid(oidOf(arcs), &result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(fits.size(), 128u);
    EXPECT_EQ(fits[1], 126);
    // Content of 127 bytes is refused outright; insertOid does not move on to a longer length form
    // as insertOctetString does.
    arcs.push_back(1);
    EXPECT_TRUE(encodedOid(oidOf(arcs), &result).empty());
    EXPECT_EQ(result, -1);
}

// An arc is a run of digits that fits 32 bits, with single dots between arcs and nothing before or
// after. Leading zeros are accepted, so 007 is 7. Parsing is more lenient than encoding: "0" gives
// one arc, which insertOid would refuse.
TEST(BerOidParser, DottedDecimalOnly) {
    const struct {
        const char* text;
        std::vector<std::uint32_t> arcs;  // empty: refused
    } cases[] = {
        {"1.3.6.1", {1, 3, 6, 1}},
        {"0", {0}},
        {"1.3.6.1.4.1.32473.1.2.10.4", {1, 3, 6, 1, 4, 1, 32473, 1, 2, 10, 4}},
        {"4294967295", {4294967295u}},
        {"007.1", {7, 1}},
        {"", {}},
        {"4294967296", {}},
        {"1..3", {}},
        {".1.3", {}},
        {"1.3.", {}},
        {"1.3a", {}},
        {"1 .3", {}},
        {" 1.3", {}},
        {"+1.3", {}},
        {"-1.3", {}},
        {"1,3", {}},
    };
    for (const auto& c : cases) {
        ber::Oid oid;
        // A marker no case would produce. It must survive a refusal and be replaced by the real
        // count on success.
        oid.count = 99;
        const int result = ber::parseOid(c.text, &oid);
        if (c.arcs.empty()) {
            EXPECT_EQ(result, -1) << c.text;
            EXPECT_EQ(oid.count, 99u) << "a refused text leaves the identifier alone: " << c.text;
            continue;
        }
        ASSERT_EQ(result, 0) << c.text;
        EXPECT_EQ(std::vector<std::uint32_t>(oid.arcs, oid.arcs + oid.count), c.arcs) << c.text;
    }
    EXPECT_EQ(ber::parseOid(nullptr, nullptr), -1);
}

TEST(BerOidParser, AtMost128Arcs) {
    std::string text = "1";
    for (int i = 1; i < 128; ++i) text += ".2";
    ber::Oid oid;
    ASSERT_EQ(ber::parseOid(text.c_str(), &oid), 0);
    EXPECT_EQ(oid.count, 128u);
    text += ".2";
    EXPECT_EQ(ber::parseOid(text.c_str(), &oid), -1);
}

// Insertion happens at the front, so a message is built from its end: the value 2 first, then 1,
// then the header that encloses both, then the element that precedes the sequence.
TEST(BerBuffer, ElementsGoInFrontOfWhatIsThere) {
    Encoded e;
    ASSERT_EQ(ber::insertInteger(&e.buffer, 2), 0);
    ASSERT_EQ(ber::insertInteger(&e.buffer, 1), 0);
    // The length is read before the header goes in, so it covers just the two integers: 3 + 3 = 6,
    // encoded as 82 00 06.
    ASSERT_EQ(ber::insertHeader(&e.buffer, ber::kSequence, e.buffer.used, ber::LengthForm::longForm), 0);
    ASSERT_EQ(ber::insertFixed32(&e.buffer, ber::kTimeTicks, 0x01020304), 0);
    EXPECT_EQ(e.bytes(), (Bytes{0x43, 0x04, 0x01, 0x02, 0x03, 0x04, 0x30, 0x82, 0x00, 0x06, 0x02, 0x01, 0x01, 0x02,
                                0x01, 0x02}));
}

// The string element takes 2 + 100 bytes and the integer 3, which makes 105. The text at the end
// must be intact after both the growth and the later insertion in front.
TEST(BerBuffer, GrowsPastItsFirstSizeKeepingEveryByte) {
    Encoded e;  // 16 bytes at first
    const std::string text(100, 'g');
    ASSERT_EQ(ber::insertOctetString(&e.buffer, text.data(), text.size()), 0);
    ASSERT_EQ(ber::insertInteger(&e.buffer, 5), 0);
    const Bytes b = e.bytes();
    ASSERT_EQ(b.size(), 105u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 5), (Bytes{0x02, 0x01, 0x05, 0x04, 0x64}));
    EXPECT_EQ(std::string(b.begin() + 5, b.end()), text);
}

}  // namespace
