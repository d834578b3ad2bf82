// What the simulated provider makes of a dial, from the caller's record alone. The record's
// fields may fill their arrays with no zero at the end, so each is read only to its size.
#pragma once

#include <cstdint>
#include <string>

#include "ras/ras.h"

namespace ras {

// Known from the start: no digit to dial is no answer; no login is a refused one.
DWORD DialOutcome(const RASDIALPARAMS& params);
// Tone unless the number asks for pulse.
std::int64_t DialTime(const RASDIALPARAMS& params);
// The name the connection is listed under.
std::string DialEntryName(const RASDIALPARAMS& params);

}  // namespace ras
