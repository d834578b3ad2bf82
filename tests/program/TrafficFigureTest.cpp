// The idle rule's figure: bytes moved over the newest history entries, scaled to the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "monitor/TrafficFigure.h"

namespace {

constexpr DWORD kLargest = 0xFFFFFFFF;

struct FigureCase {
    std::string name;
    std::vector<DWORD> entries;  // newest first; the rest of the history is 0
    int considered;
    std::int32_t windowMinutes;
    DWORD expected;
};
void PrintTo(const FigureCase& c, std::ostream* os) { *os << c.name; }

// Every run a new connection, each a little smaller than the one before: all restarts.
std::vector<DWORD> Restarts(DWORD newest, int count) {
    std::vector<DWORD> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) entries.push_back(newest + static_cast<DWORD>(k));
    return entries;
}

class TrafficFigureTable : public testing::TestWithParam<FigureCase> {};

TEST_P(TrafficFigureTable, Figure) {
    const FigureCase& c = GetParam();
    TrafficHistory history;
    std::copy(c.entries.begin(), c.entries.end(), history.entries.begin());
    EXPECT_EQ(TrafficFigure(history, c.considered, c.windowMinutes), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    TrafficFigure, TrafficFigureTable,
    testing::Values(
        // 400 bytes over the 4 seconds five entries span, scaled to 300 seconds.
        FigureCase{"SteadyTrafficScaledFromTheSpanToTheWindow", {500, 400, 300, 200, 100}, 5, 5, 30000},
        FigureCase{"IdleLink", {7, 7, 7, 7, 7}, 5, 5, 0},
        // 30, then 20 from zero (restart below 1000), then 100: 150 bytes in 3 s, to 60 s.
        FigureCase{"CounterRestartCountsTheNewerValue", {50, 20, 1000, 900}, 4, 1, 3000},
        // A total that wrapped counts as a restart: 5 bytes, not 21.
        FigureCase{"WrappedTotalCountsAsARestart", {5, 0xFFFFFFF0}, 2, 1, 300},
        // 1 byte in 7 s is 60/7 = 8.57 bytes a minute.
        FigureCase{"RoundsDown", {1, 0, 0, 0, 0, 0, 0, 0}, 8, 1, 8},
        // The jump below the third entry is outside the span.
        FigureCase{"OnlyTheConsideredEntriesCount", {10, 10, 10, 0}, 3, 1, 0},
        FigureCase{"OneEntryCannotJudge", {0}, 1, 5, kLargest},
        FigureCase{"NoEntriesGiveZero", {100, 0}, 0, 5, 0},
        FigureCase{"JustBelowTheLargest", {0xFFFFFFFE}, 61, 1, 0xFFFFFFFE},
        // 1 (restart) + 0xFFFFFFFF = 2^32 bytes in 2 s: far past 32 bits.
        FigureCase{"SaturatesInsteadOfWrapping", {1, 0xFFFFFFFF, 0}, 3, 1, kLargest},
        // 2^38 + 170 bytes times 60 x 2^24 passes 2^64 before the division.
        FigureCase{"SaturatesPastSixtyFourBits", Restarts(1535630677, 180), 180, 1 << 24, kLargest}),
    [](const testing::TestParamInfo<FigureCase>& info) { return info.param.name; });

}  // namespace
