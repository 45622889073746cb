#include <vector>

#include "key_normalise.h"
#include "screen_fixture.h"

using screen_test::CountEndOfInput;
using screen_test::endOfInputCalls;

namespace {

class KeyboardTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        endOfInputCalls = 0;
        SetEndOfInputHandler(CountEndOfInput);
    }
    void TearDown() override {
        SetEndOfInputHandler(nullptr);
        ScreenTest::TearDown();
    }
};

struct DecodeCase {
    const char* name;
    std::vector<std::vector<int>> bursts;
    std::vector<int> keys;  // what successive GetKey calls give
};

}  // namespace

TEST_F(KeyboardTest, DecoderTable) {
    const DecodeCase cases[] = {
        {"plain keys", {{'a'}, {13}}, {'a', 13}},
        {"lone escape", {{27}, {'a'}}, {27, 'a'}},
        {"escape and a key at once", {{27, 'a'}}, {353}},
        {"escape, escape and a key at once", {{27, 27, 'a'}}, {609}},
        {"escape and a curses key at once", {{27, 259}}, {515}},
        {"zero prefix", {{0, 59}}, {315}},
        {"224 prefix", {{224, 71}}, {327}},
        {"prefixed escape", {{0, 27}}, {283}},
        {"lone zero", {{0}, {'x'}}, {0, 'x'}},
        {"lone 224", {{224}, {'x'}}, {224, 'x'}},
        {"escape then zero prefix at once", {{27, 0, 59}}, {571}},
        {"keys of one burst one after another", {{'a', 'b'}, {'c'}}, {'a', 'b', 'c'}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartScreen();
        for (const auto& b : c.bursts) display->PushBurst(b);
        std::vector<int> got;
        for (std::size_t i = 0; i < c.keys.size(); ++i) got.push_back(GetKey());
        EXPECT_EQ(got, c.keys);
        EXPECT_EQ(display->BurstsLeft(), 0u);
        EXPECT_EQ(endOfInputCalls, 0);
    }
}

TEST_F(KeyboardTest, PollKeyQueuesOnlyWhatHasArrived) {
    EXPECT_EQ(PollKey(), 0);
    display->PushBurst({'a', 'b'});
    EXPECT_EQ(PollKey(), 0);  // the burst is not there yet
    EXPECT_EQ(PollKey(), 1);
    EXPECT_EQ(PollKey(), 1);
    EXPECT_EQ(PollKey(), 0);
    EXPECT_EQ(GetKey(), 'a');
    EXPECT_EQ(GetKey(), 'b');
}

TEST_F(KeyboardTest, FlushDiscardsWaitingKeysWithoutBlocking) {
    // A blocking read with nothing scripted is end of input, so a flush that
    // waited for a key after the trailing prefix would call the handler.
    display->PushBurst({'x'});
    display->PushBurst({'y', 'z', 0});
    EXPECT_EQ(GetKey(), 'x');
    EXPECT_EQ(PollKey(), 0);
    EXPECT_EQ(PollKey(), 1);  // y arrives, z and 0 with it
    EXPECT_EQ(FlushKeys(), 0);
    EXPECT_EQ(endOfInputCalls, 0);
    EXPECT_EQ(display->BurstsLeft(), 0u);
    display->PushBurst({'n'});
    EXPECT_EQ(GetKey(), 'n');
}

TEST_F(KeyboardTest, FlushWithA224PrefixLast) {
    display->PushBurst({'a', 224});
    EXPECT_EQ(PollKey(), 0);
    EXPECT_EQ(PollKey(), 1);
    FlushKeys();
    EXPECT_EQ(display->BurstsLeft(), 0u);
    EXPECT_EQ(endOfInputCalls, 0);
}

TEST_F(KeyboardTest, TheRingNeverOverflows) {
    std::vector<int> many;
    for (int i = 0; i < 15; ++i) many.push_back('a' + i);
    display->PushBurst(many);
    PollKey();  // the quiet poll before the burst
    int polled = 0;
    for (int i = 0; i < 15; ++i) polled += PollKey();
    EXPECT_EQ(polled, 15);  // a full ring reports its waiting key
    std::vector<int> got;
    for (int i = 0; i < 15; ++i) got.push_back(GetKey());
    EXPECT_EQ(got, many);  // none lost or overwritten
}

TEST_F(KeyboardTest, EndOfInputCallsTheHandlerAndGivesEscape) {
    EXPECT_EQ(GetKey(), 27);
    EXPECT_EQ(endOfInputCalls, 1);
}

TEST_F(KeyboardTest, EndOfInputIsKnownUntilTheNextKey) {
    EXPECT_EQ(KeyboardHasEnded(), 0);
    EXPECT_EQ(GetKey(), 27);
    EXPECT_EQ(KeyboardHasEnded(), 1);  // that Escape was no key
    display->PushBurst({'a'});
    EXPECT_EQ(GetKey(), 'a');
    EXPECT_EQ(KeyboardHasEnded(), 0);
}

TEST(KeyNormalise, LinuxKeysTable) {
    using pavona::kDropKey;
    using pavona::NormaliseTerminalKey;
    const struct {
        int code;
        const char* name;
        int expected;
    } cases[] = {
        {'a', nullptr, 'a'},
        {13, nullptr, 13},
        {258, nullptr, 258},          // down
        {274, nullptr, 274},          // F10
        {330, nullptr, 328},          // Delete
        {331, nullptr, 329},          // Insert
        {343, nullptr, 13},           // keypad Enter
        {383, nullptr, 521},          // Shift+Delete
        {410, nullptr, kDropKey},     // resize
        {409, nullptr, kDropKey},     // mouse
        {560, "kHOM5", 515},
        {555, "kEND5", 516},
        {570, "kPRV5", 517},
        {565, "kNXT5", 518},
        {575, "kRIT5", 519},
        {545, "kLFT5", 520},
        {530, "kDC5", 522},
        // Extended codes curses numbers afresh per terminal: dropped even
        // when the number is one of the widgets' fixed codes.
        {515, "kDC3", kDropKey},
        {520, "kEND3", kDropKey},
        {522, "kUP5", kDropKey},
        {600, nullptr, kDropKey},
    };
    for (const auto& c : cases) EXPECT_EQ(NormaliseTerminalKey(c.code, c.name), c.expected) << c.code;
}
