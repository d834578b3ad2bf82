// Ending the program when the system asks it to. SIGTERM, SIGINT and SIGHUP post the quit
// message, which ends every modal loop in turn, so the program ends as it does from its own
// Exit: its windows and its notification-area icon go, and the driver gives the display
// back. Another such signal once the first was taken ends the process at once, through the
// handler that was there before (a driver's own, or the default).
#pragma once

namespace win {

// Installs the handlers; the driver should have installed its own for these signals first.
// A signal ignored when the program started (nohup's SIGHUP) stays ignored.
void EndOnSignals();
// Puts back the handlers that were there before and forgets any signal that came.
void StopEndingOnSignals();
// Readable once a signal has come: a driver waiting for input waits on it too, and stops
// waiting when it is readable (win::InputPending() then says so). -1 before EndOnSignals.
int SignalWakeFd();
// The signal that ended the program, once the quit message for it was posted; else 0.
int EndingSignal();
// Ends the program as `sig` would have, had it come: for a driver whose display went with no
// signal to say so (a terminal hung up while SIGHUP is ignored). Nothing once one has come.
void EndAsOnSignal(int sig);

namespace core {
// Posts the quit message for a signal that came and was not yet taken; true when it did.
bool TakeSignal();
bool SignalPending();
}  // namespace core

}  // namespace win
