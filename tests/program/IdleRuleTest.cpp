// Hanging up: the Disconnect button, and the idle rule that hangs up by itself once the
// traffic over the user's window falls to the threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Session.h"
#include "app/MonitorSettings.h"
#include "res/resource.h"

namespace {

using Handles = std::vector<HRASCONN>;

// The rule as the user sets it: the Settings dialog, ended with OK.
void SetIdleRule(Session& s, bool on, const std::string& threshold, const std::string& window) {
    ASSERT_TRUE(s.Click(IDC_SETTINGS));
    ASSERT_NE(s.FrontWindow(), s.MainWindow());
    s.Clear(IDC_IDLE_THRESHOLD);
    s.Type(IDC_IDLE_THRESHOLD, threshold);
    s.Clear(IDC_IDLE_WINDOW);
    s.Type(IDC_IDLE_WINDOW, window);
    if (s.Checked(IDC_IDLE_RULE) != on) s.Click(IDC_IDLE_RULE);
    ASSERT_TRUE(s.Click(IDOK));
    ASSERT_EQ(s.FrontWindow(), s.MainWindow());
}

// A connection whose counters grow by fixed amounts before every sampling run.
struct Flow {
    HRASCONN connection;
    DWORD receivedPerRun = 0;
    DWORD sentPerRun = 0;
    ScriptedRasService::Counters counters{};
};

// Runs the program second by second up to `until`.
void RunWithTraffic(Session& s, std::vector<Flow>& flows, std::chrono::milliseconds until) {
    while (s.Now() < until) {
        for (Flow& f : flows) {
            f.counters.received += f.receivedPerRun;
            f.counters.sent += f.sentPerRun;
            if (s.ras().Has(f.connection)) s.ras().SetCounters(f.connection, f.counters);
        }
        s.Advance(std::min<std::chrono::milliseconds>(1s, until - s.Now()));
    }
}

TEST(IdleRule, StartSwitchesTheRuleOffWhateverTheRecordHeld) {
    Session s;
    MonitorSettings.bIdleRule = 1;  // with an empty window it would hang up at every run
    const HRASCONN link = s.ras().Add("Work");
    s.Start();
    s.Advance(10s);
    EXPECT_EQ(s.ras().HangUps(), Handles{});
    EXPECT_TRUE(s.ras().Has(link));
}

// When the rule evaluates, seen through an idle link and a threshold of 0: every
// evaluation of a link up for a whole window hangs up. After the first hang-up another link
// comes up at `reconnectAt`; with a window, the evaluation that next comes finds it younger
// than the window and keeps it, and the one after, a window later, hangs it up at
// `secondAt`.
struct TimingCase {
    std::string name;
    std::string window;
    std::chrono::milliseconds okAt, firstAt, reconnectAt, secondAt;
    bool dialingMeanwhile;  // the next link is listed, but not connected, until reconnectAt
};
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class IdleRuleTiming : public testing::TestWithParam<TimingCase> {};

TEST_P(IdleRuleTiming, EvaluatesOnlyOnceTheWindowHasPassedAndALinkIsConnected) {
    const TimingCase& c = GetParam();
    Session s;
    const HRASCONN first = s.ras().Add("Work");
    s.Start();
    s.AdvanceTo(c.okAt);
    SetIdleRule(s, true, "0", c.window);

    s.AdvanceTo(c.firstAt - 1s);
    EXPECT_EQ(s.ras().HangUps(), Handles{});
    s.AdvanceTo(c.firstAt);
    ASSERT_EQ(s.ras().HangUps(), Handles{first});

    HRASCONN second{};
    if (c.dialingMeanwhile) second = s.ras().Add("Home", RASCS_Authenticate);
    s.AdvanceTo(c.reconnectAt - 500ms);
    if (c.dialingMeanwhile) s.ras().SetState(second, RASCS_Connected);
    else second = s.ras().Add("Home");

    s.AdvanceTo(c.secondAt - 1s);
    EXPECT_EQ(s.ras().HangUps(), Handles{first});
    s.AdvanceTo(c.secondAt);
    EXPECT_EQ(s.ras().HangUps(), (Handles{first, second}));
}

INSTANTIATE_TEST_SUITE_P(
    IdleRule, IdleRuleTiming,
    testing::Values(
        // OK at 10.5 s reads the wall clock as 10 s: due at 310 s, then 300 s after that (the
        // next link, up since 311 s, kept at 610 s), and 300 s after that.
        TimingCase{"FiveMinutes", "5", 10500ms, 310s, 311s, 910s, false},
        // Runs without a connected link do not evaluate: the one that finds it does, at once,
        // and keeps the link it has just found.
        TimingCase{"FiveMinutesLinkBackLate", "5", 10500ms, 310s, 700s, 1000s, false},
        TimingCase{"FiveMinutesLinkDialingUntilLate", "5", 10500ms, 310s, 700s, 1000s, true},
        TimingCase{"TwoMinutes", "2", 3s, 123s, 124s, 363s, false},
        TimingCase{"EmptyWindowEveryRunWithALink", "", 3s, 4s, 8s, 8s, false},
        // 40000000 x 60 wraps negative in 32 bits: every run is past the window.
        TimingCase{"WindowTimesSixtyWrapsNegative", "40000000", 3s, 4s, 8s, 8s, false}),
    [](const testing::TestParamInfo<TimingCase>& info) { return info.param.name; });

// The rule judges the traffic of the last window, which a link younger than the window has
// not had: such a link is kept at the evaluation that finds it so, and judged at the next
// one, a window later, on what it moved since. An idle link, 1 KB in the window the user
// sets with OK at 10.5 s (10 s by the wall clock); with a window of 1 the evaluations fall
// at 70 s, then a minute after the last one.
enum class Arrival {
    AfterNone,          // no connection until it comes
    AfterDialing,       // listed, but dialing, from the start until it connects
    InPlaceOfAnother,   // another link, up from the start, ends as it comes: no run without one
    AfterAnotherEnds,   // up from the start, but another link listed after it was the current
                        // one from 30.5 s until it ended
    BackOnTheSameHandle,  // the link up from the start is disconnected from 60.5 s until it is back
};

struct YouthCase {
    std::string name;
    std::string window;
    Arrival arrival;
    std::chrono::milliseconds foundAt;    // the run that first finds it connected
    std::chrono::milliseconds busyUntil;  // 1000 bytes a run up to then; 0: idle throughout
    std::chrono::milliseconds hungUpAt;
};
void PrintTo(const YouthCase& c, std::ostream* os) { *os << c.name; }

class IdleRuleYoungLink : public testing::TestWithParam<YouthCase> {};

TEST_P(IdleRuleYoungLink, JudgesALinkOnlyOnceItHasBeenUpForAWindow) {
    const YouthCase& c = GetParam();
    Session s;
    HRASCONN link{};
    HRASCONN other{};
    if (c.arrival == Arrival::AfterDialing) link = s.ras().Add("Work", RASCS_Authenticate);
    if (c.arrival == Arrival::InPlaceOfAnother) other = s.ras().Add("Home");
    if (c.arrival == Arrival::BackOnTheSameHandle || c.arrival == Arrival::AfterAnotherEnds) link = s.ras().Add("Work");
    s.Start();
    s.AdvanceTo(10500ms);
    // The edit takes no minus sign: such a window is written to the record after OK,
    // standing for what no keyboard gives.
    const bool typed = c.window.find('-') == std::string::npos;
    SetIdleRule(s, true, "1", typed ? c.window : "");
    if (!typed) std::strcpy(MonitorSettings.szIdleWindow, c.window.c_str());
    if (c.arrival == Arrival::BackOnTheSameHandle) {
        s.AdvanceTo(60500ms);
        s.ras().SetState(link, RASCS_Disconnected);
    }
    if (c.arrival == Arrival::AfterAnotherEnds) {
        s.AdvanceTo(30500ms);
        other = s.ras().Add("Home");
    }

    s.AdvanceTo(c.foundAt - 500ms);
    switch (c.arrival) {
    case Arrival::AfterNone: link = s.ras().Add("Work"); break;
    case Arrival::InPlaceOfAnother:
        s.ras().Remove(other);
        link = s.ras().Add("Work");
        break;
    case Arrival::AfterAnotherEnds: s.ras().Remove(other); break;
    case Arrival::AfterDialing:
    case Arrival::BackOnTheSameHandle: s.ras().SetState(link, RASCS_Connected); break;
    }
    std::vector<Flow> flows{{link, 1000, 0, {}}};
    RunWithTraffic(s, flows, std::max(c.busyUntil, s.Now()));
    flows[0].receivedPerRun = 0;

    RunWithTraffic(s, flows, c.hungUpAt - 1s);
    EXPECT_EQ(s.ras().HangUps(), Handles{});
    RunWithTraffic(s, flows, c.hungUpAt);
    EXPECT_EQ(s.ras().HangUps(), Handles{link});
}

INSTANTIATE_TEST_SUITE_P(
    IdleRule, IdleRuleYoungLink,
    testing::Values(
        // Five seconds old at 70 s: kept, and judged at 130 s.
        YouthCase{"DialedFiveSecondsBeforeTheCheck", "1", Arrival::AfterNone, 65s, 0s, 130s},
        YouthCase{"ConnectedFiveSecondsBeforeTheCheck", "1", Arrival::AfterDialing, 65s, 0s, 130s},
        // Judged on the minute after the check that kept it, not on its first busy seconds.
        YouthCase{"BusyOnlyWhileTooYoung", "1", Arrival::AfterNone, 65s, 70s, 130s},
        // Found after a stretch without a link, with the window long passed: the run that
        // finds it evaluates and keeps it.
        YouthCase{"FoundAfterAGap", "1", Arrival::AfterNone, 201s, 0s, 261s},
        YouthCase{"ConnectedAfterDialingLong", "1", Arrival::AfterDialing, 201s, 0s, 261s},
        YouthCase{"BackOnTheSameHandleAfterAGap", "1", Arrival::BackOnTheSameHandle, 201s, 0s, 261s},
        // Its age starts at the run that finds it, whatever was up before it.
        YouthCase{"InPlaceOfAnotherLink", "1", Arrival::InPlaceOfAnother, 65s, 0s, 130s},
        YouthCase{"BackOnTheSameHandle", "1", Arrival::BackOnTheSameHandle, 65s, 0s, 130s},
        YouthCase{"CurrentAgainWhenAnotherLinkEnds", "1", Arrival::AfterAnotherEnds, 65s, 0s, 130s},
        // With no window there is none to wait for: hung up at the run that finds it.
        YouthCase{"EmptyWindow", "", Arrival::AfterNone, 31s, 0s, 31s},
        YouthCase{"ZeroWindow", "0", Arrival::AfterNone, 31s, 0s, 31s},
        YouthCase{"NegativeWindow", "-5", Arrival::AfterNone, 31s, 0s, 31s},
        YouthCase{"NegativeWindowConnectedAfterDialing", "-5", Arrival::AfterDialing, 31s, 0s, 31s},
        // 40000000 x 60 wraps negative in 32 bits: every run is past the window, and every
        // link old enough.
        YouthCase{"WindowTimesSixtyWrapsNegative", "40000000", Arrival::AfterNone, 31s, 0s, 31s}),
    [](const testing::TestParamInfo<YouthCase>& info) { return info.param.name; });

TEST(IdleRule, AnEvaluationThatKeepsTheLinkStillStartsTheNextWindow) {
    Session s;
    const HRASCONN link = s.ras().Add("Work");
    s.Start();
    s.AdvanceTo(10500ms);
    SetIdleRule(s, true, "1", "5");
    std::vector<Flow> flows{{link, 10, 0}};
    RunWithTraffic(s, flows, 310s);  // 10 B/s is 3000 bytes a window: above 1 KB at 310 s

    // Idle from 311 s on; the next evaluation is a full window after the one at 310 s.
    s.AdvanceTo(609s);
    EXPECT_EQ(s.ras().HangUps(), Handles{});
    s.AdvanceTo(610s);
    EXPECT_EQ(s.ras().HangUps(), Handles{link});
}

TEST(IdleRule, OkAgainStartsTheWindowAfresh) {
    Session s;
    const HRASCONN link = s.ras().Add("Work");
    s.Start();
    s.AdvanceTo(10500ms);
    SetIdleRule(s, true, "0", "5");
    s.AdvanceTo(200500ms);
    ASSERT_TRUE(s.Click(IDC_SETTINGS));
    ASSERT_TRUE(s.Click(IDOK));  // nothing changed

    s.AdvanceTo(499s);
    EXPECT_EQ(s.ras().HangUps(), Handles{});
    s.AdvanceTo(500s);
    EXPECT_EQ(s.ras().HangUps(), Handles{link});
}

TEST(IdleRule, HangsUpUnderTheOpenSettingsDialogWithTheStoredValues) {
    Session s;
    const HRASCONN link = s.ras().Add("Work");
    s.Start();
    s.AdvanceTo(10500ms);
    SetIdleRule(s, true, "0", "5");

    s.AdvanceTo(300500ms);
    ASSERT_TRUE(s.Click(IDC_SETTINGS));
    const HWND dialog = s.FrontWindow();
    s.Click(IDC_IDLE_RULE);  // cleared and a longer window typed, neither stored yet
    s.Clear(IDC_IDLE_WINDOW);
    s.Type(IDC_IDLE_WINDOW, "60");

    s.AdvanceTo(309s);
    EXPECT_EQ(s.ras().HangUps(), Handles{});
    s.AdvanceTo(310s);
    EXPECT_EQ(s.ras().HangUps(), Handles{link});
    EXPECT_EQ(s.FrontWindow(), dialog);
    EXPECT_FALSE(IsWindowEnabled(s.MainWindow()));
    EXPECT_TRUE(s.Click(IDCANCEL));
}

// Steady traffic against the threshold. OK at 10.5 s; the runs go on up to `runTo`.
struct ThresholdCase {
    std::string name;
    std::string window;
    std::string threshold;
    bool typed;  // false: written to the record after OK, standing for what no keyboard gives
    DWORD receivedPerRun, sentPerRun;
    std::chrono::milliseconds runTo;
    bool hangsUp;
};
void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.name; }

class IdleRuleThreshold : public testing::TestWithParam<ThresholdCase> {};

TEST_P(IdleRuleThreshold, HangsUpWhenTheFigureIsAtMostTheThreshold) {
    const ThresholdCase& c = GetParam();
    Session s;
    const HRASCONN link = s.ras().Add("Work");
    s.Start();
    s.AdvanceTo(10500ms);
    SetIdleRule(s, true, c.typed ? c.threshold : "", c.window);
    if (!c.typed) std::strcpy(MonitorSettings.szIdleThreshold, c.threshold.c_str());
    std::vector<Flow> flows{{link, c.receivedPerRun, c.sentPerRun}};
    RunWithTraffic(s, flows, c.runTo);
    EXPECT_EQ(s.ras().HangUps(), c.hangsUp ? Handles{link} : Handles{});
}

// A window of 5 evaluates at 310 s over the traffic since OK: r bytes a run make r x 300.
INSTANTIATE_TEST_SUITE_P(
    IdleRule, IdleRuleThreshold,
    testing::Values(ThresholdCase{"EmptyThresholdIdleLink", "5", "", true, 0, 0, 310s, true},
                    ThresholdCase{"EmptyThresholdOneBytePerSecond", "5", "", true, 1, 0, 310s, false},
                    ThresholdCase{"BelowOneKilobyte", "5", "1", true, 2, 1, 310s, true},       // 900
                    ThresholdCase{"AboveOneKilobyte", "5", "1", true, 2, 2, 310s, false},      // 1200
                    ThresholdCase{"SentBytesCountToo", "5", "1", true, 0, 4, 310s, false},     // 1200
                    ThresholdCase{"EqualToTheThreshold", "5", "300", true, 1024, 0, 310s, true},  // 300 KB
                    ThresholdCase{"OneBytePerSecondAbove", "5", "300", true, 1025, 0, 310s, false},
                    // 2^22 KB is 2^32 bytes: 0 in 32 bits.
                    ThresholdCase{"KilobytesWrapToZero", "5", "4194304", true, 1, 0, 310s, false},
                    // -1 KB is 0xFFFFFC00 bytes, compared unsigned.
                    ThresholdCase{"NegativeIsAHugeThreshold", "5", "-1", false, 1000, 0, 310s, true},
                    // A window of 1 evaluates at 70 s: its minute's traffic, r x 60.
                    ThresholdCase{"OneMinuteWindowQuiet", "1", "1000", true, 10000, 0, 70s, true},   // 600000
                    ThresholdCase{"OneMinuteWindowBusy", "1", "1000", true, 20000, 0, 70s, false}),  // 1200000
    [](const testing::TestParamInfo<ThresholdCase>& info) { return info.param.name; });

// The figure comes from the first connection listed, whichever link it hangs up.
struct SampleLink {
    RASCONNSTATE state;
    DWORD receivedPerRun;
    bool statisticsFail;
};

struct SampleCase {
    std::string name;
    std::vector<SampleLink> links;  // in the order the service lists them
    int hungUp;                     // index into links; -1 for none
};
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class IdleRuleSample : public testing::TestWithParam<SampleCase> {};

TEST_P(IdleRuleSample, JudgesTheFirstListedConnection) {
    const SampleCase& c = GetParam();
    Session s;
    std::vector<Flow> flows;
    for (const SampleLink& l : c.links) {
        const HRASCONN h = s.ras().Add("Link " + std::to_string(flows.size()), l.state);
        if (l.statisticsFail) s.ras().FailStatistics(h);
        flows.push_back({h, l.receivedPerRun, 0});
    }
    s.Start();
    s.AdvanceTo(10500ms);
    SetIdleRule(s, true, "0", "5");
    RunWithTraffic(s, flows, 310s);
    EXPECT_EQ(s.ras().HangUps(), c.hungUp < 0 ? Handles{} : Handles{flows[static_cast<std::size_t>(c.hungUp)].connection});
}

INSTANTIATE_TEST_SUITE_P(
    IdleRule, IdleRuleSample,
    testing::Values(
        SampleCase{"FirstIdleSecondBusy", {{RASCS_Connected, 0, false}, {RASCS_Connected, 100, false}}, 1},
        SampleCase{"FirstBusySecondIdle", {{RASCS_Connected, 100, false}, {RASCS_Connected, 0, false}}, -1},
        SampleCase{"FirstStillDialing", {{RASCS_Authenticate, 0, false}, {RASCS_Connected, 100, false}}, 1},
        SampleCase{"StatisticsFailingCountAsNothing", {{RASCS_Connected, 100, true}}, 0}),
    [](const testing::TestParamInfo<SampleCase>& info) { return info.param.name; });

// The wall clock moved at 100.5 s, after OK at 10.5 s with a window of 5. The link that
// comes up after the first hang-up is kept at the next evaluation, too young, and hung up
// at `secondAt`, a window later.
struct ClockCase {
    std::string name;
    std::int64_t shiftSeconds;
    std::chrono::milliseconds firstAt, secondAt;
};
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class IdleRuleClock : public testing::TestWithParam<ClockCase> {};

TEST_P(IdleRuleClock, CountsTheWindowOnTheWallClock) {
    const ClockCase& c = GetParam();
    Session s;
    const HRASCONN first = s.ras().Add("Work");
    s.Start();
    s.AdvanceTo(10500ms);
    SetIdleRule(s, true, "0", "5");
    s.AdvanceTo(100500ms);
    s.display().SetWallClockBy(c.shiftSeconds);

    s.AdvanceTo(c.firstAt - 1s);
    EXPECT_EQ(s.ras().HangUps(), Handles{});
    s.AdvanceTo(c.firstAt);
    ASSERT_EQ(s.ras().HangUps(), Handles{first});
    const HRASCONN second = s.ras().Add("Home");
    s.AdvanceTo(c.secondAt - 1s);
    EXPECT_EQ(s.ras().HangUps(), Handles{first});
    s.AdvanceTo(c.secondAt);
    EXPECT_EQ(s.ras().HangUps(), (Handles{first, second}));
}

INSTANTIATE_TEST_SUITE_P(IdleRule, IdleRuleClock,
                         testing::Values(ClockCase{"SetBack", -1000, 1310s, 1910s},
                                         ClockCase{"SetForward", 250, 101s, 701s},
                                         // the elapsed seconds are taken in 32 bits
                                         ClockCase{"SetForwardTwoToThe32", std::int64_t{1} << 32, 310s, 910s}),
                         [](const testing::TestParamInfo<ClockCase>& info) { return info.param.name; });

// A window of 500 minutes counts all of its traffic, however long ago it moved. The wall
// clock jumps so that 30000 s have passed at the run of 410 s; the idle link's counters
// change once, or never.
struct LongWindowCase {
    std::string name;
    std::chrono::milliseconds changedBeforeRun;  // 0: never
    bool hangsUp;
};
void PrintTo(const LongWindowCase& c, std::ostream* os) { *os << c.name; }

class IdleRuleLongWindow : public testing::TestWithParam<LongWindowCase> {};

TEST_P(IdleRuleLongWindow, CountsTheWholeWindow) {
    const LongWindowCase& c = GetParam();
    Session s;
    const HRASCONN link = s.ras().Add("Work");
    s.Start();
    s.AdvanceTo(10500ms);
    SetIdleRule(s, true, "0", "500");
    if (c.changedBeforeRun > 0ms) {
        s.AdvanceTo(c.changedBeforeRun - 500ms);
        s.ras().SetCounters(link, {.received = 5000});
    }
    s.AdvanceTo(200500ms);
    s.display().SetWallClockBy(29600);

    s.AdvanceTo(409s);
    EXPECT_EQ(s.ras().HangUps(), Handles{});
    s.AdvanceTo(410s);
    EXPECT_EQ(s.ras().HangUps(), c.hangsUp ? Handles{link} : Handles{});
}

INSTANTIATE_TEST_SUITE_P(IdleRule, IdleRuleLongWindow,
                         testing::Values(LongWindowCase{"ChangedRightAfterOk", 12s, false},
                                         LongWindowCase{"ChangedAtTheLastRun", 410s, false},
                                         LongWindowCase{"NeverChanged", 0s, true}),
                         [](const testing::TestParamInfo<LongWindowCase>& info) { return info.param.name; });

// A busy line that pauses just before the evaluation is not idle: the whole window counts,
// not its last seconds. 1500 bytes a second for two minutes, then three quiet seconds.
TEST(IdleRule, ABusyLineThatPausesIsNotHungUp) {
    Session s;
    const HRASCONN link = s.ras().Add("Work");
    s.Start();
    s.AdvanceTo(10500ms);
    SetIdleRule(s, true, "1", "2");
    std::vector<Flow> flows{{link, 1500, 0}};
    RunWithTraffic(s, flows, 127s);
    flows[0].receivedPerRun = 0;
    RunWithTraffic(s, flows, 131s);  // evaluated at 130 s
    EXPECT_EQ(s.ras().HangUps(), Handles{});

    // Quiet for the whole next window: hung up at its evaluation, 120 s later.
    RunWithTraffic(s, flows, 249s);
    EXPECT_EQ(s.ras().HangUps(), Handles{});
    RunWithTraffic(s, flows, 251s);
    EXPECT_EQ(s.ras().HangUps(), Handles{link});
}

// Another connection's counters in place of the ones the rule last saw count from zero,
// though their total is below the old one's. The current link, listed second and up all
// along, is listed first once the link before it ends.
TEST(IdleRule, ANewConnectionCountsFromZero) {
    Session s;
    const HRASCONN first = s.ras().Add("Work");
    s.ras().SetCounters(first, {.received = 1000000});
    const HRASCONN second = s.ras().Add("Home");
    s.Start();
    s.AdvanceTo(10500ms);
    SetIdleRule(s, true, "1", "5");
    s.AdvanceTo(100500ms);
    s.ras().Remove(first);
    std::vector<Flow> flows{{second, 2, 0}};
    RunWithTraffic(s, flows, 311s);  // 2 bytes a run since 101 s: 420 bytes at 310 s
    EXPECT_EQ(s.ras().HangUps(), Handles{second});
}

// "Отключиться" hangs up whatever handle the monitor holds, pressed as often as the user likes.
struct DisconnectCase {
    std::string name;
    bool withLink;
    std::chrono::milliseconds linkEndsAt;  // 0: it stays until hung up
    std::chrono::milliseconds pressedAt;
    bool expectLink;  // false: the null handle
};
void PrintTo(const DisconnectCase& c, std::ostream* os) { *os << c.name; }

class IdleRuleDisconnect : public testing::TestWithParam<DisconnectCase> {};

TEST_P(IdleRuleDisconnect, HangsUpTheCurrentHandleEveryTime) {
    const DisconnectCase& c = GetParam();
    Session s;
    HRASCONN link{};
    if (c.withLink) link = s.ras().Add("Work");
    s.Start();
    if (c.linkEndsAt > 0ms) {
        s.AdvanceTo(c.linkEndsAt);
        s.ras().Remove(link);
    }
    s.AdvanceTo(c.pressedAt);

    ASSERT_TRUE(s.Click(IDC_DISCONNECT));
    ASSERT_TRUE(s.Click(IDC_DISCONNECT));
    const HRASCONN expected = c.expectLink ? link : HRASCONN(nullptr);
    EXPECT_EQ(s.ras().HangUps(), (Handles{expected, expected}));
    EXPECT_EQ(s.OpenMessageBoxCount(), 0);
    EXPECT_EQ(s.FrontWindow(), s.MainWindow());
}

INSTANTIATE_TEST_SUITE_P(IdleRule, IdleRuleDisconnect,
                         testing::Values(DisconnectCase{"NoConnectionEverFound", false, 0ms, 5s, false},
                                         DisconnectCase{"LinkNotYetSampled", true, 0ms, 0ms, false},
                                         DisconnectCase{"LiveLink", true, 0ms, 2s, true},
                                         DisconnectCase{"LinkEndedBeforehand", true, 2500ms, 5s, true}),
                         [](const testing::TestParamInfo<DisconnectCase>& info) { return info.param.name; });

}  // namespace
