// A remote access service whose connections, counters and dial outcomes a test sets by
// hand, and which records what the program asked of it. Install it with ras::UseService.
// Safe to use from the program's worker thread while the test thread scripts it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ras/RemoteAccessService.h"

class ScriptedRasService : public ras::RemoteAccessService {
public:
    // The counters the program shows; the rest of RAS_STATS stays as it was.
    struct Counters {
        DWORD received = 0;
        DWORD sent = 0;
        DWORD bps = 0;
        DWORD durationMs = 0;
    };

    // Connections. Handles count up from 1 and are never reused. Naming a handle the
    // service does not hold throws std::invalid_argument: that is a mistake in the test.
    HRASCONN Add(std::string entryName /* Windows-1251 */, RASCONNSTATE state = RASCS_Connected);
    std::vector<HRASCONN> AddMany(std::size_t count, RASCONNSTATE state = RASCS_Connected);  // "Connection 1", ...
    void SetState(HRASCONN connection, RASCONNSTATE state);
    void SetStatistics(HRASCONN connection, const RAS_STATS& statistics);
    void SetCounters(HRASCONN connection, const Counters& counters);
    void FailStatistics(HRASCONN connection, bool fail = true);          // fails even while connected
    void SetStatusUnanswered(HRASCONN connection, bool unanswered = true);  // status request fails
    void Remove(HRASCONN connection);
    bool Has(HRASCONN connection) const;

    // Dials. Each scripted outcome is used once, in order; with none left a dial connects.
    // A connecting dial adds a connected connection under the entry name it was given.
    // A failing one may hand out a handle that is not listed and that only a hang-up clears.
    void ScriptDial(DWORD result, bool storesHandle = false);

    // Hang-ups. While an error is set, a hang-up of a connection the service holds answers
    // it and ends nothing, as when the line cannot be reached or the link belongs to
    // another user; ERROR_SUCCESS puts the ordinary answers back.
    void FailHangUps(DWORD error);

    // Run at the start of each request, with nothing locked, so they may script the service
    // (or move a test clock to stand for a request that takes its time).
    void OnStatistics(std::function<void()> hook);
    void OnDial(std::function<void()> hook);

    // What the program asked for.
    std::vector<HRASCONN> HangUps() const;  // every handle, known or not, in order
    std::vector<RASDIALPARAMS> Dials() const;
    int Enumerations() const;
    int StatisticsRequests() const;
    // Drops what the program asked so far and the memory that held it, so that a long run
    // measures the program's memory rather than this record.
    void ForgetRequests();

    // ras::RemoteAccessService
    std::vector<ras::ConnectionEntry> Connections() override;
    std::optional<RASCONNSTATE> State(HRASCONN connection) override;
    std::optional<RAS_STATS> Statistics(HRASCONN connection) override;
    DWORD HangUp(HRASCONN connection) override;
    DWORD Dial(const RASDIALPARAMS& params, HRASCONN* connection) override;

private:
    struct Connection {
        HRASCONN handle;
        std::string entryName;
        RASCONNSTATE state;
        RAS_STATS statistics{};
        bool statisticsFail = false;
        bool statusUnanswered = false;
        bool listed = true;
    };
    struct DialOutcome {
        DWORD result;
        bool storesHandle;
    };

    HRASCONN AddLocked(std::string entryName, RASCONNSTATE state, bool listed);
    Connection* Find(HRASCONN connection);
    Connection& Get(HRASCONN connection);

    mutable std::mutex mutex_;
    std::vector<Connection> connections_;
    std::size_t nextToFind_ = 0;  // where Find looks first
    uint32_t lastHandle_ = 0;
    std::deque<DialOutcome> dialOutcomes_;
    DWORD hangUpError_ = ERROR_SUCCESS;
    std::function<void()> statisticsHook_;
    std::function<void()> dialHook_;
    std::vector<HRASCONN> hangUps_;
    std::vector<RASDIALPARAMS> dials_;
    int enumerations_ = 0;
    int statisticsRequests_ = 0;
};
