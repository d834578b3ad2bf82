// A dial waits for as long as the modem takes, and the process may be asked to end
// meanwhile. The executable names a descriptor that becomes readable then (its ending
// signals' pipe), and a dial in progress ends at once, its line hung up and its files
// gone, instead of holding the end back. Not part of the client's interface: the
// executable's, which knows its signals.
#pragma once

#include "ras/RasExport.h"

namespace ras {

// -1: no dial ends early.
RAS_EXPORT void EndDialsWhenReadable(int fd);
// The descriptor a dial watches beside its own work, or -1.
RAS_EXPORT int DialEndingFd();

}  // namespace ras
