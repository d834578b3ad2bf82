// The idle rule's figure: the bytes moved between two running totals.
#include <gtest/gtest.h>

#include <string>

#include "monitor/TrafficFigure.h"

namespace {

struct FigureCase {
    std::string name;
    DWORD before;
    DWORD now;
    DWORD expected;
};
void PrintTo(const FigureCase& c, std::ostream* os) { *os << c.name; }

class TrafficFigureTable : public testing::TestWithParam<FigureCase> {};

TEST_P(TrafficFigureTable, Figure) {
    const FigureCase& c = GetParam();
    EXPECT_EQ(TrafficFigure(c.before, c.now), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    TrafficFigure, TrafficFigureTable,
    testing::Values(FigureCase{"WhatMovedBetweenTheTotals", 100, 170100, 170000},
                    FigureCase{"NothingMoved", 7000, 7000, 0},
                    FigureCase{"FromZero", 0, 512, 512},
                    // A new connection, or the counters started again: from zero.
                    FigureCase{"ATotalThatWentDownCountsFromZero", 1000000, 300, 300},
                    // The 32-bit counter wrapped: what it shows now, as from a restart.
                    FigureCase{"AWrappedTotalCountsFromZero", 0xFFFFFFF0, 5, 5},
                    FigureCase{"TheWholeRange", 0, 0xFFFFFFFF, 0xFFFFFFFF}),
    [](const testing::TestParamInfo<FigureCase>& info) { return info.param.name; });

}  // namespace
