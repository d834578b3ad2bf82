// The library picks its default service from TELVARIN_RAS on first use. These tests put
// their own services in place, and the default must never be the line of whoever runs them.
#include <gtest/gtest.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    setenv("TELVARIN_RAS", "none", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
