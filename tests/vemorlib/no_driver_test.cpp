// The object model on a host without the controller driver: the device node
// is forced (the seam chooses once per process, so this runs alone).
#include <rqdx/rqdx_driver.h>
#include <vemorlib/vemor.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

namespace {

class RealNode : public ::testing::Environment {
public:
    void SetUp() override { setenv("RQDX_DRIVER", "real", 1); }
};
const auto* const g_realNode = ::testing::AddGlobalTestEnvironment(new RealNode);

TEST(NoDriver, OpeningTheRootFailsWithTheInitialisationCode) {
    if (access(rqdx::kDeviceNode, F_OK) == 0) GTEST_SKIP() << "this host has a controller driver";
    CRoot root;
    EXPECT_FALSE(root.Open(0));
    EXPECT_EQ(root.GetError(), vemorErrInitFailed);  // the console shows M4006 and ends
    EXPECT_EQ(CRoot::GetUseCount(), 0);
    CRoot again;
    EXPECT_FALSE(again.Open(1));
    EXPECT_EQ(again.GetError(), 0x04000002u);
}

}  // namespace
