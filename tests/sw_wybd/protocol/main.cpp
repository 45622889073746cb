// The protocol tests run under the wrapped account databases, on an
// emulated controller of their own.
#include "wrapped_accounts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    accounts::runWrapped(argv);
    if (!accounts::directory().empty() && !std::getenv("RQDX_DRIVER"))
        ::setenv("RQDX_DRIVER", (accounts::directory() + "/controller.json").c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
