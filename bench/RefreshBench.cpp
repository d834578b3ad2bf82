// The cost of one sampling run with 0, 1 and 100 enumerated connections: the run itself
// (remote access calls, the module load, the panel's data exchange), and a whole tick
// through the timer and the message queue of the test driver. Then the same run on the
// simulated line with one connection up, where each run reads the line's shared state, on
// two pppd links up in a fake kernel tree, where each run lists the processes and reads the
// links' files, and on this machine's own pppd links.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Session.h"
#include "ras/pppd/PppdService.h"
#include "ras/simulated/SimulatedLine.h"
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
    bool SleepMs(std::int64_t ms, int /*ending*/) override {
        now_ += ms;
        return true;
    }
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

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A process of root's, as a pon link's pppd shows to a user: its program hidden, its status
// open to all.
void AddProcess(const std::filesystem::path& proc, int pid, const char* command, const std::string& cmdline) {
    const auto dir = proc / std::to_string(pid);
    WriteFile(dir / "stat", std::to_string(pid) + " (" + command + ") S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 4242 0 0\n");
    WriteFile(dir / "comm", std::string(command) + "\n");
    WriteFile(dir / "status", std::string("Name:\t") + command + "\nUid:\t0\t0\t0\t0\nGid:\t0\t0\t0\t0\nGroups:\t0\n");
    WriteFile(dir / "cmdline", cmdline);
}

// Two pppd links up, `range(0)` other processes beside them, in a fake tree: /proc, /run's
// pid files, the interfaces' files, the phone book. The compression counters are asked of
// the machine's ppp driver, which has no such interface here.
void RefreshOnPppdLinks(benchmark::State& state) {
    char directory[] = "/tmp/telvarin-bench-XXXXXX";
    if (!mkdtemp(directory)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::filesystem::path root = directory;
    for (int i = 0; i < state.range(0); ++i) AddProcess(root / "proc", 100 + i, "bash", std::string("bash\0", 5));
    for (int link = 0; link < 2; ++link) {
        const std::string n = std::to_string(link), pid = std::to_string(5'000'000 + link);
        AddProcess(root / "proc", 5'000'000 + link, "pppd", std::string("pppd\0call\0isp", 13) + n + std::string("\0nodetach\0", 10));
        WriteFile(root / "run" / ("ppp" + n + ".pid"), pid + "\n");
        WriteFile(root / "sys/class/net" / ("ppp" + n) / "operstate", "unknown\n");
        WriteFile(root / "sys/class/net" / ("ppp" + n) / "statistics/rx_bytes", "5123456789\n");
        WriteFile(root / "sys/class/net" / ("ppp" + n) / "statistics/tx_bytes", "734567\n");
        WriteFile(root / "peers" / ("isp" + n), "/dev/ttyS0\n115200\n");
    }
    // Up for an hour, and nothing in /run changed since.
    const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* path : {"run/ppp0.pid", "run/ppp1.pid", "run"}) std::filesystem::last_write_time(root / path, hourAgo);
    WriteFile(root / "usr/sbin/pppd", "#!/bin/false\n");  // the machine's pppd, never run
    std::filesystem::create_directory(root / "state");
    std::filesystem::permissions(root / "state", std::filesystem::perms::owner_all);
    {
        Session s;
        ras::PppdServiceOptions options;
        options.pppd = root / "usr/sbin/pppd";
        options.peers = root / "peers";
        options.run = root / "run";
        options.net = root / "sys/class/net";
        options.proc = root / "proc";
        options.stateDirectory = root / "state";
        ras::UseService(ras::MakePppdService(options));
        s.Start();
        const HWND main = s.MainWindow();
        if (s.Text(IDC_NAME) == "Нет подключения") {
            state.SkipWithError("the fake tree's links were not found");
        } else {
            for (auto _ : state) SendMessageA(main, WM_COMMAND, MAKEWPARAM(IDC_REFRESH, BN_CLICKED), 0);
        }
        state.counters["other_processes"] = static_cast<double>(state.range(0));
    }
    std::filesystem::remove_all(root);
}

// The machine's own pppd links, as telvarin finds them with TELVARIN_RAS unset: measured
// with a real link up (bench/real_link_measure.sh brings one up in a user-mode Linux).
void RefreshOnThisMachine(benchmark::State& state) {
    Session s;
    ras::UseService(ras::MakePppdService());
    s.Start();
    const HWND main = s.MainWindow();
    SendMessageA(main, WM_COMMAND, MAKEWPARAM(IDC_REFRESH, BN_CLICKED), 0);
    if (s.Text(IDC_NAME) == "Нет подключения") {
        state.SkipWithError("no pppd link up on this machine");
        return;
    }
    for (auto _ : state) SendMessageA(main, WM_COMMAND, MAKEWPARAM(IDC_REFRESH, BN_CLICKED), 0);
}

}  // namespace

BENCHMARK(Refresh)->Arg(0)->Arg(1)->Arg(100);
// The process's CPU time: whatever a tick has another thread do counts too.
BENCHMARK(Tick)->Arg(0)->Arg(1)->Arg(100)->MeasureProcessCPUTime();
BENCHMARK(RefreshOnSimulatedLine)->Arg(0)->Arg(1)->Arg(8);
BENCHMARK(RefreshOnPppdLinks)->Arg(0)->Arg(300);
BENCHMARK(RefreshOnThisMachine);
BENCHMARK_MAIN();
