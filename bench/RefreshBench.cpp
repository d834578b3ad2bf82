// The cost of one sampling run with 0, 1 and 100 enumerated connections: the run itself
// (remote access calls, the module load, the panel's data exchange), and a whole tick
// through the timer and the message queue of the test driver.
#include <benchmark/benchmark.h>

#include "Session.h"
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

}  // namespace

BENCHMARK(Refresh)->Arg(0)->Arg(1)->Arg(100);
BENCHMARK(Tick)->Arg(0)->Arg(1)->Arg(100);
BENCHMARK_MAIN();
