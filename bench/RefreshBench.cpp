// The cost of one sampling run with 0, 1 and 100 enumerated connections: the run itself
// (remote access calls, the module load, the panel's data exchange), and a whole tick
// through the timer and the message queue of the test driver. Then the same run on the
// simulated line with one connection up, where each run reads the line's shared state.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>

#include "Session.h"
#include "ras/SimulatedLine.h"
#include "res/resource.h"

namespace {

void AddConnections(Session& s, int count) {
    for (const HRASCONN link : s.ras().AddMany(static_cast<std::size_t>(count)))
        s.ras().SetCounters(link, {.received = 123456, .sent = 7890, .bps = 33600, .durationMs = 600000});
}

void Refresh(benchmark::State& state) {
    Session s;
    AddConnections(s, static_cast<int>(state.range(0)));
    s.Start();
    const HWND main = s.MainWindow();
    for (auto _ : state) SendMessageA(main, WM_COMMAND, MAKEWPARAM(IDC_REFRESH, BN_CLICKED), 0);
    state.counters["connections"] = static_cast<double>(state.range(0));
}

void Tick(benchmark::State& state) {
    Session s;
    AddConnections(s, static_cast<int>(state.range(0)));
    s.Start();
    for (auto _ : state) s.Advance(1s);
    state.counters["connections"] = static_cast<double>(state.range(0));
}

// Stands still but for the dial, which it passes at once; then it is set to the hours the
// connection has been up, since the line's traffic is reckoned from the connect.
class BenchClock final : public ras::LineClock {
public:
    std::int64_t NowMs() override { return now_; }
    void SleepMs(std::int64_t ms) override { now_ += ms; }
    std::int64_t now_ = 1'000'000;
};

// A line of its own in a fresh private directory, dialed up once, the connection up for
// the given number of hours.
void RefreshOnSimulatedLine(benchmark::State& state) {
    char directory[] = "/tmp/telvarin-bench-XXXXXX";
    if (!mkdtemp(directory)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    {
        Session s;
        const auto clock = std::make_shared<BenchClock>();
        ras::UseService(ras::MakeSimulatedLine({.directory = directory, .clock = clock, .seed = 1}));
        RASDIALPARAMS params;
        std::memset(&params, 0, sizeof params);
        params.dwSize = sizeof params;
        std::strcpy(params.szPhoneNumber, "5551234");
        std::strcpy(params.szUserName, "guest");
        std::strcpy(params.szPassword, "secret");
        HRASCONN connection = nullptr;
        if (RasDialA(nullptr, nullptr, &params, 0, nullptr, &connection) != 0) {
            state.SkipWithError("the simulated line did not connect");
        } else {
            clock->now_ += state.range(0) * 3'600'000;
            s.Start();
            const HWND main = s.MainWindow();
            for (auto _ : state) SendMessageA(main, WM_COMMAND, MAKEWPARAM(IDC_REFRESH, BN_CLICKED), 0);
            state.counters["hours_up"] = static_cast<double>(state.range(0));
        }
    }
    std::filesystem::remove_all(directory);
}

}  // namespace

BENCHMARK(Refresh)->Arg(0)->Arg(1)->Arg(100);
BENCHMARK(Tick)->Arg(0)->Arg(1)->Arg(100);
BENCHMARK(RefreshOnSimulatedLine)->Arg(0)->Arg(1)->Arg(8);
BENCHMARK_MAIN();
