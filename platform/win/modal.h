// Modal loops pump the one queue, so every window's timers keep running inside them.
#pragma once

namespace win {

// Takes one message and routes it: keys and characters to the dialog they belong to,
// everything else to its window. False when the quit message was taken (it is posted
// again, so that every loop it passes through ends).
bool PumpMessage();

}  // namespace win
