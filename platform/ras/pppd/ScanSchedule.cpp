/*
 * Decides at each look whether a scan of every process is due. Consider takes in the news and
 * names a reason; the scan made is then reported to Scanned, which moves the phase on. Consider
 * sets onWord_ and Scanned reads and clears it, so a scan is to be reported before the next
 * Consider.
 */
#include "ras/pppd/ScanSchedule.h"

#include "debug/DebugChannels.h"

namespace ras {

ScanSchedule::Reason ScanSchedule::Consider(Clock::time_point now, const Look& look) {
    if (look.runTold) NewPhase(Phase::RunTold);
    const bool seldom = look.watched && !look.linksKnown && phase_ == Phase::Quiet;
    // After a scan on word at 0 s, a run told at 2 s gets None but stays RunTold; a look at 5 s
    // answers it.
    onWord_ = phase_ == Phase::RunTold && (!scannedOnWord_ || now - *scannedOnWord_ >= kLookEverywhereEvery);
    // Tested once onWord_ is set, so a first scan that also answers a told run starts that run's 5
    // s limit.
    if (!scanned_) return Reason::First;
    if (onWord_) return Reason::RunTold;
    if (now - *scanned_ < (seldom ? kLookEverywhereWhileWatched : kLookEverywhereEvery)) return Reason::None;
    return seldom ? Reason::Seldom : Reason::Schedule;
}

void ScanSchedule::Scanned(Clock::time_point now, Reason reason) {
    scanned_ = now;
    if (onWord_) scannedOnWord_ = now;
    onWord_ = false;
    // A run told is looked for once more soon after, whatever made this scan; a scan that
    // was due ends the soon one.
    if (phase_ == Phase::RunTold) NewPhase(Phase::AgainSoon);
    else if (reason != Reason::None) NewPhase(Phase::Quiet);
}

void ScanSchedule::NewPhase(Phase phase) {
    if (phase == phase_) return;
    DEBUG_SAY(Pppd, "scan schedule: %s -> %s", Describe(phase_), Describe(phase));
    phase_ = phase;
}

const char* Describe(ScanSchedule::Phase phase) {
    switch (phase) {
        case ScanSchedule::Phase::Quiet: return "quiet";
        case ScanSchedule::Phase::RunTold: return "run told";
        case ScanSchedule::Phase::AgainSoon: return "again soon";
    }
    return "?";
}

const char* Describe(ScanSchedule::Reason reason) {
    switch (reason) {
        case ScanSchedule::Reason::None: return "asked";
        case ScanSchedule::Reason::First: return "first look";
        case ScanSchedule::Reason::RunTold: return "pppd program run";
        case ScanSchedule::Reason::Schedule: return "every 5 s";
        case ScanSchedule::Reason::Seldom: return "every 60 s while watched";
    }
    return "?";
}

}  // namespace ras
