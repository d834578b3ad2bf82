// When every process is looked at: the schedule's rules, one timeline a case, each look with
// what the world was like at it and what the schedule said.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ras/pppd/ScanSchedule.h"

namespace {

using Reason = ras::ScanSchedule::Reason;
using Phase = ras::ScanSchedule::Phase;

// One look at the world: the first five fields are the input and the last two the expected result.
// The phase is the one left after any scan made in this step has been recorded.
struct Step {
    int at;          // seconds after the first look
    bool told;       // the kernel told of a run, and no pppd is known
    bool watched;    // the program is watched
    bool linksKnown;
    bool asked;      // a scan is made whatever the schedule says (a dial's end)
    Reason due;
    Phase after;
};

// Steps run in rising time on one schedule, so each result depends on the steps before it.
struct Timeline {
    std::string rule;
    std::vector<Step> steps;
};

// Names for plain booleans, so that the rows can be read. kDue only means that no scan is asked
// for from outside; whether one is due is what the schedule decides.
constexpr bool kTold = true, kQuiet = false, kWatched = true, kUnwatched = false, kLinks = true, kNone = false,
               kAsked = true, kDue = false;

// Intervals run from the last scan, not from the start: after the scan at 15 s the next seldom one
// comes at 75 s. The wait between scans for told runs is separate and counts from the last scan
// made for a run. In the timeline with a scan asked for at 12 s while a run is told, the next is
// therefore due at 15 s, 5 s after the one at 10 s. With nothing told, the asked scan moves the
// look still owed from 15 s to 17 s.
const std::vector<Timeline> kTimelines = {
    {"the first look scans; while watched with no pppd known, every 60 s",
     {{0, kQuiet, kWatched, kNone, kDue, Reason::First, Phase::Quiet},
      {5, kQuiet, kWatched, kNone, kDue, Reason::None, Phase::Quiet},
      {59, kQuiet, kWatched, kNone, kDue, Reason::None, Phase::Quiet},
      {60, kQuiet, kWatched, kNone, kDue, Reason::Seldom, Phase::Quiet}}},
    {"unwatched, every 5 s",
     {{0, kQuiet, kUnwatched, kNone, kDue, Reason::First, Phase::Quiet},
      {4, kQuiet, kUnwatched, kNone, kDue, Reason::None, Phase::Quiet},
      {5, kQuiet, kUnwatched, kNone, kDue, Reason::Schedule, Phase::Quiet}}},
    {"with some pppd known, every 5 s though watched",
     {{0, kQuiet, kWatched, kLinks, kDue, Reason::First, Phase::Quiet},
      {5, kQuiet, kWatched, kLinks, kDue, Reason::Schedule, Phase::Quiet}}},
    {"a run told scans at once, once more 5 s later, then seldom again",
     {{0, kQuiet, kWatched, kNone, kDue, Reason::First, Phase::Quiet},
      {10, kTold, kWatched, kNone, kDue, Reason::RunTold, Phase::AgainSoon},
      {14, kQuiet, kWatched, kNone, kDue, Reason::None, Phase::AgainSoon},
      {15, kQuiet, kWatched, kNone, kDue, Reason::Schedule, Phase::Quiet},
      {20, kQuiet, kWatched, kNone, kDue, Reason::None, Phase::Quiet},
      {75, kQuiet, kWatched, kNone, kDue, Reason::Seldom, Phase::Quiet}}},
    {"a run told within 5 s of the last scan for one waits, and is looked for when 5 s are up",
     {{0, kQuiet, kWatched, kNone, kDue, Reason::First, Phase::Quiet},
      {10, kTold, kWatched, kNone, kDue, Reason::RunTold, Phase::AgainSoon},
      {12, kTold, kWatched, kNone, kDue, Reason::None, Phase::RunTold},
      {14, kQuiet, kWatched, kNone, kDue, Reason::None, Phase::RunTold},
      {15, kQuiet, kWatched, kNone, kDue, Reason::RunTold, Phase::AgainSoon}}},
    {"runs told over and over cost one scan every 5 s",
     {{0, kTold, kWatched, kNone, kDue, Reason::First, Phase::AgainSoon},
      {1, kTold, kWatched, kNone, kDue, Reason::None, Phase::RunTold},
      {3, kTold, kWatched, kNone, kDue, Reason::None, Phase::RunTold},
      {5, kTold, kWatched, kNone, kDue, Reason::RunTold, Phase::AgainSoon},
      {7, kTold, kWatched, kNone, kDue, Reason::None, Phase::RunTold},
      {10, kTold, kWatched, kNone, kDue, Reason::RunTold, Phase::AgainSoon}}},
    {"a scan asked for while a run is told takes the place of the one owed, but not of the wait",
     {{0, kQuiet, kWatched, kNone, kDue, Reason::First, Phase::Quiet},
      {10, kTold, kWatched, kNone, kDue, Reason::RunTold, Phase::AgainSoon},
      {12, kTold, kWatched, kNone, kAsked, Reason::None, Phase::AgainSoon},
      {13, kTold, kWatched, kNone, kDue, Reason::None, Phase::RunTold},
      {15, kQuiet, kWatched, kNone, kDue, Reason::RunTold, Phase::AgainSoon}}},
    {"a scan asked for with nothing told keeps the look soon owed",
     {{0, kQuiet, kWatched, kNone, kDue, Reason::First, Phase::Quiet},
      {10, kTold, kWatched, kNone, kDue, Reason::RunTold, Phase::AgainSoon},
      {12, kQuiet, kWatched, kNone, kAsked, Reason::None, Phase::AgainSoon},
      {16, kQuiet, kWatched, kNone, kDue, Reason::None, Phase::AgainSoon},
      {17, kQuiet, kWatched, kNone, kDue, Reason::Schedule, Phase::Quiet}}},
};

TEST(ScanSchedule, KeepsItsRules) {
    // The schedule is given its time, so a minute passes without any sleeping and only the
    // distances from this point matter.
    const auto start = ras::ScanSchedule::Clock::now();
    for (const Timeline& timeline : kTimelines) {
        SCOPED_TRACE(timeline.rule);
        // A new schedule for each timeline, since the first look must find one that has never
        // scanned.
        ras::ScanSchedule schedule;
        for (const Step& step : timeline.steps) {
            SCOPED_TRACE("at " + std::to_string(step.at) + " s");
            const auto now = start + std::chrono::seconds(step.at);
            // Consider comes first in every step, even when a scan is made anyway, because it is
            // the call that tells the schedule about a run.
            const Reason due = schedule.Consider(now, {.runTold = step.told, .watched = step.watched, .linksKnown = step.linksKnown});
            EXPECT_EQ(due, step.due);
            // A scan is recorded when the schedule wants one or when the step asks for one. In the
            // asked steps the reason passed on is None, which tells the schedule that the scan was
            // not its own.
            if (step.asked || due != Reason::None) schedule.Scanned(now, due);
            // Checked after recording, so a run told at 10 s shows AgainSoon, while one that has
            // to wait at 12 s shows RunTold.
            EXPECT_EQ(schedule.CurrentPhase(), step.after);
        }
    }
}

}  // namespace
