/*
 * Drives the simulated line through the RemoteAccessService interface, with services that find
 * each other only through the state kept in a directory. Most tests run on a clock moved by hand:
 * a dial sleeps on it, and a callback set with OnNextSleep runs in the middle of that dial, where
 * it can look at the line or act on it through the same service or a second one. The state is the
 * file "line" in the directory, which some tests also parse, rewrite or remove behind the
 * services' backs. Real time matters in two places: the lock test, and the test that passes no
 * clock.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LineTestSupport.h"
#include "ras/simulated/BootId.h"
#include "ras/simulated/LineState.h"
#include "ras/simulated/SimulatedLine.h"
#include "ras/simulated/TrafficModel.h"

namespace {

using ras::RemoteAccessService;

class SimulatedLine : public ::testing::Test {
protected:
    // Each call makes a separate service on the same directory and clock, so two calls stand for
    // two programs sharing one line. Tests that make two give them different seeds.
    std::shared_ptr<RemoteAccessService> MakeLine(std::uint64_t seed = 7) {
        return ras::MakeSimulatedLine({.directory = directory.Path(), .clock = clock, .seed = seed});
    }

    // Dials and answers how long the dial took on the clock.
    std::int64_t TimedDial(RemoteAccessService& line, const RASDIALPARAMS& params, HRASCONN* handle,
                           DWORD* result) {
        // Only the fake clock is read, so the answer is exact and can be compared for equality,
        // however long the test really takes.
        const std::int64_t before = clock->NowMs();
        *result = line.Dial(params, handle);
        return clock->NowMs() - before;
    }

    // Reads the file past any service, to get at what the interface does not show, such as the
    // seed of the traffic. It throws instead of asserting because a fatal gtest assertion can
    // stand only in a function returning void.
    ras::LineState StoredState() {
        const auto state = ras::ParseLineState(ReadBytes(directory / "line"), ras::ReadBootId(), clock->NowMs());
        if (!state) throw std::runtime_error("the state file does not parse");
        return *state;
    }

    TemporaryDirectory directory;
    // Shared with the services made from it: one Advance moves time for all of them at once.
    std::shared_ptr<FakeLineClock> clock = std::make_shared<FakeLineClock>(kBootedForMs);
};

// Counting to exactly one also fails a speed that the table lists twice.
bool IsLineSpeed(DWORD bps) { return std::count(ras::kLineSpeeds.begin(), ras::kLineSpeeds.end(), bps) == 1; }

TEST_F(SimulatedLine, ConnectsAfterTheDialTimeOfToneOrPulse) {
    struct Case {
        const char* phone;
        std::int64_t dialMs;
    };
    const auto line = MakeLine();
    // A leading p in either case selects pulse, and commas after it do no harm. The last number
    // has spaces, brackets and dashes but no p, so it takes the tone time.
    for (const Case c : {Case{"5551234", ras::kToneDialMs}, Case{"p5551234", ras::kPulseDialMs},
                         Case{"P,8,5551234", ras::kPulseDialMs}, Case{"8 (095) 555-12-34", ras::kToneDialMs}}) {
        SCOPED_TRACE(c.phone);
        HRASCONN handle(nullptr);
        // Starts as a value other than ERROR_SUCCESS, so success can only come from the dial.
        DWORD result = 1;
        EXPECT_EQ(TimedDial(*line, MakeDialParams({.phone = c.phone}), &handle, &result), c.dialMs);
        ASSERT_EQ(result, ERROR_SUCCESS);
        ASSERT_TRUE(handle);

        const auto connections = line->Connections();
        ASSERT_EQ(connections.size(), 1u);
        EXPECT_EQ(connections[0].handle, handle);
        EXPECT_EQ(connections[0].entryName, "ISP");
        EXPECT_EQ(line->State(handle), RASCS_Connected);

        const auto atConnect = line->Statistics(handle);
        ASSERT_TRUE(atConnect);
        EXPECT_EQ(atConnect->dwSize, sizeof(RAS_STATS));
        EXPECT_TRUE(IsLineSpeed(atConnect->dwBps)) << atConnect->dwBps;
        // The duration runs from the moment of connecting, not from the start of the dial: it is 0
        // although the dial has just taken dialMs.
        EXPECT_EQ(atConnect->dwConnectDuration, 0u);
        EXPECT_EQ(atConnect->dwBytesRcved, 0u);
        clock->Advance(4321);
        EXPECT_EQ(line->Statistics(handle)->dwConnectDuration, 4321u);

        // The cases share one line. Without this the next dial would find the port busy.
        EXPECT_EQ(line->HangUp(handle), ERROR_SUCCESS);
    }
}

TEST_F(SimulatedLine, ShowsTheDialAsItGoes) {
    const auto line = MakeLine();
    const std::int64_t start = clock->NowMs();
    bool looked = false;
    // Dial has not returned yet, so the handle has to be found through Connections.
    clock->OnNextSleep([&] {
        const auto connections = line->Connections();
        ASSERT_EQ(connections.size(), 1u);
        const HRASCONN handle = connections[0].handle;
        EXPECT_EQ(line->State(handle), RASCS_ConnectDevice);
        EXPECT_FALSE(line->Statistics(handle));
        // Stops one millisecond short of the authentication stage. The single millisecond added
        // next must tip the state over, which pins the boundary exactly.
        clock->Advance(ras::kToneDialMs - ras::kAuthenticationMs - 1);
        EXPECT_EQ(line->State(handle), RASCS_ConnectDevice);
        clock->Advance(1);
        EXPECT_EQ(line->State(handle), RASCS_Authenticate);
        EXPECT_FALSE(line->Statistics(handle));
        // A failed ASSERT leaves only this lambda, not the test. The flag, checked after the dial,
        // shows that the callback ran and got to its end.
        looked = true;
    });
    HRASCONN handle(nullptr);
    EXPECT_EQ(line->Dial(MakeDialParams({}), &handle), ERROR_SUCCESS);
    EXPECT_TRUE(looked);
    // The callback has already used up most of the dial time, yet the dial ends on schedule: it
    // waits for a fixed moment and does not start a full wait over again.
    EXPECT_EQ(clock->NowMs(), start + ras::kToneDialMs);
    EXPECT_EQ(line->State(handle), RASCS_Connected);
}

TEST_F(SimulatedLine, ListsADialWithNoEntryNameUnderTheDefaultName) {
    const auto line = MakeLine();
    HRASCONN handle(nullptr);
    ASSERT_EQ(line->Dial(MakeDialParams({.entry = ""}), &handle), ERROR_SUCCESS);
    const auto connections = line->Connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].entryName, ras::kDefaultEntryName);
}

// Callers may fill a field to its last byte with no zero after it.
TEST_F(SimulatedLine, ReadsUnterminatedFieldsToTheirEnds) {
    RASDIALPARAMS params{};
    params.dwSize = sizeof params;
    // Every field gets a filler of its own, so a read running past the end of one would bring in
    // characters of another.
    std::memset(params.szEntryName, '\xC9', sizeof params.szEntryName);
    std::memset(params.szPhoneNumber, '5', sizeof params.szPhoneNumber);
    std::memset(params.szCallbackNumber, '7', sizeof params.szCallbackNumber);
    std::memset(params.szUserName, 'u', sizeof params.szUserName);
    std::memset(params.szPassword, 'p', sizeof params.szPassword);
    std::memset(params.szDomain, 'd', sizeof params.szDomain);

    const auto line = MakeLine();
    HRASCONN handle(nullptr);
    ASSERT_EQ(line->Dial(params, &handle), ERROR_SUCCESS);
    const auto connections = line->Connections();
    ASSERT_EQ(connections.size(), 1u);
    // Exactly the size of the field: a longer name would mean a read past its end, a shorter one
    // that the last byte was taken for a terminator.
    EXPECT_EQ(connections[0].entryName, std::string(sizeof params.szEntryName, '\xC9'));
}

TEST_F(SimulatedLine, FailedDialKeepsItsHandleAndLeavesTheLineIdle) {
    struct Case {
        const char* what;
        DialFields fields;
        DWORD expected;
        std::int64_t dialMs;
    };
    // The number is judged before the login: with both missing the answer is ERROR_NO_ANSWER. A
    // lone "p" still selects pulse, so that failure takes the pulse time. Each failure comes only
    // after the full dial time, never early.
    const Case cases[] = {
        {"no number", {.phone = ""}, ERROR_NO_ANSWER, ras::kToneDialMs},
        {"no digit in the number", {.phone = "ISP-NET"}, ERROR_NO_ANSWER, ras::kToneDialMs},
        {"pulse with no digit", {.phone = "p"}, ERROR_NO_ANSWER, ras::kPulseDialMs},
        {"no number and no login", {.phone = "", .user = "", .password = ""}, ERROR_NO_ANSWER, ras::kToneDialMs},
        {"no user name", {.user = ""}, ERROR_AUTHENTICATION_FAILURE, ras::kToneDialMs},
        {"no password", {.password = ""}, ERROR_AUTHENTICATION_FAILURE, ras::kToneDialMs},
    };
    const auto line = MakeLine();
    // Looks at the failure from outside: what it sees must come from the shared state, not from
    // the memory of the service that dialled.
    const auto other = MakeLine(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HRASCONN handle(nullptr);
        DWORD result = 0;
        EXPECT_EQ(TimedDial(*line, MakeDialParams(c.fields), &handle, &result), c.dialMs);
        EXPECT_EQ(result, c.expected);
        ASSERT_TRUE(handle);

        // A failed attempt is not listed as a connection, but its handle still answers as
        // disconnected until it is hung up. The first hang-up gives the handle up, the second
        // finds nothing, and the state is then empty instead of disconnected.
        EXPECT_TRUE(other->Connections().empty());
        EXPECT_EQ(other->State(handle), RASCS_Disconnected);
        EXPECT_FALSE(other->Statistics(handle));
        EXPECT_EQ(line->HangUp(handle), ERROR_SUCCESS);
        EXPECT_EQ(line->HangUp(handle), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(other->State(handle));
    }
}

TEST_F(SimulatedLine, AFailedDialDoesNotHoldTheLine) {
    const auto line = MakeLine();
    HRASCONN failed(nullptr);
    // Left without a hang-up on purpose: the next dial must succeed all the same.
    ASSERT_EQ(line->Dial(MakeDialParams({.password = ""}), &failed), ERROR_AUTHENTICATION_FAILURE);
    HRASCONN connected(nullptr);
    ASSERT_EQ(line->Dial(MakeDialParams({}), &connected), ERROR_SUCCESS);
    EXPECT_NE(connected, failed);
    // The new attempt took the failed one's place.
    EXPECT_EQ(line->HangUp(failed), ERROR_INVALID_HANDLE);
    EXPECT_EQ(line->State(connected), RASCS_Connected);
}

TEST_F(SimulatedLine, TrafficMovesAtLineRateWithPausesBetween) {
    const auto line = MakeLine();
    HRASCONN handle(nullptr);
    ASSERT_EQ(line->Dial(MakeDialParams({}), &handle), ERROR_SUCCESS);
    // The most bytes a second may bring: a speed of 33600 would give 3360.
    const DWORD bytesPerSecond = line->Statistics(handle)->dwBps / 10;

    RAS_STATS previous = *line->Statistics(handle);
    DWORD fastestSecond = 0;
    int stillSeconds = 0, longestStill = 0;
    std::set<std::pair<DWORD, DWORD>> ratios;
    // Half an hour of line time in steps of a second, long enough to meet both full-speed
    // stretches and pauses.
    for (int second = 1; second <= 30 * 60; ++second) {
        clock->Advance(1000);
        const auto now = line->Statistics(handle);
        ASSERT_TRUE(now);
        ASSERT_GE(now->dwBytesRcved, previous.dwBytesRcved);
        ASSERT_GE(now->dwBytesXmited, previous.dwBytesXmited);
        const DWORD received = now->dwBytesRcved - previous.dwBytesRcved;
        // The counters hold whole bytes, so the extra one leaves room for rounding.
        ASSERT_LE(received, bytesPerSecond + 1) << "at second " << second;
        fastestSecond = std::max(fastestSecond, received);
        // Until the first byte arrives both counters may be zero, which would fail the strict
        // comparison below, and the wait for it would be taken for a pause.
        if (now->dwBytesRcved > 0) {
            ASSERT_LT(now->dwBytesXmited, now->dwBytesRcved);
            ratios.insert({now->dwCompressionRatioIn, now->dwCompressionRatioOut});
            // Counts seconds in a row: receiving 0, 0, 5, 0 gives 1, 2, 0, 1, and the longest
            // stays 2.
            stillSeconds = received == 0 ? stillSeconds + 1 : 0;
            longestStill = std::max(longestStill, stillSeconds);
        }
        previous = *now;
    }
    // The limits inside the loop would also pass on a line that moves nothing. These ask for a
    // second at nearly the full rate, a pause of at least five seconds, and compression ratios
    // that change.
    EXPECT_GE(fastestSecond, bytesPerSecond - 2);
    EXPECT_GE(longestStill, 5);
    EXPECT_GT(ratios.size(), 1u);
}

TEST_F(SimulatedLine, CountersAndDurationWrapAtThirtyTwoBits) {
    const auto line = MakeLine();
    HRASCONN handle(nullptr);
    ASSERT_EQ(line->Dial(MakeDialParams({}), &handle), ERROR_SUCCESS);
    // The stored attempt holds the seed and the speed from which the totals can be worked out in
    // full width, before they are cut to 32 bits.
    const ras::LineAttempt attempt = *StoredState().attempt;

    // 5,184,000,000 ms, past the 4,294,967,296 that 32 bits can count, so the duration reads
    // 889,032,704. The first factor is 64 bits wide because the product would overflow an int.
    const std::int64_t sixtyDaysMs = std::int64_t{60} * 24 * 3600 * 1000;
    clock->Advance(sixtyDaysMs);
    const auto traffic = ras::TrafficAt(attempt.trafficSeed, attempt.bps, sixtyDaysMs);
    // Without this the comparison of received bytes could pass with no wrap having happened.
    ASSERT_GT(traffic.received, UINT32_MAX);
    const auto stats = line->Statistics(handle);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->dwConnectDuration, static_cast<DWORD>(sixtyDaysMs));
    EXPECT_EQ(stats->dwBytesRcved, static_cast<DWORD>(traffic.received));
    EXPECT_EQ(stats->dwBytesXmited, static_cast<DWORD>(traffic.sent));
}

TEST_F(SimulatedLine, HangUpEndsTheConnection) {
    const auto line = MakeLine();
    HRASCONN handle(nullptr);
    ASSERT_EQ(line->Dial(MakeDialParams({}), &handle), ERROR_SUCCESS);
    EXPECT_EQ(line->HangUp(HRASCONN(nullptr)), ERROR_INVALID_HANDLE);
    // This is the very number the next dial will get, as the end of the test shows, but until then
    // it names nothing.
    EXPECT_EQ(line->HangUp(HRASCONN(handle.value + 1)), ERROR_INVALID_HANDLE);
    EXPECT_EQ(line->State(handle), RASCS_Connected);

    EXPECT_EQ(line->HangUp(handle), ERROR_SUCCESS);
    EXPECT_TRUE(line->Connections().empty());
    EXPECT_FALSE(line->State(handle));
    EXPECT_FALSE(line->Statistics(handle));
    EXPECT_EQ(line->HangUp(handle), ERROR_INVALID_HANDLE);

    // Handles are not given out again.
    HRASCONN next(nullptr);
    ASSERT_EQ(line->Dial(MakeDialParams({}), &next), ERROR_SUCCESS);
    // The count goes on from the last handle even though the line was idle in between.
    EXPECT_EQ(next.value, handle.value + 1);
}

TEST_F(SimulatedLine, AFreshLineStartsItsHandlesAtRandom) {
    std::set<std::uint32_t> firstHandles;
    for (const std::uint64_t seed : {1, 2, 3, 4}) {
        // A directory for each seed: in a shared one the second dial would find the line still
        // held by the first.
        TemporaryDirectory own;
        const auto line = ras::MakeSimulatedLine({.directory = own.Path(), .clock = clock, .seed = seed});
        HRASCONN handle(nullptr);
        ASSERT_EQ(line->Dial(MakeDialParams({}), &handle), ERROR_SUCCESS);
        // Zero is the null handle, so it must not be given out. A start below 2^31 leaves more
        // than two thousand million numbers before 32 bits run out.
        EXPECT_GE(handle.value, 1u);
        EXPECT_LT(handle.value, 1u << 31);
        firstHandles.insert(handle.value);
    }
    EXPECT_EQ(firstHandles.size(), 4u);
}

TEST_F(SimulatedLine, TwoServicesOnOneDirectoryShareTheLine) {
    const auto first = MakeLine(1);
    const auto second = MakeLine(2);
    HRASCONN handle(nullptr);
    // Bytes outside ASCII must reach the other service unchanged.
    ASSERT_EQ(first->Dial(MakeDialParams({.entry = "\xCC\xEE\xE9 ISP"}), &handle), ERROR_SUCCESS);

    const auto seen = second->Connections();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].handle, handle);
    EXPECT_EQ(seen[0].entryName, "\xCC\xEE\xE9 ISP");
    clock->Advance(90'000);
    const auto mine = first->Statistics(handle);
    const auto theirs = second->Statistics(handle);
    ASSERT_TRUE(mine && theirs);
    // The services have different seeds, so equal statistics to the last byte show that the
    // figures follow from the shared attempt and not from whoever asks.
    EXPECT_EQ(std::memcmp(&*mine, &*theirs, sizeof(RAS_STATS)), 0);
    // Two sets of empty counters would also have compared equal.
    EXPECT_GT(mine->dwBytesRcved, 0u);

    EXPECT_EQ(second->HangUp(handle), ERROR_SUCCESS);
    EXPECT_TRUE(first->Connections().empty());
    EXPECT_FALSE(first->State(handle));
    EXPECT_EQ(first->HangUp(handle), ERROR_INVALID_HANDLE);
}

// A service keeps the state file it read and reads it again only once it has changed:
// whatever the change, the next look sees it.
TEST_F(SimulatedLine, SeesEveryChangeAtItsNextLook) {
    const auto line = MakeLine(1);
    const auto other = MakeLine(2);
    // Asks the one service that stays the same through all the cases, so each look can meet a
    // reading kept from the last.
    const auto entryOnLine = [&]() -> std::string {
        const auto connections = line->Connections();
        return connections.empty() ? "(none)" : connections[0].entryName;
    };
    const auto dialByOther = [&](const char* entry) {
        HRASCONN handle(nullptr);
        ASSERT_EQ(other->Dial(MakeDialParams({.entry = entry}), &handle), ERROR_SUCCESS);
    };
    const std::filesystem::path moved = directory.Path().string() + "-moved";
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string seen;
    };
    // The cases run in this order on one line, each starting from what the last one left: "Mther"
    // has to be hung up before "Again" can be dialled, and removing the file frees the line once
    // more.
    const Case cases[] = {
        {"dialled by another", [&] { dialByOther("Other"); }, "Other"},
        {"rewritten in place, as long as before",
         [&] {
             // The name is stored as hexadecimal digits. Two digits are exchanged for two others,
             // so the file keeps its length and its size cannot give the change away.
             std::string text = ReadBytes(directory / "line");
             const auto at = text.find("4f74686572");  // "Other"
             ASSERT_NE(at, std::string::npos);
             text.replace(at, 2, "4d");  // "Mther"
             WriteBytes(directory / "line", text);
         },
         "Mther"},
        {"hung up by another", [&] { ASSERT_EQ(other->HangUp(other->Connections().at(0).handle), ERROR_SUCCESS); }, "(none)"},
        {"dialled again", [&] { dialByOther("Again"); }, "Again"},
        {"removed", [&] { std::filesystem::remove(directory / "line"); }, "(none)"},
        {"dialled in a directory put in the place of the one read",
         [&] {
             // The directory read before lives on under another name, so a service that held on to
             // it would miss the dial made in the new one.
             std::filesystem::rename(directory.Path(), moved);
             std::filesystem::create_directory(directory.Path());
             // create_directory leaves the mode to the umask; this narrows it to the owner alone.
             std::filesystem::permissions(directory.Path(), std::filesystem::perms::owner_all);
             dialByOther("New");
         },
         "New"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        entryOnLine();  // read, and kept
        c.change();
        EXPECT_EQ(entryOnLine(), c.seen);
    }
    // It no longer lies at the path the fixture knows, so it is removed here.
    std::filesystem::remove_all(moved);
}

// A busy port answers at once: no handle, no time spent.
TEST_F(SimulatedLine, ThePortIsBusyWhileAnotherDialsOrIsConnected) {
    const auto first = MakeLine(1);
    const auto second = MakeLine(2);
    // A marker and not null, so that a refused dial which cleared the handle would be noticed too.
    const HRASCONN untouched(0xDEADBEEF);
    const auto expectBusy = [&](const char* when) {
        SCOPED_TRACE(when);
        const std::int64_t before = clock->NowMs();
        HRASCONN handle = untouched;
        EXPECT_EQ(second->Dial(MakeDialParams({.entry = "Other"}), &handle), ERROR_PORT_NOT_AVAILABLE);
        EXPECT_EQ(handle, untouched);
        EXPECT_EQ(clock->NowMs(), before);
    };

    // One dial that will connect and one that will fail at the login: while either is under way,
    // the port is taken.
    for (const DialFields fields : {DialFields{}, DialFields{.password = ""}}) {
        // Set again for each dial, as it serves only the next sleep.
        clock->OnNextSleep([&] { expectBusy("while dialing"); });
        HRASCONN handle(nullptr);
        first->Dial(MakeDialParams(fields), &handle);
        // The first of the two dials connects, and would keep the port busy for the second.
        ASSERT_EQ(first->HangUp(handle), ERROR_SUCCESS);
    }

    HRASCONN connected(nullptr);
    ASSERT_EQ(first->Dial(MakeDialParams({}), &connected), ERROR_SUCCESS);
    // An hour on, the connection has not lapsed and still holds the port.
    clock->Advance(3'600'000);
    expectBusy("while connected");
    // The refused dials have left the connection's handle and name as they were.
    const auto connections = second->Connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].handle, connected);
    EXPECT_EQ(connections[0].entryName, "ISP");
}

TEST_F(SimulatedLine, AHangUpDuringTheDialEndsIt) {
    const auto first = MakeLine(1);
    const auto second = MakeLine(2);
    // The first service is not told of this. When its sleep ends it has to find out from the
    // shared state that its attempt is gone.
    clock->OnNextSleep([&] {
        const auto connections = second->Connections();
        ASSERT_EQ(connections.size(), 1u);
        EXPECT_EQ(second->HangUp(connections[0].handle), ERROR_SUCCESS);
    });
    HRASCONN handle(nullptr);
    EXPECT_EQ(first->Dial(MakeDialParams({}), &handle), ERROR_USER_DISCONNECTION);
    // The caller gets a handle even from a dial cut short, though hanging it up afterwards finds
    // nothing.
    EXPECT_TRUE(handle);
    EXPECT_TRUE(first->Connections().empty());
    EXPECT_EQ(first->HangUp(handle), ERROR_INVALID_HANDLE);
}

// The process is asked to end while it dials, on the machine's own clock: the dial ends at
// once, hung up as a hang-up does, and nothing of it stays on the line.
TEST_F(SimulatedLine, AskedToEndWhileDialingEndsTheDialAsAHangUp) {
    DialEnding ending;
    const auto line = ras::MakeSimulatedLine({.directory = directory.Path(), .clock = nullptr, .seed = 1});
    // Asked before the dial begins, so the dial must heed a request already standing, not just one
    // that arrives during its wait.
    ending.Ask();

    HRASCONN handle(nullptr);
    EXPECT_EQ(line->Dial(MakeDialParams({}), &handle), ERROR_USER_DISCONNECTION);
    EXPECT_TRUE(handle);
    EXPECT_TRUE(line->Connections().empty());
    EXPECT_EQ(line->HangUp(handle), ERROR_INVALID_HANDLE);
}

// The other program hangs up and dials for itself before the first dial would have ended.
TEST_F(SimulatedLine, ADialTakenOverMidwayEndsAsDisconnected) {
    const auto first = MakeLine(1);
    const auto second = MakeLine(2);
    HRASCONN theirs(nullptr);
    clock->OnNextSleep([&] {
        // The second dial ends 1000 ms after the first was due. When the first wakes, its own time
        // is up and the line is connected, but to the other's attempt: only the handle tells the
        // two apart, and it must not report success.
        clock->Advance(1000);
        second->HangUp(second->Connections().at(0).handle);
        EXPECT_EQ(second->Dial(MakeDialParams({.entry = "Theirs"}), &theirs), ERROR_SUCCESS);
    });
    HRASCONN mine(nullptr);
    EXPECT_EQ(first->Dial(MakeDialParams({.entry = "Mine"}), &mine), ERROR_USER_DISCONNECTION);
    EXPECT_NE(mine, theirs);
    const auto connections = first->Connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].handle, theirs);
    EXPECT_EQ(connections[0].entryName, "Theirs");
}

// Whoever holds the lock file's lock, in this process or another, keeps changes out, and
// an exclusive hold keeps out looks as well. Real time: the held call must still be waiting
// when the hold ends.
TEST_F(SimulatedLine, WaitsForWhoeverHoldsTheLock) {
    struct Case {
        const char* what;
        int hold;
        std::function<void(RemoteAccessService&)> call;
    };
    // A shared hold is enough to stop a dial, which changes the state and so needs the lock to
    // itself. A look is stopped only by an exclusive hold, since shared ones go together.
    const Case cases[] = {
        {"dial while another looks", LOCK_SH,
         [](RemoteAccessService& line) {
             HRASCONN handle(nullptr);
             line.Dial(MakeDialParams({}), &handle);
         }},
        {"look while another changes", LOCK_EX, [](RemoteAccessService& line) { line.Connections(); }},
    };
    const auto line = MakeLine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(line->Connections().empty());
        // Opened without O_CREAT, so the lock file must exist by now. A flock belongs to the open
        // file, not the process, so this descriptor of the test's own shuts out the service even
        // from within the same process.
        const int held = open((directory / "line.lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, c.hold), 0);
        const std::string before = ReadBytes(directory / "line");
        std::atomic<bool> done{false};
        std::thread caller([&] {
            c.call(*line);
            done = true;
        });
        // The dial sleeps on the fake clock and takes next to no real time, so a call that ignored
        // the lock would be done well before this ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(done);
        // The waiting dial must not have written anything ahead of getting the lock.
        EXPECT_EQ(ReadBytes(directory / "line"), before);
        // Closing the only descriptor releases the lock. It has to come before the join, which
        // would otherwise wait for ever.
        close(held);
        caller.join();
        EXPECT_TRUE(done);
        // The dial leaves a connection behind, and the next case begins by asserting that there is
        // none.
        for (const auto& connection : line->Connections()) line->HangUp(connection.handle);
    }
}

}  // namespace
