// Outcomes for test_exit_codes.sh; never run as part of the suite on its own.
#include <gtest/gtest.h>

TEST(Probe, Passes) {
    EXPECT_EQ(1 + 1, 2);
}

TEST(Probe, Skips) {
    GTEST_SKIP() << "the probe's rig is missing";
}

TEST(Probe, Fails) {
    EXPECT_EQ(1 + 1, 3) << "the probe fails on purpose";
}
