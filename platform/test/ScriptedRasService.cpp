/*
 * Plays a remote access service from memory: connections sit in one vector sorted by handle, and
 * requests are answered from what the test has set. Public methods take mutex_ themselves, while
 * AddLocked, Find and Get expect it to be held already, since a std::mutex must not be locked
 * twice by one thread. Statistics and Dial note the request, run a copy of their hook with the
 * lock released, and only then look at the state, so what a hook changes shows in the same answer.
 */
#include "test/ScriptedRasService.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

HRASCONN ScriptedRasService::Add(std::string entryName, RASCONNSTATE state) {
    std::lock_guard lock(mutex_);
    return AddLocked(std::move(entryName), state, true);
}

// The lock is held for the whole batch, so the handles are consecutive. Names start again at 1 on
// each call: on a fresh service a second AddMany(2) gives handles 3 and 4 the names "Connection 1"
// and "Connection 2".
std::vector<HRASCONN> ScriptedRasService::AddMany(std::size_t count, RASCONNSTATE state) {
    std::lock_guard lock(mutex_);
    std::vector<HRASCONN> handles;
    for (std::size_t i = 1; i <= count; ++i) handles.push_back(AddLocked("Connection " + std::to_string(i), state, true));
    return handles;
}

void ScriptedRasService::SetState(HRASCONN connection, RASCONNSTATE state) {
    std::lock_guard lock(mutex_);
    Get(connection).state = state;
}

// Replaces the whole record, including the dwSize that AddLocked filled in.
void ScriptedRasService::SetStatistics(HRASCONN connection, const RAS_STATS& statistics) {
    std::lock_guard lock(mutex_);
    Get(connection).statistics = statistics;
}

void ScriptedRasService::SetCounters(HRASCONN connection, const Counters& counters) {
    std::lock_guard lock(mutex_);
    RAS_STATS& s = Get(connection).statistics;
    s.dwBytesRcved = counters.received;
    s.dwBytesXmited = counters.sent;
    s.dwBps = counters.bps;
    s.dwConnectDuration = counters.durationMs;
}

void ScriptedRasService::FailStatistics(HRASCONN connection, bool fail) {
    std::lock_guard lock(mutex_);
    Get(connection).statisticsFail = fail;
}

void ScriptedRasService::SetStatusUnanswered(HRASCONN connection, bool unanswered) {
    std::lock_guard lock(mutex_);
    Get(connection).statusUnanswered = unanswered;
}

void ScriptedRasService::Remove(HRASCONN connection) {
    std::lock_guard lock(mutex_);
    // Called only to throw on an unknown handle, which the erase would pass over silently.
    Get(connection);
    // The erase keeps the handle order but may leave nextToFind_ stale: with handles 1, 2 and 3,
    // removing 2 leaves it at 2 in a vector of two, so Find falls back to its search.
    std::erase_if(connections_, [&](const Connection& c) { return c.handle == connection; });
}

// Scans the vector because Find moves nextToFind_ and so is not const. Handles stored by a failed
// dial count too, though Connections leaves them out.
bool ScriptedRasService::Has(HRASCONN connection) const {
    std::lock_guard lock(mutex_);
    return std::any_of(connections_.begin(), connections_.end(),
                       [&](const Connection& c) { return c.handle == connection; });
}

// storesHandle matters only with an error; a successful dial stores its handle regardless.
void ScriptedRasService::ScriptDial(DWORD result, bool storesHandle) {
    std::lock_guard lock(mutex_);
    dialOutcomes_.push_back({result, storesHandle});
}

void ScriptedRasService::FailHangUps(DWORD error) {
    std::lock_guard lock(mutex_);
    hangUpError_ = error;
}

void ScriptedRasService::OnStatistics(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    statisticsHook_ = std::move(hook);
}

void ScriptedRasService::OnDial(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    dialHook_ = std::move(hook);
}

std::vector<HRASCONN> ScriptedRasService::HangUps() const {
    std::lock_guard lock(mutex_);
    return hangUps_;
}

std::vector<RASDIALPARAMS> ScriptedRasService::Dials() const {
    std::lock_guard lock(mutex_);
    return dials_;
}

int ScriptedRasService::Enumerations() const {
    std::lock_guard lock(mutex_);
    return enumerations_;
}

int ScriptedRasService::StatisticsRequests() const {
    std::lock_guard lock(mutex_);
    return statisticsRequests_;
}

void ScriptedRasService::ForgetRequests() {
    std::lock_guard lock(mutex_);
    // Swapping with an empty vector gives up the buffer, which clear() would keep. The two request
    // counters are not reset.
    std::vector<HRASCONN>().swap(hangUps_);
    std::vector<RASDIALPARAMS>().swap(dials_);
}

std::vector<ras::ConnectionEntry> ScriptedRasService::Connections() {
    std::lock_guard lock(mutex_);
    ++enumerations_;
    std::vector<ras::ConnectionEntry> entries;
    entries.reserve(connections_.size());
    for (const Connection& c : connections_)
        if (c.listed) entries.push_back({c.handle, c.entryName});
    return entries;
}

std::optional<RASCONNSTATE> ScriptedRasService::State(HRASCONN connection) {
    std::lock_guard lock(mutex_);
    const Connection* c = Find(connection);
    if (c == nullptr || c->statusUnanswered) return std::nullopt;
    return c->state;
}

std::optional<RAS_STATS> ScriptedRasService::Statistics(HRASCONN connection) {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        ++statisticsRequests_;
        hook = statisticsHook_;
    }
    if (hook) hook();

    std::lock_guard lock(mutex_);
    const Connection* c = Find(connection);
    if (c == nullptr || c->state != RASCS_Connected || c->statisticsFail) return std::nullopt;
    return c->statistics;
}

DWORD ScriptedRasService::HangUp(HRASCONN connection) {
    std::lock_guard lock(mutex_);
    hangUps_.push_back(connection);
    // An unknown handle gets this answer even while FailHangUps has set an error.
    if (Find(connection) == nullptr) return ERROR_INVALID_HANDLE;
    if (hangUpError_ != ERROR_SUCCESS) return hangUpError_;
    std::erase_if(connections_, [&](const Connection& c) { return c.handle == connection; });
    return ERROR_SUCCESS;
}

DWORD ScriptedRasService::Dial(const RASDIALPARAMS& params, HRASCONN* connection) {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        dials_.push_back(params);
        hook = dialHook_;
    }
    // The hook may still call ScriptDial: with no outcome queued before, the one it adds decides
    // this dial.
    if (hook) hook();

    std::lock_guard lock(mutex_);
    DialOutcome outcome{ERROR_SUCCESS, true};
    if (!dialOutcomes_.empty()) {
        outcome = dialOutcomes_.front();
        dialOutcomes_.pop_front();
    }
    if (outcome.result == ERROR_SUCCESS) {
        // The caller's record need not be terminated; take no more than the field holds.
        std::string name(params.szEntryName, strnlen(params.szEntryName, sizeof params.szEntryName));
        *connection = AddLocked(std::move(name), RASCS_Connected, true);
    } else if (outcome.storesHandle) {
        *connection = AddLocked({}, RASCS_Disconnected, false);
    }
    // After an error without storesHandle, *connection has not been written.
    return outcome.result;
}

// The handle grows with each call and goes in at the end, which keeps connections_ sorted for the
// binary search in Find.
HRASCONN ScriptedRasService::AddLocked(std::string entryName, RASCONNSTATE state, bool listed) {
    Connection c{HRASCONN(++lastHandle_), std::move(entryName), state};
    c.statistics.dwSize = sizeof(RAS_STATS);
    c.listed = listed;
    connections_.push_back(std::move(c));
    return connections_.back().handle;
}

// The pointer holds only under the lock, and only until an add or an erase changes connections_.
ScriptedRasService::Connection* ScriptedRasService::Find(HRASCONN connection) {
    // Handles are given out in increasing order and kept in it: a sampling run over a
    // hundred connections asks for each of them, in that order, so the one after the last
    // found is tried first.
    if (nextToFind_ < connections_.size() && connections_[nextToFind_].handle == connection)
        return &connections_[nextToFind_++];
    auto it = std::lower_bound(connections_.begin(), connections_.end(), connection.value,
                               [](const Connection& c, std::uint32_t value) { return c.handle.value < value; });
    // lower_bound gives the first handle not below the one asked for: with 1 and 3 held, asking
    // for 2 lands on 3, so equality must be checked.
    if (it == connections_.end() || it->handle != connection) return nullptr;
    nextToFind_ = static_cast<std::size_t>(it - connections_.begin()) + 1;
    return &*it;
}

ScriptedRasService::Connection& ScriptedRasService::Get(HRASCONN connection) {
    Connection* c = Find(connection);
    if (c == nullptr)
        throw std::invalid_argument("ScriptedRasService: no connection with handle " + std::to_string(connection.value));
    return *c;
}
