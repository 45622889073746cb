// The request path stays cheap while nobody else changes the state: the
// world is kept in memory, and checking that it is current costs a lock and
// two small system calls, not a parse.
#include <algorithm>
#include <chrono>

#include "test_support.h"

namespace rqdxemu::test {
namespace {

class Speed : public EmulatorTest {};

TEST_F(Speed, AnUnchangedStateIsNotReadAgainForEachCommand) {
    setPreset("default");
    Device d(state_);
    std::uint8_t data[36];
    constexpr int kRuns = 2000;
    std::vector<double> micros;
    micros.reserve(kRuns);
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const CommandResult r = command(d, 0, 0x04, 0xFFFF, data, sizeof data);
        const auto end = std::chrono::steady_clock::now();
        ASSERT_EQ(r.status, 1);
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::nth_element(micros.begin(), micros.begin() + kRuns / 2, micros.end());
    const double median = micros[kRuns / 2];
    RecordProperty("median_microseconds", std::to_string(median));
    std::printf("median of %d cache-information commands: %.2f us\n", kRuns, median);
#if defined(__SANITIZE_ADDRESS__)
    constexpr double kLimit = 200;
#else
    // Reading the state file again would cost hundreds of microseconds; the
    // aim for the cached path is under 10.
    constexpr double kLimit = 50;
#endif
    EXPECT_LT(median, kLimit);
}

}  // namespace
}  // namespace rqdxemu::test
