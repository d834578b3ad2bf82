/*
 * Checks ParseNumber against a table of texts: leading white space and one sign are accepted,
 * reading stops at the first non-digit, and larger values wrap, so 4294967301 gives 4294967301 -
 * 2^32 = 5.
 */
#include <gtest/gtest.h>

#include "app/MonitorSettings.h"

TEST(ParseNumber, TakesTextsAsAtoiDoesIn32Bits) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"", 0},
        {"15", 15},
        {" 12abc", 12},
        {"\t\n\v\f\r 8", 8},
        {"-5", -5},
        {"+7", 7},
        {"+-5", 0},
        {"- 5", 0},
        {"abc", 0},
        {"2147483647", 2147483647},
        {"2147483648", -2147483647 - 1},
        {"4294967296", 0},
        {"4294967301", 5},
        {"-2147483648", -2147483647 - 1},
        {"99999999999", 1215752191},  // 99999999999 mod 2^32
    };
    for (const auto& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << "'" << c.text << "'";
}
