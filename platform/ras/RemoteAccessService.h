// What sits behind the five operations of the remote access client: the connections the
// machine has and the dials it can make. The library checks the callers' records and
// forwards to the service chosen when it loads; tests put a scripted one in its place.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ras/ras.h"

namespace ras {

// The device a connection runs on, as the records name it (Windows-1251).
struct LinkDevice {
    std::string type;  // "modem", "PPPoE", ...
    std::string name;
};

struct ConnectionEntry {
    HRASCONN handle;
    std::string entryName;  // Windows-1251
};

class RemoteAccessService {
public:
    virtual ~RemoteAccessService() = default;

    // The connections in enumeration order, whatever their state.
    virtual std::vector<ConnectionEntry> Connections() = 0;
    // The state of a connection; nothing when the handle names no connection.
    virtual std::optional<RASCONNSTATE> State(HRASCONN connection) = 0;
    // The counters of a connection that is up; nothing when it is not (or never was).
    virtual std::optional<RAS_STATS> Statistics(HRASCONN connection) = 0;
    // The device a connection runs on; nothing when the handle names none, or the service
    // knows no better than the modem every line was once.
    virtual std::optional<LinkDevice> Device(HRASCONN /*connection*/) { return std::nullopt; }
    // Ends a connection or an attempt; an error code when the handle names none.
    virtual DWORD HangUp(HRASCONN connection) = 0;
    // Dials and returns when the attempt has ended: 0 when connected. A failed attempt
    // may still store the handle it used.
    virtual DWORD Dial(const RASDIALPARAMS& params, HRASCONN* connection) = 0;
    // What the service knows of its last failed dial beyond the code (pppd's exit status),
    // in words; empty when nothing.
    virtual std::string LastDialDetail() { return {}; }
    // What a failed dial's code means here, where the meaning it has on a machine's line
    // (DialErrorMeaning) would mislead; empty for that meaning.
    virtual std::string DialErrorWords(DWORD /*error*/) { return {}; }
};

// Replaces the service behind the library; null puts the library's own default back.
void UseService(std::shared_ptr<RemoteAccessService> service);

}  // namespace ras
