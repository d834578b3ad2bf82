// Where timers come on the tick clock: up to a twentieth of the interval early or late, so
// that a one-second tick moves onto the whole second and stays there; never two within
// 95 % of the interval; as many as the interval says in the long run; and the ticks a busy
// thread missed come as one, the rhythm going on from it a whole interval later.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "debug/DebugChannels.h"
#include "win/display.h"
#include "win/modal.h"
#include "win/win32.h"

namespace {

// A clock that moves only while the core waits: to the deadline it waits for, and then on
// by the next of `lateness`, as a machine wakes a little after it was asked to.
class LateClock final : public win::Display {
public:
    std::uint64_t now = 0;
    std::vector<std::uint64_t> lateness{0};
    std::size_t wakes = 0;

    std::uint64_t TickMilliseconds() override { return now; }
    std::int64_t WallSeconds() override { return 1'800'000'000; }
    POINT DialogBaseUnits(const char*, int) override { return {6, 13}; }
    POINT TextExtent(const char*, int, const std::string&, int) override { return {0, 0}; }
    RECT WorkArea() override { return {0, 0, 640, 480}; }
    void WindowChanged(HWND, win::Change) override {}
    void Wait(std::optional<std::uint64_t> deadline) override {
        if (!deadline) throw std::runtime_error("the core waits with no timer");
        now = std::max(now, *deadline) + lateness[wakes++ % lateness.size()];
    }
};

LateClock* g_clock;
std::vector<std::uint64_t> g_taken;            // when each tick was dispatched
std::function<void(std::size_t)> g_onTick;     // runs at each tick, given its number from 0

void Record(HWND, UINT, UINT_PTR, DWORD time) {
    g_taken.push_back(time);
    if (g_onTick) g_onTick(g_taken.size() - 1);
}

class Timers : public testing::Test {
protected:
    void SetUp() override {
        g_clock = &clock;
        g_taken.clear();
        g_onTick = nullptr;
        win::InstallDisplay(&clock);
    }
    void TearDown() override {
        g_onTick = nullptr;
        EXPECT_EQ(win::CurrentContents().timers, 0U);
        win::InstallDisplay(nullptr);
    }

    // A timer without a window set at `start`, run until `count` ticks have come, and killed.
    void Run(std::uint64_t start, UINT interval, std::size_t count) {
        clock.now = start;
        const UINT_PTR id = SetTimer(nullptr, 0, interval, Record);
        ASSERT_NE(id, 0U);
        while (g_taken.size() < count) {
            MSG msg;
            ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
            ASSERT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
            DispatchMessageA(&msg);
        }
        KillTimer(nullptr, id);
    }

    LateClock clock;
};

struct Placement {
    const char* what;
    std::uint64_t start;                // when the timer is set
    UINT interval;
    std::vector<std::uint64_t> lateness;  // of the clock's wakes, in turn
    std::optional<std::size_t> settledBy;  // the first tick on a multiple of the interval; none: never moved
};

// From any phase the ticks step at most a twentieth of the interval a tick toward the
// nearest multiple of the interval, and from there come on it, however late the clock wakes
// (within that twentieth); never two within 95 % of the interval, never more than 105 %
// apart plus the clock's lateness.
TEST_F(Timers, ATickMovesOntoTheWholeSecondAndStaysThere) {
    const Placement cases[] = {
        {"set on the second", 5000, 1000, {0}, 0},
        {"30 ms past: the first tick is already on the second", 5030, 1000, {0}, 0},
        {"30 ms before: the first tick is already on the second", 4970, 1000, {0}, 0},
        {"50 ms past: a twentieth, just within", 5050, 1000, {0}, 0},
        {"51 ms past: one step, then on the second", 5051, 1000, {0}, 1},
        {"300 ms past: steps back", 5300, 1000, {0}, 5},
        {"half a second: steps back", 5500, 1000, {0}, 9},
        {"700 ms past: steps on to the next second", 5700, 1000, {0}, 5},
        {"a clock that wakes up to 7 ms late", 5300, 1000, {3, 0, 7, 1, 0, 5}, 6},
        {"a clock that wakes 40 ms late every time", 5000, 1000, {40}, 0},
        {"a 100 ms timer moves onto tenths", 5033, 100, {0}, 6},
        {"a 1.5 s timer onto multiples of 1.5 s", 7000, 1500, {0}, 6},
        {"a 10 ms timer has no twentieth to move by", 5003, 10, {0}, std::nullopt},
    };
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.what);
        g_taken.clear();
        clock.lateness = c.lateness;
        clock.wakes = 0;
        const std::size_t settled = c.settledBy.value_or(0);
        const std::size_t count = settled + 40;
        Run(c.start, c.interval, count);
        if (HasFatalFailure()) return;
        std::uint64_t mostLate = 0;
        for (const std::uint64_t l : c.lateness) mostLate = std::max(mostLate, l);
        const std::uint64_t slack = c.interval / 20;
        std::uint64_t previous = c.start;
        for (std::size_t i = 0; i < g_taken.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "tick " << i << " at " << g_taken[i]);
            const std::uint64_t gap = g_taken[i] - previous;
            EXPECT_GE(gap, c.interval - slack);
            EXPECT_LE(gap, c.interval + slack + mostLate);
            const std::uint64_t pastMultiple = g_taken[i] % c.interval;
            if (c.settledBy && i >= settled) EXPECT_LE(pastMultiple, mostLate);
            else EXPECT_GT(pastMultiple, mostLate);
            previous = g_taken[i];
        }
        // The long run: one an interval, for as many intervals as went by once settled.
        const std::uint64_t settledSpan = g_taken.back() - g_taken[settled];
        EXPECT_EQ((settledSpan + c.interval / 2) / c.interval, count - 1 - settled);
    }
}

// A tick that keeps the thread busy past several more is followed by one tick for all of
// them, at once, and the next comes a whole interval after that one, as ever: only a tick
// on time is placed. Then the ticks move back onto the second.
TEST_F(Timers, TicksMissedWhileBusyComeAsOneAndTheRhythmGoesOnFromIt) {
    g_onTick = [](std::size_t tick) {
        if (tick == 1) g_clock->now += 4500;  // the tick at 7 s keeps the thread until 11.5 s
    };
    Run(5000, 1000, 15);
    ASSERT_GE(g_taken.size(), 15U);
    EXPECT_EQ(g_taken[0], 6000U);
    EXPECT_EQ(g_taken[1], 7000U);
    EXPECT_EQ(g_taken[2], 11500U);  // one for those due at 8, 9, 10 and 11 s
    EXPECT_EQ(g_taken[3], 12500U);  // a whole interval on, not nearer the second
    for (std::size_t i = 4; i < g_taken.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(g_taken[i] - g_taken[i - 1], 950U);
        EXPECT_LE(g_taken[i] - g_taken[i - 1], 1050U);
    }
    EXPECT_EQ(g_taken.back() % 1000, 0U);  // back on the second within ten ticks
}

// A tick late by less than its interval missed none: the next is placed as usual, back on
// the second, though no sooner than 95 % of the interval after the late one.
TEST_F(Timers, ATickLateByLessThanItsIntervalIsFollowedByOnePlacedAsUsual) {
    g_onTick = [](std::size_t tick) {
        if (tick == 2) g_clock->now += 1030;  // the tick at 8 s keeps the thread until 9.03 s
    };
    Run(5000, 1000, 6);
    const std::vector<std::uint64_t> expected{6000, 7000, 8000, 9030, 10000, 11000};
    EXPECT_EQ(g_taken, expected);
}

class WindowTimers : public coretest::CoreTest {};

// A window's timer set again is placed from the moment it is set, not from its old rhythm.
TEST_F(WindowTimers, ATimerSetAgainStartsFromWhenItIsSet) {
    g_taken.clear();
    const HWND main = Create(coretest::kMainTemplate);
    display.now = 5300;
    ASSERT_EQ(SetTimer(main, 3, 1000, Record), 3U);
    display.now = 5700;
    ASSERT_EQ(SetTimer(main, 3, 1000, Record), 3U);
    for (int i = 0; i < 5 && g_taken.empty(); ++i) win::PumpMessage();  // painting first
    EXPECT_EQ(g_taken, std::vector<std::uint64_t>{6750});  // 6.7 s, a twentieth nearer 7 s
    EXPECT_TRUE(KillTimer(main, 3));
    EXPECT_FALSE(KillTimer(main, 3));
}

std::vector<std::string> g_lines;
void Keep(const char* line) { g_lines.emplace_back(line); }

// The timer channel tells a timer set and killed, each tick's lateness, where the next is
// placed, and ticks missed and coalesced; off, it tells nothing.
TEST_F(Timers, TheTimerChannelTellsWhenEachCameAndWhatWasMissed) {
    g_lines.clear();
    debug::SetSink(Keep);
    g_onTick = [](std::size_t tick) {
        if (tick == 0) debug::SetChannels(static_cast<unsigned>(debug::Channel::Timer));
        if (tick == 1) g_clock->now += 3300;  // 7.2 s until 10.5 s
    };
    Run(5300, 1000, 4);
    debug::SetChannels(0);
    debug::SetSink(nullptr);
    // Nothing before the channel was on: the set and the first tick went unsaid.
    const std::vector<std::string> expected{
        "telvarin[timer]: 0/0x7000 came at 7200, 0 ms late; next at 8150 (-50 ms)",
        "telvarin[timer]: 0/0x7000 came at 10500, 2350 ms late: 2 ticks missed, coalesced into this one; next at 11500",
        "telvarin[timer]: 0/0x7000 came at 11500, 0 ms late; next at 12450 (-50 ms)",
        "telvarin[timer]: killed 0/0x7000",
    };
    EXPECT_EQ(g_lines, expected);
}

}  // namespace
