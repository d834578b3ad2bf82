// The client library driven as the program drives it, from a shell: for the real-line test,
// which checks in the guest the error code a dial ends with, and what the library lists.
//   guest_rasdial LIBRARY dial ENTRY NUMBER LOGIN PASSWORD   prints "dial CODE"
//   guest_rasdial LIBRARY list                               prints "connections N", then for
//       each "ENTRY STATE sent=BYTES received=BYTES out=PERCENT in=PERCENT bps=BPS ms=MS"
//   guest_rasdial LIBRARY hangup ENTRY                       prints "hangup CODE"
//   guest_rasdial LIBRARY device ENTRY                       prints "TYPE NAME" of its device
// The library is opened by its path: the test's is built apart from the test tools.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "ras/ras.h"

namespace {

template <class Function>
Function* Find(void* library, const char* name) {
    auto* function = reinterpret_cast<Function*>(dlsym(library, name));
    if (function == nullptr) std::fprintf(stderr, "guest_rasdial: %s: %s\n", name, dlerror());
    return function;
}

template <std::size_t N>
void Copy(CHAR (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: guest_rasdial LIBRARY dial ENTRY NUMBER LOGIN PASSWORD | list\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW);
    if (library == nullptr) {
        std::fprintf(stderr, "guest_rasdial: %s\n", dlerror());
        return 2;
    }
    const std::string_view command = argv[2];
    if (command == "dial" && argc == 7) {
        auto* dial = Find<decltype(RasDialA)>(library, "RasDialA");
        auto* hangUp = Find<decltype(RasHangUpA)>(library, "RasHangUpA");
        if (dial == nullptr || hangUp == nullptr) return 2;
        RASDIALPARAMS params{};
        params.dwSize = sizeof params;
        Copy(params.szEntryName, argv[3]);
        Copy(params.szPhoneNumber, argv[4]);
        Copy(params.szUserName, argv[5]);
        Copy(params.szPassword, argv[6]);
        Copy(params.szDomain, "*");
        HRASCONN handle(nullptr);
        const DWORD result = dial(nullptr, nullptr, &params, 0, nullptr, &handle);
        if (result != ERROR_SUCCESS && handle) hangUp(handle);  // as the program does
        std::printf("dial %u\n", result);
        return 0;
    }
    if (command == "list" && argc == 3) {
        auto* enumerate = Find<decltype(RasEnumConnectionsA)>(library, "RasEnumConnectionsA");
        auto* status = Find<decltype(RasGetConnectStatusA)>(library, "RasGetConnectStatusA");
        auto* statistics = Find<DWORD(HRASCONN, RAS_STATS*)>(library, "RasGetConnectionStatistics");
        if (enumerate == nullptr || status == nullptr || statistics == nullptr) return 2;
        std::vector<RASCONN> connections(100);
        connections[0].dwSize = sizeof(RASCONN);
        DWORD size = static_cast<DWORD>(connections.size() * sizeof(RASCONN)), count = 0;
        if (enumerate(connections.data(), &size, &count) != ERROR_SUCCESS) count = 0;
        std::printf("connections %u\n", count);
        for (DWORD i = 0; i < count; ++i) {
            RASCONNSTATUS state{};
            state.dwSize = sizeof state;
            status(connections[i].hrasconn, &state);
            RAS_STATS stats{};
            stats.dwSize = sizeof stats;
            statistics(connections[i].hrasconn, &stats);
            std::printf("%s %#x sent=%u received=%u out=%u in=%u bps=%u ms=%u\n", connections[i].szEntryName,
                        state.rasconnstate, stats.dwBytesXmited, stats.dwBytesRcved, stats.dwCompressionRatioOut,
                        stats.dwCompressionRatioIn, stats.dwBps, stats.dwConnectDuration);
        }
        return 0;
    }
    if (command == "device" && argc == 4) {
        auto* enumerate = Find<decltype(RasEnumConnectionsA)>(library, "RasEnumConnectionsA");
        if (enumerate == nullptr) return 2;
        std::vector<RASCONN> connections(100);
        connections[0].dwSize = sizeof(RASCONN);
        DWORD size = static_cast<DWORD>(connections.size() * sizeof(RASCONN)), count = 0;
        if (enumerate(connections.data(), &size, &count) != ERROR_SUCCESS) count = 0;
        for (DWORD i = 0; i < count; ++i) {
            if (std::strcmp(connections[i].szEntryName, argv[3]) == 0)
                std::printf("%s %s\n", connections[i].szDeviceType, connections[i].szDeviceName);
        }
        return 0;
    }
    if (command == "hangup" && argc == 4) {
        auto* enumerate = Find<decltype(RasEnumConnectionsA)>(library, "RasEnumConnectionsA");
        auto* hangUp = Find<decltype(RasHangUpA)>(library, "RasHangUpA");
        if (enumerate == nullptr || hangUp == nullptr) return 2;
        std::vector<RASCONN> connections(100);
        connections[0].dwSize = sizeof(RASCONN);
        DWORD size = static_cast<DWORD>(connections.size() * sizeof(RASCONN)), count = 0;
        DWORD result = enumerate(connections.data(), &size, &count) == ERROR_SUCCESS ? ERROR_NO_CONNECTION : ERROR_UNKNOWN;
        for (DWORD i = 0; i < count; ++i) {
            if (std::strcmp(connections[i].szEntryName, argv[3]) == 0) result = hangUp(connections[i].hrasconn);
        }
        std::printf("hangup %u\n", result);
        return 0;
    }
    std::fprintf(stderr, "guest_rasdial: unknown command\n");
    return 2;
}
