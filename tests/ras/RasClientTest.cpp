/*
 * Drives the RAS calls, such as RasEnumConnectionsA and RasDialA, against a service that the test
 * itself scripts, and checks three things: the code returned, the bytes left in the caller's
 * record and what the service was asked. The service in use is shared by the whole process, so the
 * fixture installs a new one before each test and goes back to the default afterwards. Records
 * start out filled with a marker pattern, which lets a test prove that a refused call wrote
 * nothing. The tests at the end leave the fixture aside: one replaces a service during a dial on
 * another thread, one checks the handles of the scripted service, and one loads a separate library
 * to see which functions it exports.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "test/ScriptedRasService.h"
#include "ras/DialWatch.h"
#include "ras/RemoteAccessService.h"
#include "ras/ras.h"

namespace {

// Fills a record with a pattern the library never writes, then sets its size field.
template <class Record>
Record Marked(DWORD size = sizeof(Record)) {
    Record r;
    // The pattern covers padding as well as fields, and it has no zero byte, so a terminator found
    // later in a marked record must have been written by the call under test.
    std::memset(&r, 0xA5, sizeof r);
    r.dwSize = size;
    return r;
}

// Bytes up to the end of the last field: copies need not carry the tail padding.
std::size_t FieldBytes(const RASCONN&) { return offsetof(RASCONN, szDeviceName) + RAS_MaxDeviceName + 1; }
std::size_t FieldBytes(const RASCONNSTATUS&) { return offsetof(RASCONNSTATUS, szDeviceName) + RAS_MaxDeviceName + 1; }
// The whole record counts here, since the counters are DWORDs laid end to end with no tail
// padding.
std::size_t FieldBytes(const RAS_STATS&) { return sizeof(RAS_STATS); }
std::size_t FieldBytes(const RASDIALPARAMS&) { return offsetof(RASDIALPARAMS, szDomain) + DNLEN + 1; }

// The comparison takes in dwSize, so the expected record must be marked with the same size as the
// one that was passed in. FieldBytes is picked by the record type, and a new record type needs its
// own overload.
template <class Record>
bool SameBytes(const Record& a, const Record& b) {
    return std::memcmp(&a, &b, FieldBytes(a)) == 0;
}

// The other fields stay zero, which makes them empty strings. A size other than the default is for
// the case where the dial must be refused because of dwSize.
RASDIALPARAMS DialParams(const char* entry, DWORD size = sizeof(RASDIALPARAMS)) {
    RASDIALPARAMS p{};
    p.dwSize = size;
    std::strcpy(p.szEntryName, entry);
    return p;
}

class RasClient : public ::testing::Test {
protected:
    void SetUp() override { ras::UseService(service); }
    // Without this the next test, or one outside the fixture, would still reach this test's
    // service. A null pointer selects the default service.
    void TearDown() override { ras::UseService(nullptr); }

    // GoogleTest builds a new fixture object for each test, so connections, scripts and call
    // counts never carry over. The test keeps its own reference and can still ask for the counts
    // after another service has been installed.
    std::shared_ptr<ScriptedRasService> service = std::make_shared<ScriptedRasService>();
};

TEST_F(RasClient, EnumerationFillsOneEntryPerConnection) {
    const std::string longName(300, 'x');
    // The name is in Windows-1251, one byte per letter, and has to come back byte for byte.
    const HRASCONN cyrillic = service->Add("\xCC\xEE\xE9 \xEF\xF0\xEE\xE2\xE0\xE9\xE4\xE5\xF0");  // "Мой провайдер"
    const HRASCONN dialling = service->Add(longName, RASCS_Authenticate);

    // Only the first record gets a valid dwSize, because that is the one the caller must set. The
    // check further down that both filled records hold sizeof(RASCONN) therefore shows that the
    // call writes the field itself.
    std::vector<RASCONN> buffer(100, Marked<RASCONN>(0));
    buffer[0].dwSize = sizeof(RASCONN);
    DWORD size = 100 * sizeof(RASCONN);
    DWORD count = 0;
    ASSERT_EQ(RasEnumConnectionsA(buffer.data(), &size, &count), ERROR_SUCCESS);

    EXPECT_EQ(count, 2u);
    // On input the size is the room in the buffer, here 100 records; on return it is the room the
    // connections take, here 2.
    EXPECT_EQ(size, 2 * sizeof(RASCONN));
    EXPECT_EQ(buffer[0].hrasconn, cyrillic);
    EXPECT_STREQ(buffer[0].szEntryName, "\xCC\xEE\xE9 \xEF\xF0\xEE\xE2\xE0\xE9\xE4\xE5\xF0");
    EXPECT_EQ(buffer[1].hrasconn, dialling);
    // The 300-character name is cut to RAS_MaxEntryName characters. Building a string from the
    // field stops at the first zero byte, so the equality also shows that the cut name is
    // terminated.
    EXPECT_EQ(std::string(buffer[1].szEntryName), longName.substr(0, RAS_MaxEntryName));
    for (const RASCONN& entry : {buffer[0], buffer[1]}) {
        EXPECT_EQ(entry.dwSize, sizeof(RASCONN));
        EXPECT_STREQ(entry.szDeviceType, "modem");
        EXPECT_NE(std::memchr(entry.szDeviceName, '\0', sizeof entry.szDeviceName), nullptr);
    }
    // The record just past the last connection keeps its marker, even its zero dwSize.
    EXPECT_TRUE(SameBytes(buffer[2], Marked<RASCONN>(0)));
}

TEST_F(RasClient, EnumerationRefusesABufferTooSmallAndWritesNothing) {
    struct Case {
        std::size_t connections;
        DWORD expected;
    };
    // The two cases sit on either side of the limit: 100 connections exactly fill the 100 records,
    // and one more must be refused.
    for (const Case c : {Case{100, ERROR_SUCCESS}, Case{101, ERROR_BUFFER_TOO_SMALL}}) {
        SCOPED_TRACE(c.connections);
        auto scripted = std::make_shared<ScriptedRasService>();
        scripted->AddMany(c.connections);
        ras::UseService(scripted);

        std::vector<RASCONN> buffer(100, Marked<RASCONN>());
        DWORD size = 100 * sizeof(RASCONN);
        DWORD count = 0;
        EXPECT_EQ(RasEnumConnectionsA(buffer.data(), &size, &count), c.expected);
        // Count and size are reported on refusal too. With 101 connections the caller learns that
        // it needs 101 records and can call again with a larger buffer.
        EXPECT_EQ(count, c.connections);
        EXPECT_EQ(size, c.connections * sizeof(RASCONN));
        // One check serves both cases: the first record must still be marked when the call was
        // refused, and must have changed when it succeeded.
        EXPECT_EQ(SameBytes(buffer[0], Marked<RASCONN>()), c.expected != ERROR_SUCCESS);
    }
}

// So many connections that their size does not fit the 32-bit size field: it must not wrap
// round to a size that seems to fit the caller's buffer.
TEST_F(RasClient, EnumerationTooLargeForThirtyTwoBitsIsRefused) {
    // Gives the smallest number of entries whose records pass 4 GiB. If a record takes 412 bytes,
    // that is 10424677 + 1 entries, or 4294967336 bytes, which cut to 32 bits would be 40 and
    // would seem to fit the buffer.
    class Crowded final : public ras::RemoteAccessService {
    public:
        std::vector<ras::ConnectionEntry> Connections() override {
            return std::vector<ras::ConnectionEntry>((std::uint64_t{1} << 32) / sizeof(RASCONN) + 1);
        }
        std::optional<RASCONNSTATE> State(HRASCONN) override { return std::nullopt; }
        std::optional<RAS_STATS> Statistics(HRASCONN) override { return std::nullopt; }
        DWORD HangUp(HRASCONN) override { return ERROR_INVALID_HANDLE; }
        DWORD Dial(const RASDIALPARAMS&, HRASCONN*) override { return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY; }
    };
    ras::UseService(std::make_shared<Crowded>());
    std::vector<RASCONN> buffer(100, Marked<RASCONN>());
    DWORD size = 100 * sizeof(RASCONN);
    DWORD count = 0;
    EXPECT_EQ(RasEnumConnectionsA(buffer.data(), &size, &count), ERROR_BUFFER_TOO_SMALL);
    // A size that cannot be expressed is reported as the largest 32-bit value.
    EXPECT_EQ(size, UINT32_MAX);
    EXPECT_TRUE(SameBytes(buffer[0], Marked<RASCONN>()));
}

// Bad records are turned away before the service hears of them.
TEST_F(RasClient, BadRecordsAreRefused) {
    // A live connection, so that the status and statistics cases can fail only because of the
    // record.
    const HRASCONN h = service->Add("ISP");
    int notifier = 0;
    struct Case {
        const char* what;
        // Each call builds its own records inside the lambda, so one case cannot spoil the record
        // of another.
        std::function<DWORD()> call;
        DWORD expected;
    };
    // A missing pointer must give ERROR_INVALID_PARAMETER and a wrong dwSize ERROR_INVALID_SIZE.
    // The last case has good parameters and is refused because it passes a notifier.
    const std::vector<Case> cases = {
        {"enum: no buffer", [] { DWORD size = 0, count = 0; return RasEnumConnectionsA(nullptr, &size, &count); },
         ERROR_INVALID_PARAMETER},
        {"enum: no size", [] { auto b = Marked<RASCONN>(); DWORD count = 0; return RasEnumConnectionsA(&b, nullptr, &count); },
         ERROR_INVALID_PARAMETER},
        {"enum: no count", [] { auto b = Marked<RASCONN>(); DWORD size = sizeof b; return RasEnumConnectionsA(&b, &size, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"enum: dwSize 0", [] { auto b = Marked<RASCONN>(0); DWORD size = sizeof b, count = 0; return RasEnumConnectionsA(&b, &size, &count); },
         ERROR_INVALID_SIZE},
        {"enum: dwSize 411", [] { auto b = Marked<RASCONN>(411); DWORD size = sizeof b, count = 0; return RasEnumConnectionsA(&b, &size, &count); },
         ERROR_INVALID_SIZE},
        {"status: none", [h] { return RasGetConnectStatusA(h, nullptr); }, ERROR_INVALID_PARAMETER},
        {"stats: none", [h] { return RasGetConnectionStatistics(h, nullptr); }, ERROR_INVALID_PARAMETER},
        {"stats: dwSize 56", [h] { auto s = Marked<RAS_STATS>(56); return RasGetConnectionStatistics(h, &s); },
         ERROR_INVALID_SIZE},
        {"dial: no params", [] { HRASCONN out{}; return RasDialA(nullptr, nullptr, nullptr, 0, nullptr, &out); },
         ERROR_INVALID_PARAMETER},
        {"dial: no handle", [] { auto p = DialParams("ISP"); return RasDialA(nullptr, nullptr, &p, 0, nullptr, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"dial: dwSize 1048", [] { auto p = DialParams("ISP", 1048); HRASCONN out{}; return RasDialA(nullptr, nullptr, &p, 0, nullptr, &out); },
         ERROR_INVALID_SIZE},
        {"dial: notifier", [&notifier] { auto p = DialParams("ISP"); HRASCONN out{}; return RasDialA(nullptr, nullptr, &p, 1, &notifier, &out); },
         ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
    // Zero counts prove that the checks come before the call is passed on. Status requests have no
    // count here, so for them only the returned code is checked.
    EXPECT_EQ(service->Enumerations(), 0);
    EXPECT_EQ(service->StatisticsRequests(), 0);
    EXPECT_TRUE(service->Dials().empty());
    EXPECT_TRUE(service->HangUps().empty());
}

TEST_F(RasClient, StatusIsWrittenOnlyWhenTheServiceAnswers) {
    const HRASCONN up = service->Add("ISP");
    const HRASCONN dialling = service->Add("Work", RASCS_Authenticate);
    const HRASCONN silent = service->Add("Home");
    // The connection exists, but the service gives no state for it. The caller sees the same
    // ERROR_INVALID_HANDLE as for a handle that was never given out.
    service->SetStatusUnanswered(silent);
    // Handles count up from 1 and three were given out above, so 99 belongs to no connection.
    const HRASCONN unknown(99);

    struct Case {
        const char* what;
        HRASCONN handle;
        DWORD size;
        DWORD expected;
        RASCONNSTATE state;
    };
    // The state in the failing rows is a filler and is not compared. The last row uses a live
    // handle, so its size alone causes the refusal.
    const Case cases[] = {
        {"connected", up, sizeof(RASCONNSTATUS), ERROR_SUCCESS, RASCS_Connected},
        {"authenticating", dialling, sizeof(RASCONNSTATUS), ERROR_SUCCESS, RASCS_Authenticate},
        {"unanswered", silent, sizeof(RASCONNSTATUS), ERROR_INVALID_HANDLE, 0},
        {"unknown handle", unknown, sizeof(RASCONNSTATUS), ERROR_INVALID_HANDLE, 0},
        {"null handle", HRASCONN(nullptr), sizeof(RASCONNSTATUS), ERROR_INVALID_HANDLE, 0},
        {"dwSize 156", up, 156, ERROR_INVALID_SIZE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto status = Marked<RASCONNSTATUS>(c.size);
        ASSERT_EQ(RasGetConnectStatusA(c.handle, &status), c.expected);
        if (c.expected != ERROR_SUCCESS) {
            EXPECT_TRUE(SameBytes(status, Marked<RASCONNSTATUS>(c.size)));
            continue;
        }
        EXPECT_EQ(status.dwSize, sizeof(RASCONNSTATUS));
        EXPECT_EQ(status.rasconnstate, c.state);
        // The marker would show here if the call left the field unwritten.
        EXPECT_EQ(status.dwError, 0u);
        EXPECT_STREQ(status.szDeviceType, "modem");
        EXPECT_NE(std::memchr(status.szDeviceName, '\0', sizeof status.szDeviceName), nullptr);
    }
}

TEST_F(RasClient, StatisticsCopiesEveryCounterOfAConnectionThatIsUp) {
    const HRASCONN h = service->Add("ISP");
    RAS_STATS scripted;
    DWORD* fields = &scripted.dwSize;
    // Each field gets its own value, 1000, 1001 and so on, so a counter that is skipped or swapped
    // with another shows up in the comparison.
    for (DWORD i = 0; i < sizeof scripted / sizeof(DWORD); ++i) fields[i] = 1000 + i;
    service->SetStatistics(h, scripted);

    auto got = Marked<RAS_STATS>();
    ASSERT_EQ(RasGetConnectionStatistics(h, &got), ERROR_SUCCESS);
    // The loop also put 1000 into dwSize. The caller must get the true record size there, not the
    // value held by the service, so the expected record is corrected before comparing.
    scripted.dwSize = sizeof(RAS_STATS);
    EXPECT_TRUE(SameBytes(got, scripted));
    EXPECT_EQ(service->StatisticsRequests(), 1);
}

TEST_F(RasClient, StatisticsOfAConnectionThatIsNotUpLeaveTheRecordAlone) {
    const HRASCONN dialling = service->Add("Work", RASCS_Authenticate);
    const HRASCONN failing = service->Add("ISP");
    // Counters are set before the failure is switched on, so the test would notice if they reached
    // the caller in spite of it.
    service->SetCounters(failing, {.received = 5, .sent = 6});
    service->FailStatistics(failing);

    // Four different causes give one result: a connection still authenticating, a service that
    // fails, an unknown handle and a null one.
    for (const HRASCONN h : {dialling, failing, HRASCONN(99), HRASCONN(nullptr)}) {
        SCOPED_TRACE(h.value);
        auto stats = Marked<RAS_STATS>();
        EXPECT_EQ(RasGetConnectionStatistics(h, &stats), ERROR_INVALID_HANDLE);
        EXPECT_TRUE(SameBytes(stats, Marked<RAS_STATS>()));
    }
}

// The hook runs before the counters are read and may change them: that is how program
// tests stand for a request that takes its time.
TEST_F(RasClient, StatisticsHookRunsInsideTheRequest) {
    const HRASCONN h = service->Add("ISP");
    // The counters are set nowhere else, so 7 and 33600 can reach the record only if they are read
    // after the hook has run.
    service->OnStatistics([&] { service->SetCounters(h, {.received = 7, .bps = 33600}); });

    auto stats = Marked<RAS_STATS>();
    ASSERT_EQ(RasGetConnectionStatistics(h, &stats), ERROR_SUCCESS);
    EXPECT_EQ(stats.dwBytesRcved, 7u);
    EXPECT_EQ(stats.dwBps, 33600u);
}

TEST_F(RasClient, HangUpEndsAKnownConnectionOnly) {
    const HRASCONN h = service->Add("ISP");
    EXPECT_EQ(RasHangUpA(nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RasHangUpA(HRASCONN(99)), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RasHangUpA(h), ERROR_SUCCESS);
    // A handle is good for one hang-up; the second finds no connection.
    EXPECT_EQ(RasHangUpA(h), ERROR_INVALID_HANDLE);
    // Unlike a bad record, a bad handle is passed on: the service logs all four calls in order,
    // the refused ones and the null one included.
    EXPECT_EQ(service->HangUps(), (std::vector{HRASCONN(nullptr), HRASCONN(99), h, h}));

    auto status = Marked<RASCONNSTATUS>();
    EXPECT_EQ(RasGetConnectStatusA(h, &status), ERROR_INVALID_HANDLE);
}

// The executable's display is told when a dial starts and when it ends, whatever its outcome.
TEST_F(RasClient, DialsAreWatched) {
    std::vector<bool> told;
    // The callback writes to a local vector, so it has to be taken out before this test returns.
    ras::WatchDials([&](bool dialing) { told.push_back(dialing); });
    // Scripts one outcome only. The dials after it have no script and succeed.
    service->ScriptDial(ERROR_LINE_BUSY, /*storesHandle=*/false);
    auto params = DialParams("ISP");
    HRASCONN handle(nullptr);
    // Keeps the line that the failed dial prints out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RasDialA(nullptr, nullptr, &params, 0, nullptr, &handle), ERROR_LINE_BUSY);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(RasDialA(nullptr, nullptr, &params, 0, nullptr, &handle), ERROR_SUCCESS);
    EXPECT_EQ(RasDialA(nullptr, nullptr, nullptr, 0, nullptr, &handle), ERROR_INVALID_PARAMETER);  // no dial
    ras::WatchDials(nullptr);
    EXPECT_EQ(RasDialA(nullptr, nullptr, &params, 0, nullptr, &handle), ERROR_SUCCESS);
    // Two pairs, one for the busy dial and one for the dial that worked. The call without
    // parameters and the dial made after the watcher was removed add nothing.
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false}));
}

TEST_F(RasClient, DialReturnsTheServiceOutcomeAndHandle) {
    // Scripted outcomes are used up in order, one for each dial, and the third dial falls back to
    // success. This first one fails yet still stores a handle, so a caller cannot take a non-null
    // handle as proof of a connection.
    service->ScriptDial(ERROR_LINE_BUSY, /*storesHandle=*/true);
    service->ScriptDial(ERROR_NO_ANSWER, /*storesHandle=*/false);
    auto params = DialParams("\xCC\xEE\xE9");

    HRASCONN busy(nullptr);
    // Capturing spans all three dials, so the text compared below also shows that the successful
    // one printed nothing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RasDialA(nullptr, nullptr, &params, 0, nullptr, &busy), ERROR_LINE_BUSY);
    EXPECT_TRUE(busy);
    HRASCONN unanswered(nullptr);
    EXPECT_EQ(RasDialA(nullptr, nullptr, &params, 0, nullptr, &unanswered), ERROR_NO_ANSWER);
    EXPECT_FALSE(unanswered);
    HRASCONN connected(nullptr);
    EXPECT_EQ(RasDialA(nullptr, nullptr, &params, 0, nullptr, &connected), ERROR_SUCCESS);
    // A line on standard error for each failed dial, with the entry in UTF-8; none for the one
    // that worked.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "telvarin: dialing \xD0\x9C\xD0\xBE\xD0\xB9 failed: 676, the line is busy\n"
              "telvarin: dialing \xD0\x9C\xD0\xBE\xD0\xB9 failed: 678, no answer\n");
    EXPECT_TRUE(connected);
    EXPECT_NE(connected, busy);

    // Only the connection that came up is listed; the busy attempt's handle still hangs up.
    std::array<RASCONN, 2> buffer{};
    // There is room for two records, so the busy attempt would show up in the count if it were
    // listed.
    buffer[0].dwSize = sizeof(RASCONN);
    DWORD size = sizeof buffer;
    DWORD count = 0;
    ASSERT_EQ(RasEnumConnectionsA(buffer.data(), &size, &count), ERROR_SUCCESS);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(buffer[0].hrasconn, connected);
    EXPECT_STREQ(buffer[0].szEntryName, "\xCC\xEE\xE9");
    EXPECT_EQ(RasHangUpA(busy), ERROR_SUCCESS);

    ASSERT_EQ(service->Dials().size(), 3u);
    // The service receives the caller's parameters unchanged, with the entry name still in
    // Windows-1251 although the message was in UTF-8.
    EXPECT_TRUE(SameBytes(service->Dials()[0], params));
}

TEST_F(RasClient, DefaultServiceHasNoConnectionsAndCannotDial) {
    // This connection gets handle 1, the handle used below. The calls would find it if they still
    // reached the fixture's service.
    service->Add("ISP");
    ras::UseService(nullptr);

    auto buffer = Marked<RASCONN>();
    DWORD size = sizeof buffer;
    // Starts at a value other than zero, so the call has to write the zero itself.
    DWORD count = 7;
    EXPECT_EQ(RasEnumConnectionsA(&buffer, &size, &count), ERROR_SUCCESS);
    EXPECT_EQ(count, 0u);

    auto status = Marked<RASCONNSTATUS>();
    EXPECT_EQ(RasGetConnectStatusA(HRASCONN(1), &status), ERROR_INVALID_HANDLE);
    auto stats = Marked<RAS_STATS>();
    EXPECT_EQ(RasGetConnectionStatistics(HRASCONN(1), &stats), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RasHangUpA(HRASCONN(1)), ERROR_INVALID_HANDLE);

    auto params = DialParams("ISP");
    HRASCONN h(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RasDialA(nullptr, nullptr, &params, 0, nullptr, &h), ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
    EXPECT_FALSE(h);
    // The same code as a line's missing entry, told as what it is here: there is no line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "telvarin: dialing ISP failed: 623, no line: TELVARIN_RAS=none\n");
    EXPECT_EQ(service->Enumerations(), 0);
}

// A service put in while a dial on the one before blocks: the calls made meanwhile go to the
// new one, and the old one lives until its dial returns.
TEST(RasClientService, AServiceReplacedWhileItDialsLivesUntilTheDialReturns) {
    auto dialing = std::make_shared<ScriptedRasService>();
    std::promise<void> entered;
    std::promise<void> release;
    // The hook keeps its own copy of the future, which a plain std::future would not allow.
    std::shared_future<void> released = release.get_future().share();
    dialing->OnDial([&entered, released] {
        entered.set_value();
        released.wait();
    });
    ras::UseService(dialing);
    const std::weak_ptr<ScriptedRasService> old = dialing;
    // From here on the test holds only a weak pointer, so whether the old service lives depends on
    // the library alone.
    dialing.reset();
    // Starts as a failure, so the success checked at the end must come from the dial.
    DWORD dialed = ERROR_UNKNOWN;
    HRASCONN handle(nullptr);
    std::thread dial([&dialed, &handle] {
        auto params = DialParams("ISP");
        dialed = RasDialA(nullptr, nullptr, &params, 0, nullptr, &handle);
    });
    // The replacement must wait until the dial is inside the old service; otherwise the dial could
    // go to the new one and nothing would block.
    entered.get_future().wait();

    auto replacement = std::make_shared<ScriptedRasService>();
    replacement->Add("Other");
    ras::UseService(replacement);
    std::array<RASCONN, 2> buffer{};
    buffer[0].dwSize = sizeof(RASCONN);
    DWORD size = sizeof buffer;
    DWORD count = 0;
    // This returns while the other thread is still blocked in its dial, so a dial must not hold a
    // lock that other calls need.
    EXPECT_EQ(RasEnumConnectionsA(buffer.data(), &size, &count), ERROR_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(buffer[0].szEntryName, "Other");
    // The library now uses the replacement, so only the running dial can be keeping the old
    // service alive.
    EXPECT_FALSE(old.expired());

    // The dial has to be released before the join, or both threads would wait for ever. The
    // results are read only after the join, when the other thread can no longer write them.
    release.set_value();
    dial.join();
    EXPECT_EQ(dialed, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(handle);
    EXPECT_TRUE(old.expired());
    ras::UseService(nullptr);
}

// Because a removed connection's handle is not given out again, a stale handle cannot come to mean
// a newer connection.
TEST(ScriptedRasServiceHandles, CountUpFromOneAndAreNotReused) {
    ScriptedRasService service;
    const HRASCONN first = service.Add("A");
    service.Remove(first);
    EXPECT_EQ(first, HRASCONN(1));
    EXPECT_EQ(service.Add("B"), HRASCONN(2));
    EXPECT_THROW(service.SetState(first, RASCS_Disconnected), std::invalid_argument);
}

TEST(RasClientWithoutStatistics, LacksOnlyTheStatisticsOperation) {
    // RTLD_NOW resolves the library's function references at load, so a missing one fails here and
    // not at a later call.
    void* library = dlopen(RASAPI32_NOSTATS_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // The lookup goes through this library's handle, so the same function linked into the test
    // program is not found by mistake.
    EXPECT_EQ(dlsym(library, "RasGetConnectionStatistics"), nullptr);
    EXPECT_NE(dlsym(library, "RasEnumConnectionsA"), nullptr);
    dlclose(library);
}

}  // namespace
