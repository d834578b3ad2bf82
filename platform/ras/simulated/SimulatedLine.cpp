#include "ras/simulated/SimulatedLine.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

#include "ras/DialEnding.h"
#include "ras/LineDirectory.h"
#include "ras/RasExport.h"
#include "ras/simulated/BootId.h"
#include "ras/simulated/DialRules.h"
#include "ras/simulated/LineLock.h"
#include "ras/simulated/LineSnapshot.h"
#include "ras/simulated/LineState.h"
#include "ras/simulated/RealLineClock.h"
#include "ras/simulated/TrafficModel.h"

namespace ras {
namespace {

// Skips 0 on wrapping, since 0 names no connection: 4294967295 is followed by 1.
std::uint32_t HandleAfter(std::uint32_t handle) { return handle == UINT32_MAX ? 1 : handle + 1; }

class SimulatedLine final : public RemoteAccessService {
public:
    SimulatedLine(std::filesystem::path directory, std::shared_ptr<LineClock> clock, std::uint64_t seed)
        : directory_(std::move(directory)), clock_(std::move(clock)), bootId_(ReadBootId()), random_(seed),
          snapshot_(directory_) {}

    std::vector<ConnectionEntry> Connections() override {
        const auto state = Look();
        if (!state || !state->attempt) return {};
        const LineAttempt& attempt = *state->attempt;
        // A dial still in progress is listed. A failed one is not, though it stays in the file
        // until it is hung up or dialled over.
        if (PhaseAt(attempt, clock_->NowMs()) == AttemptPhase::Failed) return {};
        return {ConnectionEntry{HRASCONN(attempt.handle), attempt.entryName}};
    }

    std::optional<RASCONNSTATE> State(HRASCONN connection) override {
        const auto attempt = AttemptNamed(connection);
        if (!attempt) return std::nullopt;
        // Read once, so that the phase and the step within it are judged at the same moment.
        const std::int64_t now = clock_->NowMs();
        switch (PhaseAt(*attempt, now)) {
            case AttemptPhase::Dialing:
                // A dial ending at 122800 shows the device step until 122000 and authentication
                // from then on.
                return now < attempt->dialEndMs - kAuthenticationMs ? RASCS_ConnectDevice : RASCS_Authenticate;
            case AttemptPhase::Connected: return RASCS_Connected;
            case AttemptPhase::Failed: return RASCS_Disconnected;
        }
        return std::nullopt;
    }

    std::optional<RAS_STATS> Statistics(HRASCONN connection) override {
        const auto attempt = AttemptNamed(connection);
        if (!attempt) return std::nullopt;
        const std::int64_t now = clock_->NowMs();
        if (PhaseAt(*attempt, now) != AttemptPhase::Connected) return std::nullopt;

        // Counted from the connection, not from the start of the dial.
        const std::int64_t upMs = now - attempt->dialEndMs;
        const TrafficCounters traffic = TrafficAt(attempt->trafficSeed, attempt->bps, upMs);
        RAS_STATS stats{};
        stats.dwSize = sizeof(RAS_STATS);
        // The record's counters are 32 bits and wrap, as a real port's do.
        stats.dwBytesXmited = static_cast<DWORD>(traffic.sent);
        stats.dwBytesRcved = static_cast<DWORD>(traffic.received);
        stats.dwCompressionRatioIn = traffic.compressionRatioIn;
        stats.dwCompressionRatioOut = traffic.compressionRatioOut;
        stats.dwBps = attempt->bps;
        // Wraps after 2^32 milliseconds, some 49.7 days.
        stats.dwConnectDuration = static_cast<DWORD>(upMs);
        return stats;
    }

    DWORD HangUp(HRASCONN connection) override {
        if (!connection) return ERROR_INVALID_HANDLE;
        std::string why;
        auto lock = LineLock::Take(directory_, LineLock::Mode::Exclusive, why);
        if (!lock) return Refuse(why, ERROR_INVALID_HANDLE);
        auto state = Load(*lock);
        if (!state) {
            // The line is put right at once. Whether that succeeds does not change the answer:
            // with no valid state the handle names nothing.
            Store(*lock, FreshState());
            return ERROR_INVALID_HANDLE;
        }
        // An old handle must not cut off a connection dialled since.
        if (!state->attempt || state->attempt->handle != connection.value) return ERROR_INVALID_HANDLE;
        // Only the attempt goes; nextHandle stays, so the next dial gets a new handle.
        state->attempt.reset();
        return Store(*lock, *state) ? ERROR_SUCCESS : ERROR_PORT_NOT_AVAILABLE;
    }

    DWORD Dial(const RASDIALPARAMS& params, HRASCONN* connection) override {
        std::string why;
        auto lock = LineLock::Take(directory_, LineLock::Mode::Exclusive, why);
        if (!lock) return Refuse(why, ERROR_PORT_NOT_AVAILABLE);
        auto loaded = Load(*lock);
        LineState state = loaded ? std::move(*loaded) : FreshState();
        const std::int64_t now = clock_->NowMs();
        if (state.attempt && PhaseAt(*state.attempt, now) != AttemptPhase::Failed) return ERROR_PORT_NOT_AVAILABLE;

        const LineAttempt attempt = NewAttempt(params, state.nextHandle, now);
        state.nextHandle = HandleAfter(attempt.handle);
        state.attempt = attempt;
        if (!Store(*lock, state)) return ERROR_PORT_NOT_AVAILABLE;
        *connection = HRASCONN(attempt.handle);
        lock.reset();

        // Ended as a hang-up ends it when the process is asked to end meanwhile.
        if (!clock_->SleepMs(attempt.dialEndMs - now, DialEndingFd())) {
            HangUp(HRASCONN(attempt.handle));
            return ERROR_USER_DISCONNECTION;
        }

        // Anyone may have hung the attempt up meanwhile, in this process or another.
        const auto after = Look();
        if (!after) return ERROR_PORT_NOT_AVAILABLE;
        if (!after->attempt || after->attempt->handle != attempt.handle) return ERROR_USER_DISCONNECTION;
        return after->attempt->outcome;
    }

private:
    // The state as the file holds it; nothing when the file is damaged, stale or missing.
    std::optional<LineState> Load(const LineLock& lock) {
        const auto text = lock.ReadState();
        if (!text) return std::nullopt;
        return ParseLineState(*text, bootId_, clock_->NowMs());
    }

    // A damaged file is an idle line, and is put right as soon as it is seen. A sampling run
    // looks three times a second at a file that changes only when someone dials or hangs
    // up: what was read is read again only once the file has changed, and parsed again only
    // when its bytes differ from those parsed last. A state that was sound stays sound, as
    // nothing in it can become later than the clock, which only goes on.
    std::optional<LineState> Look() {
        std::lock_guard hold(snapshotMutex_);
        if (const auto text = snapshot_.Read()) {
            if (parsed_ && parsed_->text == *text) return parsed_->state;
            if (auto state = ParseLineState(*text, bootId_, clock_->NowMs())) {
                parsed_ = Parsed{std::string(*text), *state};
                return state;
            }
        }
        std::string why;
        auto lock = LineLock::Take(directory_, LineLock::Mode::Shared, why);
        if (!lock) return Refuse(why, std::optional<LineState>());
        UniqueFd file;
        if (const auto text = lock->ReadState(&file)) {
            if (auto state = ParseLineState(*text, bootId_, clock_->NowMs())) {
                snapshot_.Keep(*lock, std::move(file));
                return state;
            }
        }
        if (!lock->MakeExclusive(why)) return Refuse(why, std::optional<LineState>());
        if (auto state = Load(*lock)) return state;
        LineState fresh = FreshState();
        if (!Store(*lock, fresh)) return std::nullopt;
        return fresh;
    }

    // Gives a copy, so callers work on it without a lock. A handle hung up or replaced gives
    // nothing.
    std::optional<LineAttempt> AttemptNamed(HRASCONN connection) {
        if (!connection) return std::nullopt;
        auto state = Look();
        if (!state || !state->attempt || state->attempt->handle != connection.value) return std::nullopt;
        return state->attempt;
    }

    // The lock must be exclusive, as the whole state is replaced.
    bool Store(const LineLock& lock, const LineState& state) {
        std::string why;
        if (lock.WriteState(FormatLineState(state), why)) return true;
        return Refuse(why, false);
    }

    // Handles start somewhere new after a reset, so one a program kept from before is
    // unlikely to name the next connection.
    LineState FreshState() {
        std::lock_guard hold(randomMutex_);
        // Gives 1 to 2147483647: never 0, and with at least 2^31 handles to go before the counter
        // wraps.
        const auto start = 1 + random_() % ((std::uint64_t{1} << 31) - 1);
        return LineState{.nextHandle = static_cast<std::uint32_t>(start), .bootId = bootId_, .attempt = {}};
    }

    LineAttempt NewAttempt(const RASDIALPARAMS& params, std::uint32_t handle, std::int64_t now) {
        LineAttempt attempt;
        attempt.handle = handle;
        attempt.entryName = DialEntryName(params);
        {
            // The speed is drawn before the seed; swapping the two would change what a fixed seed
            // produces.
            std::lock_guard hold(randomMutex_);
            attempt.bps = kLineSpeeds[random_() % kLineSpeeds.size()];
            attempt.trafficSeed = random_();
        }
        attempt.dialStartMs = now;
        attempt.dialEndMs = now + DialTime(params);
        // Settled and stored at the start, so every process reads the same result once the dial
        // ends.
        attempt.outcome = DialOutcome(params);
        return attempt;
    }

    // The line cannot be used: said once, then answered quietly.
    template <class Answer>
    Answer Refuse(const std::string& why, Answer answer) {
        // The exchange lets only the first caller through, even when several threads fail at once.
        if (!complained_.exchange(true)) {
            std::fprintf(stderr, "telvarin: the simulated line cannot be used: %s: %s\n", directory_.c_str(),
                         why.c_str());
        }
        return answer;
    }

    const std::filesystem::path directory_;
    const std::shared_ptr<LineClock> clock_;
    const std::string bootId_;
    std::mutex randomMutex_;
    std::mt19937_64 random_;
    std::atomic<bool> complained_{false};
    std::mutex snapshotMutex_;
    LineSnapshot snapshot_;
    struct Parsed {
        std::string text;
        LineState state;
    };
    std::optional<Parsed> parsed_;  // the state the kept file's bytes held when last parsed
};

std::uint64_t FreshSeed() {
    std::random_device device;
    // Widened before the shift, so the two 32-bit draws fill separate halves.
    return std::uint64_t{device()} << 32 | device();
}

}  // namespace

RAS_EXPORT std::shared_ptr<RemoteAccessService> MakeSimulatedLine(SimulatedLineOptions options) {
    if (options.directory.empty()) options.directory = UsersLineDirectory();
    if (!options.clock) options.clock = MakeRealLineClock();
    // Tests whether a seed is present, so 0 is a fixed seed like any other.
    const std::uint64_t seed = options.seed ? *options.seed : FreshSeed();
    return std::make_shared<SimulatedLine>(std::move(options.directory), std::move(options.clock), seed);
}

}  // namespace ras
