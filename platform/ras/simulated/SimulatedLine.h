// One modem on one telephone line to one provider, for machines with no modem at all. Every
// process of the user shares the line: it lives in a small file in the user's runtime
// directory, so a connection made by one program is seen, counted and hung up by another.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "ras/RasExport.h"
#include "ras/RemoteAccessService.h"

namespace ras {

// Milliseconds on a clock every process of the machine reads alike and that never goes back.
class RAS_EXPORT LineClock {
public:
    virtual ~LineClock();
    virtual std::int64_t NowMs() = 0;
    // Sleeps `ms`, or until `ending` (when not -1) is readable; false when cut short so.
    virtual bool SleepMs(std::int64_t ms, int ending) = 0;
};

struct SimulatedLineOptions {
    std::filesystem::path directory;    // empty: the user's runtime directory
    std::shared_ptr<LineClock> clock;   // null: the machine's clock since boot
    std::optional<std::uint64_t> seed;  // fixed randomness; none: fresh each time
};

// How long a dial takes from the call to the connection (or to the failure).
inline constexpr std::int64_t kToneDialMs = 2800;
inline constexpr std::int64_t kPulseDialMs = 3800;  // numbers beginning with 'p' or 'P'
// The last part of a dial, when the provider checks the login.
inline constexpr std::int64_t kAuthenticationMs = 800;

// The name a dial with no entry name is listed under.
inline constexpr std::string_view kDefaultEntryName = "Simulated line";

// The speeds the modems can agree on, in bits per second.
inline constexpr std::array<std::uint32_t, 9> kLineSpeeds = {28800, 31200, 33600, 44000, 45333,
                                                             46666, 48000, 49333, 50666};

RAS_EXPORT std::shared_ptr<RemoteAccessService> MakeSimulatedLine(SimulatedLineOptions options = {});

}  // namespace ras
