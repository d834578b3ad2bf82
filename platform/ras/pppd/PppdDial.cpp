/*
 * Runs a dial's pppd to its end and turns that end into an error code and a sentence for the user.
 * RunDialsPppd yields the PppdRun that DialFailure and DialDetail both read. These two test the
 * interface first and then the kind of end, in the same order, so that code and words tell of one
 * cause. The run's value is an exit status, a signal or an errno, depending on its end.
 */
#include "ras/pppd/PppdDial.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "debug/DebugChannels.h"
#include "ras/DialEnding.h"

namespace ras {
namespace {

// The boot-time clock in the ticks a process's start time is counted in.
std::uint64_t TicksSinceBoot() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const auto ticks = static_cast<std::uint64_t>(sysconf(_SC_CLK_TCK));
    // Rounded down to a whole tick: 12.345 s at 100 ticks a second is 1200 + 34 = 1234. A pppd
    // started within that same tick thus still counts as started after the dial began.
    return static_cast<std::uint64_t>(now.tv_sec) * ticks + static_cast<std::uint64_t>(now.tv_nsec) * ticks / 1'000'000'000;
}

const char* Describe(PppdRun::End end) {
    switch (end) {
        case PppdRun::End::Exited: return "exited with status";
        case PppdRun::End::Killed: return "killed by signal";
        case PppdRun::End::TimedOut: return "timed out, and was ended";
        case PppdRun::End::Ended: return "ended as Telvarin ends";
        case PppdRun::End::NotStarted: return "not started, errno";
    }
    return "?";
}

}  // namespace

PppdDialEnd RunDialsPppd(const PppdServiceOptions& options, const PppdInvocation& invocation) {
    PppdDialEnd end;
    // Read before pppd starts, since the caller takes a link for this dial's only when its process
    // started no earlier than this.
    end.began = TicksSinceBoot();
    DEBUG_SAY(Pppd, "dial: running %s", invocation.arguments.empty() ? "?" : invocation.arguments.front().c_str());
    end.run = RunPppd(invocation.arguments, invocation.inputs, options.dialLimit, options.endGrace, DialEndingFd());
    // The words for these two ends take no number after them, so the value is left out.
    const bool valued = end.run.end != PppdRun::End::TimedOut && end.run.end != PppdRun::End::Ended;
    if (valued) DEBUG_SAY(Pppd, "dial: pppd %s %d", Describe(end.run.end), end.run.value);
    else DEBUG_SAY(Pppd, "dial: pppd %s", Describe(end.run.end));
    return end;
}

std::string DialDetail(const PppdRun& run, const std::optional<PppoeDial>& pppoe) {
    // Only an exit is put down to the interface; a signal, a timeout or a failed start keeps its
    // own words below.
    if (pppoe && pppoe->state != EthernetState::Up && run.end == PppdRun::End::Exited) {
        return "the network interface " + pppoe->device.interface +
               (pppoe->state == EthernetState::Missing ? " does not exist" : " is down");
    }
    switch (run.end) {
        case PppdRun::End::Exited: {
            std::string detail = "pppd ended with status " + std::to_string(run.value);
            // PPPoE has no connect script: the plugin's discovery is what failed.
            if (pppoe && run.value == 8) detail.append(", no access concentrator answered on ").append(pppoe->device.interface);
            else if (const std::string_view meaning = PppdExitMeaning(run.value); !meaning.empty()) detail.append(", ").append(meaning);
            // Status 16 with a refusal logged reads "pppd ended with status 16, the modem hung up
            // once the peer had refused our login".
            if (run.value == 16 && PppdSaysLoginRefused(run.said)) detail.append(" once the peer had refused our login");
            return detail + (pppoe ? " (journalctl -t pppd tells more)" : " (journalctl -t pppd -t chat tells more)");
        }
        case PppdRun::End::Killed: return "pppd was ended by signal " + std::to_string(run.value);
        case PppdRun::End::TimedOut: return "pppd neither came up nor ended in time, and was ended";
        case PppdRun::End::Ended: return "Telvarin was asked to end, and ended the dial";
        case PppdRun::End::NotStarted: return "pppd cannot be run: " + std::generic_category().message(run.value);
    }
    return {};
}

DWORD DialFailure(const PppdRun& run, std::string_view report, const std::optional<PppoeDial>& pppoe) {
    if (pppoe && run.end == PppdRun::End::Exited) {
        if (pppoe->state == EthernetState::Missing) return ERROR_DEVICE_DOES_NOT_EXIST;
        if (pppoe->state == EthernetState::Down) return ERROR_PORT_NOT_CONNECTED;
    }
    switch (run.end) {
        case PppdRun::End::Exited:
            // Caught before PppdExitError, which would search the report for a modem's answer.
            if (pppoe && run.value == 8) return ERROR_NO_ANSWER;
            return PppdExitError(run.value, report, run.said);
        // The same code as pppd's own exit status 5, ended by a signal.
        case PppdRun::End::Killed:
        case PppdRun::End::Ended: return ERROR_USER_DISCONNECTION;
        case PppdRun::End::TimedOut: return ERROR_REQUEST_TIMEOUT;
        case PppdRun::End::NotStarted:
            // The value is an errno here, not an exit status.
            if (run.value == EACCES || run.value == EPERM) return ERROR_ACCESS_DENIED;
            if (run.value == ENOENT || run.value == ENOTDIR) return ERROR_DEVICE_DOES_NOT_EXIST;
            // A file that is no program here (cut short by an upgrade, another
            // machine's, a script without #!) is as good as no pppd at all.
            if (run.value == ENOEXEC) return ERROR_DEVICE_DOES_NOT_EXIST;
            return ERROR_UNKNOWN;
    }
    return ERROR_UNKNOWN;
}

}  // namespace ras
