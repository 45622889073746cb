// The geometry of a host drive the controller gives none for.
#include <vemorlib/controller.h>

#include <gtest/gtest.h>

namespace {

TEST(CapacityToGeometry, TakesTheFirstFormWithinAThousandAndTwentyFourCylinders) {
    struct Case {
        std::uint64_t sectors;
        std::uint32_t cylinders;
        std::uint8_t heads, sectorsPerTrack;
    };
    const Case cases[] = {
        {0, 0, 64, 32},
        {64 * 32 * 1024, 1024, 64, 32},
        {64 * 32 * 1025, 262, 127, 63},
        {127 * 63 * 1024, 1024, 127, 63},
        {127 * 63 * 1025, 510, 255, 63},
        {20000000, 1244, 255, 63},
        {0x100000000ull * 4, 1069397, 255, 63},  // cylinders are not bounded in the last form
    };
    for (const Case& k : cases) {
        HostDriveGeometry g;
        CController::CapacityToGeometry(k.sectors, &g);
        EXPECT_EQ(g.cylinders, k.cylinders) << k.sectors;
        EXPECT_EQ(g.heads, k.heads) << k.sectors;
        EXPECT_EQ(g.sectorsPerTrack, k.sectorsPerTrack) << k.sectors;
    }
    CController::CapacityToGeometry(1, nullptr);
}

}  // namespace
