// Standard error while the text driver owns the terminal. Written there, a line (a failed
// dial's reason, TELVARIN_DEBUG's) lands in the middle of the drawn windows and stays until
// the screen is drawn again. Taken, standard error is a pipe that a thread of its own
// drains at once, so no writer ever waits on a full pipe: each line goes to the system log
// (ident "telvarin") as it comes, and all of it, in order, to the terminal once the
// terminal is given back.
#pragma once

namespace tuidriver {

// Takes standard error when it writes to the terminal standard output drives: written
// elsewhere (a file, another terminal), it is left alone.
void TakeStandardError();
// Standard error is the terminal's again; what was written meanwhile is shown there unless
// the terminal has gone (the system log has it all the same).
void GiveBackStandardError(bool showWhatWasWritten);
// The same from a signal handler, with async-signal-safe calls only.
void GiveBackStandardErrorFromSignal();

}  // namespace tuidriver
