// What the simulated line's state file holds, and its text form.
//
// The file is small text: a first line naming the format and its version, then one
// `key value` line each, in a fixed order, then `end`:
//
//   telvarin-simulated-line 1
//   next-handle 1742
//   boot-id 3f0c9d1e-5b7a-4c2e-9a61-0d2f8e4b7c15
//   attempt 1741          <- the attempt's lines are there only while the line has one
//   entry 53696d756c61746564206c696e65   (the entry name's bytes in hex)
//   bps 33600
//   traffic-seed 9876543210
//   dial-start 120000
//   dial-end 122800
//   outcome 0             (0: it connects; else the error the dial ends with)
//   end
//
// The login and the password are never in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ras/RasExport.h"
#include "ras/ras.h"

namespace ras {

inline constexpr std::string_view kLineStateMagic = "telvarin-simulated-line 1";
// Longer than any dial; a dial that claims to take longer is not one of ours.
inline constexpr std::int64_t kLongestDialMs = 60'000;

// One dial, from its start until it is hung up or another dial takes its place.
struct LineAttempt {
    std::uint32_t handle = 0;
    std::string entryName;  // Windows-1251 bytes
    std::uint32_t bps = 0;
    std::uint64_t trafficSeed = 0;
    std::int64_t dialStartMs = 0;
    std::int64_t dialEndMs = 0;
    DWORD outcome = ERROR_SUCCESS;

    friend bool operator==(const LineAttempt&, const LineAttempt&) = default;
};

struct LineState {
    std::uint32_t nextHandle = 1;
    std::string bootId;
    std::optional<LineAttempt> attempt;

    friend bool operator==(const LineState&, const LineState&) = default;
};

enum class AttemptPhase { Dialing, Connected, Failed };

// The outcome is known from the start, but nobody learns it before the dial's end.
inline AttemptPhase PhaseAt(const LineAttempt& attempt, std::int64_t nowMs) {
    if (nowMs < attempt.dialEndMs) return AttemptPhase::Dialing;
    return attempt.outcome == ERROR_SUCCESS ? AttemptPhase::Connected : AttemptPhase::Failed;
}

RAS_EXPORT std::string FormatLineState(const LineState& state);

// The state in `text`; nothing when the text is not exactly what FormatLineState writes,
// was written before the machine last booted, or holds what no dial of ours can have
// left there by `nowMs`.
RAS_EXPORT std::optional<LineState> ParseLineState(std::string_view text, std::string_view bootId,
                                                   std::int64_t nowMs);

}  // namespace ras
