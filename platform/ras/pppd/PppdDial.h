// A dial's pppd, run to its end, and what that end tells the caller: the error code and the
// words of the dial's detail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ras/pppd/PppdDialRules.h"
#include "ras/pppd/PppdProcess.h"
#include "ras/pppd/PppdService.h"
#include "ras/pppd/PppoeDevice.h"

#include <optional>

namespace ras {

struct PppdDialEnd {
    PppdRun run;
    std::uint64_t began = 0;  // the boot-time clock in a process's start-time ticks, at the run
};

// Runs pppd as `invocation` says, within the options' limits, and ends it at once when the
// process is asked to end.
PppdDialEnd RunDialsPppd(const PppdServiceOptions& options, const PppdInvocation& invocation);

// A PPPoE dial's device, and what its Ethernet interface was once pppd had failed.
struct PppoeDial {
    PppoeDevice device;
    EthernetState state = EthernetState::Up;
};

// The error code a dial whose pppd did not come up fails with; `report`: what chat wrote.
// A PPPoE dial fails by its interface when that is missing or down, whatever pppd said;
// else pppd's status 8 is the access concentrator that never answered.
DWORD DialFailure(const PppdRun& run, std::string_view report, const std::optional<PppoeDial>& pppoe = std::nullopt);
// The words of it, for the dial's detail.
std::string DialDetail(const PppdRun& run, const std::optional<PppoeDial>& pppoe = std::nullopt);

}  // namespace ras
