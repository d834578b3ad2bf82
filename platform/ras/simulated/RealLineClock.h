// The clock the simulated line runs on outside tests.
#pragma once

#include <memory>

#include "ras/simulated/SimulatedLine.h"

namespace ras {

// Time since the machine booted, suspended time included: the same in every process, and
// it never goes back when the wall clock is set.
std::shared_ptr<LineClock> MakeRealLineClock();

}  // namespace ras
