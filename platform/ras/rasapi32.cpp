// The five operations of the remote access client. Each checks the caller's record as the
// program will meet it on a real machine, then asks the current service.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "debug/DebugChannels.h"
#include "ras/CurrentService.h"
#include "ras/DialFailure.h"
#include "ras/DialWatch.h"
#include "ras/RasExport.h"
#include "ras/ras.h"
#include "text/Cp1251.h"
#include "text/field.h"

using ras::CurrentService;

namespace {

// The device of a line the service knows no better of.
constexpr std::string_view kDeviceType = "modem";
constexpr std::string_view kDeviceName = "Standard 33600 bps Modem";

template <std::size_t Type, std::size_t Name>
void CopyDevice(const std::optional<ras::LinkDevice>& device, CHAR (&type)[Type], CHAR (&name)[Name]) {
    text::CopyToField(type, device ? std::string_view(device->type) : kDeviceType);
    text::CopyToField(name, device ? std::string_view(device->name) : kDeviceName);
}

std::mutex g_watcherMutex;
std::function<void(bool)> g_watcher;

void TellDialing(bool dialing) {
    std::function<void(bool)> watcher;
    {
        std::lock_guard hold(g_watcherMutex);
        watcher = g_watcher;
    }
    if (watcher) watcher(dialing);
}

}  // namespace

namespace ras {

RAS_EXPORT void WatchDials(std::function<void(bool dialing)> watcher) {
    std::lock_guard hold(g_watcherMutex);
    g_watcher = std::move(watcher);
}

}  // namespace ras

extern "C" {

RAS_EXPORT DWORD RasEnumConnectionsA(RASCONN* connections, DWORD* bufferSize, DWORD* count) {
    if (connections == nullptr || bufferSize == nullptr || count == nullptr) return ERROR_INVALID_PARAMETER;
    if (connections[0].dwSize != sizeof(RASCONN)) return ERROR_INVALID_SIZE;

    const auto service = CurrentService();
    const auto entries = service->Connections();
    DEBUG_SAY(Ras, "RasEnumConnections: room for %u bytes, %zu links", *bufferSize, entries.size());
    // Counted in 64 bits: a count whose size does not fit the 32-bit field must not wrap
    // round to a size that seems to fit.
    const std::uint64_t needed = std::uint64_t{entries.size()} * sizeof(RASCONN);
    *count = static_cast<DWORD>(std::min<std::uint64_t>(entries.size(), UINT32_MAX));
    if (needed > *bufferSize) {
        // The caller learns what to allocate; its buffer is left as it was.
        *bufferSize = static_cast<DWORD>(std::min<std::uint64_t>(needed, UINT32_MAX));
        DEBUG_SAY(Ras, "RasEnumConnections: buffer too small, %u bytes needed", *bufferSize);
        return ERROR_BUFFER_TOO_SMALL;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        RASCONN& out = connections[i];
        std::memset(&out, 0, sizeof out);
        out.dwSize = sizeof(RASCONN);
        out.hrasconn = entries[i].handle;
        text::CopyToField(out.szEntryName, entries[i].entryName);
        CopyDevice(service->Device(entries[i].handle), out.szDeviceType, out.szDeviceName);
    }
    *bufferSize = static_cast<DWORD>(needed);
    return ERROR_SUCCESS;
}

// A failure leaves the record exactly as the caller passed it.
RAS_EXPORT DWORD RasGetConnectStatusA(HRASCONN connection, RASCONNSTATUS* status) {
    if (status == nullptr) return ERROR_INVALID_PARAMETER;
    if (status->dwSize != sizeof(RASCONNSTATUS)) return ERROR_INVALID_SIZE;
    if (!connection) return ERROR_INVALID_HANDLE;

    const auto service = CurrentService();
    const auto state = service->State(connection);
    DEBUG_SAY(Ras, "RasGetConnectStatus %#x: %s", connection.value, state ? "answered" : "no such link");
    if (!state) return ERROR_INVALID_HANDLE;
    status->rasconnstate = *state;
    status->dwError = 0;
    CopyDevice(service->Device(connection), status->szDeviceType, status->szDeviceName);
    return ERROR_SUCCESS;
}

// Left out of the variant that stands for a system too old to have it, so the program's
// look-up by name fails for real.
#ifndef RAS_WITHOUT_STATISTICS
RAS_EXPORT DWORD RasGetConnectionStatistics(HRASCONN connection, RAS_STATS* statistics) {
    if (statistics == nullptr) return ERROR_INVALID_PARAMETER;
    if (statistics->dwSize != sizeof(RAS_STATS)) return ERROR_INVALID_SIZE;
    if (!connection) return ERROR_INVALID_HANDLE;

    const auto counters = CurrentService()->Statistics(connection);
    DEBUG_SAY(Ras, "RasGetConnectionStatistics %#x: %s", connection.value, counters ? "answered" : "no such link, or not up");
    if (!counters) return ERROR_INVALID_HANDLE;
    *statistics = *counters;
    statistics->dwSize = sizeof(RAS_STATS);
    return ERROR_SUCCESS;
}
#endif

// The service judges every handle, the null one included: it names no connection.
RAS_EXPORT DWORD RasHangUpA(HRASCONN connection) {
    const DWORD result = CurrentService()->HangUp(connection);
    DEBUG_SAY(Ras, "RasHangUp %#x: %u", connection.value, result);
    return result;
}

// Only the synchronous form: the call returns when the attempt has ended.
RAS_EXPORT DWORD RasDialA(RASDIALEXTENSIONS* /*extensions*/, LPCSTR /*phoneBook*/, RASDIALPARAMS* params,
                          DWORD /*notifierType*/, void* notifier, HRASCONN* connection) {
    if (params == nullptr || connection == nullptr) return ERROR_INVALID_PARAMETER;
    if (params->dwSize != sizeof(RASDIALPARAMS)) return ERROR_INVALID_SIZE;
    if (notifier != nullptr) return ERROR_INVALID_PARAMETER;
    // The record goes on as the caller wrote it, unterminated fields included.
    const auto service = CurrentService();
    DEBUG_SAY(Ras, "RasDial: entry \"%.*s\"", static_cast<int>(strnlen(params->szEntryName, sizeof params->szEntryName)),
              params->szEntryName);
    TellDialing(true);
    const DWORD result = service->Dial(*params, connection);
    TellDialing(false);
    DEBUG_SAY(Ras, "RasDial: %u, link %#x", result, result == ERROR_SUCCESS ? connection->value : 0U);
    if (result != ERROR_SUCCESS) {
        const std::string entry = text::ToUtf8(std::string_view(params->szEntryName, strnlen(params->szEntryName, sizeof params->szEntryName)));
        std::fputs(ras::DialFailureLine(entry, result, service->LastDialDetail(), service->DialErrorWords(result)).c_str(),
                   stderr);
    }
    return result;
}

}  // extern "C"
