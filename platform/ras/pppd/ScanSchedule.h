// When every process is looked at (a scan), for a pppd that dials and has written no pid file
// yet: a pppd with a link shows in <run> at once.
//
// While no pppd is known and the kernel tells each time the machine's pppd is run, every
// process is looked at then, once more soon after (the pppd may have been starting, or may
// leave a daemon of its own), and otherwise seldom: for a program of that name run from
// another file. While some pppd is known, every few seconds: the pppds it forks (the daemon a
// detaching pppd leaves, the children that run its scripts) are no run of the program. Runs
// are told of other users' too, as often as they like: a run told is looked for at once
// unless the last look for one was less than those few seconds before, else at the next look
// of every few seconds. So whatever they do costs at most one more scan every few seconds.
//
// The schedule is one phase and two times; every change of phase goes through NewPhase.
#pragma once

#include <chrono>
#include <optional>

namespace ras {

inline constexpr auto kLookEverywhereEvery = std::chrono::seconds(5);
inline constexpr auto kLookEverywhereWhileWatched = std::chrono::seconds(60);

class ScanSchedule {
public:
    using Clock = std::chrono::steady_clock;

    enum class Phase {
        Quiet,      // every few seconds, or seldom while the program is watched and no pppd known
        RunTold,    // the program was run since the last scan: a scan is owed
        AgainSoon,  // a scan was made for a run: one more at the next few seconds
    };

    // Why a scan is made now, or None.
    enum class Reason { None, First, RunTold, Schedule, Seldom };

    // What the world is like at a look: whether the kernel told of a run since the last
    // (with no pppd known: a run while some are is nothing new), whether it watches the
    // program, whether any pppd is known.
    struct Look {
        bool runTold = false;
        bool watched = false;
        bool linksKnown = false;
    };

    // Takes in what the look saw and says whether a scan is due, and why.
    Reason Consider(Clock::time_point now, const Look& look);
    // A scan was made at `now`, for `reason` (None: asked for, not due).
    void Scanned(Clock::time_point now, Reason reason);

    Phase CurrentPhase() const { return phase_; }

private:
    void NewPhase(Phase phase);

    Phase phase_ = Phase::Quiet;
    std::optional<Clock::time_point> scanned_;        // the last scan
    std::optional<Clock::time_point> scannedOnWord_;  // the last scan made at once for a run told
    bool onWord_ = false;                             // the scan due now is one for a run told
};

const char* Describe(ScanSchedule::Phase phase);
const char* Describe(ScanSchedule::Reason reason);

}  // namespace ras
