/*
 * Probes the simulated traffic model from outside, through TrafficAt alone, which turns a seed, a
 * line speed and a time in milliseconds into counters. Watch samples it once per virtual second
 * and folds the differences between neighbouring samples into a Timeline of bursts and pauses. The
 * tests then check that Timeline, or single samples, against bounds. No real time passes and the
 * tests share no state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ras/simulated/SimulatedLine.h"
#include "ras/simulated/TrafficModel.h"

namespace {

using ras::TrafficAt;
using ras::TrafficCounters;

// What a second-by-second look at a connection shows: the stretches where bytes came down
// and the stretches of stillness between them.
struct Timeline {
    // Filled in step with transferBytes, so both have the same length. A pause still running when
    // the watch ends is left out.
    std::vector<std::int64_t> stillSeconds;       // each pause after the first transfer, whole seconds
    std::vector<std::uint64_t> transferBytes;     // received in each burst but the last, which may go on
    std::uint64_t fastestSecond = 0;
    bool sentStayedBelowReceived = true;
    bool countersNeverFell = true;
    bool ratiosInRange = true;
};

// The accepted ranges leave a gap between 5 and 30, so the incoming ratio alone tells the two
// kinds of page apart.
bool RatiosInRange(const TrafficCounters& t) {
    const bool textLike = t.compressionRatioIn >= 30 && t.compressionRatioIn <= 65 && t.compressionRatioOut >= 20 &&
                          t.compressionRatioOut <= 50;
    const bool compressed = t.compressionRatioIn <= 5 && t.compressionRatioOut <= 5;
    return textLike || compressed;
}

Timeline Watch(std::uint64_t seed, std::uint32_t bps, std::int64_t seconds) {
    Timeline timeline;
    TrafficCounters previous = TrafficAt(seed, bps, 0);
    std::int64_t still = 0;
    std::uint64_t burst = 0;
    bool seenTraffic = false;
    for (std::int64_t s = 1; s <= seconds; ++s) {
        const TrafficCounters now = TrafficAt(seed, bps, s * 1000);
        // The flags are only ever and-ed, so one bad second leaves them false for the whole watch.
        timeline.countersNeverFell &= now.received >= previous.received && now.sent >= previous.sent;
        const std::uint64_t received = now.received - previous.received;
        timeline.fastestSecond = std::max(timeline.fastestSecond, received);
        // Before the first byte both counters are still equal at zero, which the strict comparison
        // would reject.
        if (now.received > 0) {
            timeline.sentStayedBelowReceived &= now.sent < now.received;
            timeline.ratiosInRange &= RatiosInRange(now);
        }
        if (received > 0) {
            // A burst is closed only when the next one begins. Receiving 0, 500, 300, 0, 0, 700
            // bytes in successive seconds records a pause of 2 and a burst of 800 on reaching the
            // 700, which then opens a new burst. seenTraffic keeps the quiet before the first
            // transfer out.
            if (still > 0 && seenTraffic) {
                timeline.stillSeconds.push_back(still);
                timeline.transferBytes.push_back(burst);
                burst = 0;
            }
            still = 0;
            burst += received;
            seenTraffic = true;
        } else {
            ++still;
        }
        previous = now;
    }
    return timeline;
}

TEST(TrafficModel, BrowsesInBurstsAtLineRateWithPausesBetween) {
    for (const std::uint32_t bps : ras::kLineSpeeds) {
        for (const std::uint64_t seed : {1u, 42u, 0xDEADBEEFu}) {
            SCOPED_TRACE(testing::Message() << bps << " bps, seed " << seed);
            const Timeline t = Watch(seed, bps, std::int64_t{3} * 3600);
            EXPECT_TRUE(t.countersNeverFell);
            EXPECT_TRUE(t.sentStayedBelowReceived);
            EXPECT_TRUE(t.ratiosInRange);
            // The two bounds together require the line to be filled but not exceeded: at 33600 bps
            // the fastest second must bring 3358 to 3361 bytes.
            EXPECT_LE(t.fastestSecond, bps / 10 + 1);
            EXPECT_GE(t.fastestSecond, bps / 10 - 2);

            // Fatal, because the minimum and maximum below are dereferenced and an empty vector
            // has neither.
            ASSERT_GT(t.stillSeconds.size(), 20u);
            // Seconds seen from outside: a pause may look a second shorter or longer.
            EXPECT_GE(*std::min_element(t.stillSeconds.begin(), t.stillSeconds.end()), 4);
            EXPECT_LE(*std::max_element(t.stillSeconds.begin(), t.stillSeconds.end()), 601);
            EXPECT_TRUE(std::any_of(t.stillSeconds.begin(), t.stillSeconds.end(), [](auto s) { return s >= 180; }))
                << "nobody stepped away in three hours";
            // Multiplying avoids a rounded division: of 30 pauses, 9 long ones pass (27 < 30) and
            // 10 do not.
            const auto awayCount = std::count_if(t.stillSeconds.begin(), t.stillSeconds.end(),
                                                 [](auto s) { return s > 61; });
            EXPECT_LT(awayCount * 3, static_cast<long>(t.stillSeconds.size())) << "away more often than reading";

            ASSERT_FALSE(t.transferBytes.empty());
            EXPECT_GE(*std::min_element(t.transferBytes.begin(), t.transferBytes.end()), 15u * 1024);
            EXPECT_LE(*std::max_element(t.transferBytes.begin(), t.transferBytes.end()), 400u * 1024);
        }
    }
}

TEST(TrafficModel, FirstPageComesAfterASecondOrThree) {
    for (const std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(seed);
        const TrafficCounters beforeFirst = TrafficAt(seed, 33600, 1000);
        EXPECT_EQ(beforeFirst.received, 0u);
        EXPECT_EQ(beforeFirst.sent, 0u);
        EXPECT_EQ(beforeFirst.compressionRatioIn, 0u);
        EXPECT_EQ(beforeFirst.compressionRatioOut, 0u);
        EXPECT_GT(TrafficAt(seed, 33600, 4000).received, 0u);
    }
}

TEST(TrafficModel, RequestsGoUpAlongsideEachDownload) {
    // Within a transfer the upload is a few hundred bytes plus a fortieth of the download.
    const Timeline t = Watch(9, 50666, 3600);
    // The same instant as the last sample Watch takes, so the transfers counted there belong to
    // these totals.
    const TrafficCounters hour = TrafficAt(9, 50666, 3'600'000);
    // One more than the recorded pauses, for the last burst, which no later burst has closed.
    const std::uint64_t transfers = t.stillSeconds.size() + 1;
    // Each whole transfer's request counts; the one cut off by the hour may count in part.
    EXPECT_GE(hour.sent + transfers, hour.received / 40 + 200 * (transfers - 1));
    // With 10 transfers and 400000 bytes received, the upload may lie between 11790 and 18001
    // bytes. The lower bound allows one byte per transfer for rounding.
    EXPECT_LE(hour.sent, hour.received / 40 + 800 * transfers + 1);
}

TEST(TrafficModel, ReportsSeveralCompressionRatios) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
    for (std::int64_t s = 0; s < 3600; s += 10) {
        const TrafficCounters t = TrafficAt(11, 44000, s * 1000);
        // Samples before the first byte carry zero ratios, which would otherwise pass for a
        // picture below.
        if (t.received > 0) seen.emplace_back(t.compressionRatioIn, t.compressionRatioOut);
    }
    // std::unique drops only neighbouring duplicates, so the pairs have to be sorted first.
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_GT(seen.size(), 2u);
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](auto r) { return r.first >= 30; })) << "no text-like page";
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](auto r) { return r.first <= 5; })) << "no picture";
}

// Every process must compute the same counters from the same stored seed.
TEST(TrafficModel, IsTheSameForTheSameSeed) {
    for (const std::int64_t ms : {0LL, 1LL, 5'000LL, 600'000LL, 7'200'000LL}) {
        SCOPED_TRACE(ms);
        const TrafficCounters a = TrafficAt(77, 31200, ms), b = TrafficAt(77, 31200, ms);
        EXPECT_EQ(a.received, b.received);
        EXPECT_EQ(a.sent, b.sent);
        EXPECT_EQ(a.compressionRatioIn, b.compressionRatioIn);
    }
    // Neighbouring seeds must diverge too, or a model that ignored its seed would pass the checks
    // above.
    EXPECT_NE(TrafficAt(77, 31200, 3'600'000).received, TrafficAt(78, 31200, 3'600'000).received);
}

TEST(TrafficModel, CountsPastThirtyTwoBits) {
    // The first factor is 64-bit because the product, 5184000000, does not fit in 32 bits.
    const std::int64_t sixtyDaysMs = std::int64_t{60} * 24 * 3600 * 1000;
    const TrafficCounters t = TrafficAt(5, 50666, sixtyDaysMs);
    EXPECT_GT(t.received, UINT32_MAX);
    // An hour later the counter must have grown further, so it has not stuck at some ceiling.
    EXPECT_GT(TrafficAt(5, 50666, sixtyDaysMs + 3'600'000).received, t.received);
}

TEST(TrafficModel, NothingMovesBeforeTheConnection) {
    for (const std::int64_t ms : {0LL, -1LL, -100'000LL}) {
        const TrafficCounters t = TrafficAt(3, 33600, ms);
        EXPECT_EQ(t.received + t.sent + t.compressionRatioIn + t.compressionRatioOut, 0u) << ms;
    }
}

}  // namespace
