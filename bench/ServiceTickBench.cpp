// What the client library costs the program's tick on this machine's own line: every
// INTERVAL ms for SECONDS, the calls the program makes once a second (the connections, then
// the state of the first and, through the procedure looked up anew, its counters), each
// round timed. Prints how many rounds ran, the connections the last one found, and the
// rounds' shortest, median and longest times. Asserts nothing.
//   service_tick_bench LIBRARY SECONDS [INTERVAL_MS]
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "ras/ras.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: service_tick_bench LIBRARY SECONDS [INTERVAL_MS]\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW);
    if (library == nullptr) {
        std::fprintf(stderr, "service_tick_bench: %s\n", dlerror());
        return 2;
    }
    const auto seconds = std::chrono::seconds(std::atoi(argv[2]));
    const auto interval = std::chrono::milliseconds(argc > 3 ? std::atoi(argv[3]) : 1000);
    auto* enumerate = reinterpret_cast<decltype(&RasEnumConnectionsA)>(dlsym(library, "RasEnumConnectionsA"));
    auto* status = reinterpret_cast<decltype(&RasGetConnectStatusA)>(dlsym(library, "RasGetConnectStatusA"));
    if (enumerate == nullptr || status == nullptr) {
        std::fprintf(stderr, "service_tick_bench: %s\n", dlerror());
        return 2;
    }

    using Clock = std::chrono::steady_clock;
    std::vector<double> rounds;
    DWORD found = 0;
    const auto end = Clock::now() + seconds;
    for (auto next = Clock::now(); next < end; next += interval) {
        std::this_thread::sleep_until(next);
        const auto began = Clock::now();
        RASCONN connections[16]{};
        connections[0].dwSize = sizeof(RASCONN);
        DWORD size = sizeof connections;
        found = 0;
        enumerate(connections, &size, &found);
        if (found > 0) {
            RASCONNSTATUS state{};
            state.dwSize = sizeof state;
            status(connections[0].hrasconn, &state);
            auto* statistics =
                reinterpret_cast<decltype(&RasGetConnectionStatistics)>(dlsym(library, "RasGetConnectionStatistics"));
            RAS_STATS stats{};
            stats.dwSize = sizeof stats;
            if (statistics != nullptr) statistics(connections[0].hrasconn, &stats);
        }
        rounds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
    }
    if (rounds.empty()) return 1;
    std::sort(rounds.begin(), rounds.end());
    std::printf("rounds %zu  connections %u  min %.3f ms  median %.3f ms  max %.3f ms\n", rounds.size(),
                static_cast<unsigned>(found), rounds.front(), rounds[rounds.size() / 2], rounds.back());
    return 0;
}
