// The statistics panel and the traffic history, one sampling run a second.
#include <gtest/gtest.h>

#include <cstring>

#include "Session.h"
#include "app/MonitorDlg.h"
#include "app/MonitorSettings.h"
#include "monitor/CurrentConnection.h"
#include "res/resource.h"

namespace {

// Goes through the running application's main window with an unchecked cast, so it can be called
// only after Start() has created a CMonitorDlg there.
const TrafficHistory& History() { return static_cast<CMonitorDlg*>(AfxGetApp()->m_pMainWnd)->GetTrafficHistory(); }

// The eight figures of the panel as the text shown, so an empty field and "0" count as different.
// Expected values are written as plain lists, so the field order is part of every test's meaning.
struct Panel {
    std::string name, speed, received, sent, compressionIn, compressionOut, minutes, cost;
    bool operator==(const Panel&) const = default;
};

// The order must follow Panel's fields: all eight are strings, so two swapped controls would still
// compile and only show up as wrong comparisons.
Panel Shown(const Session& s) {
    return {s.Text(IDC_NAME),           s.Text(IDC_SPEED),          s.Text(IDC_RECEIVED), s.Text(IDC_SENT),
            s.Text(IDC_COMPRESSION_IN), s.Text(IDC_COMPRESSION_OUT), s.Text(IDC_MINUTES),  s.Text(IDC_COST)};
}

// Lets a failed EXPECT_EQ print both panels as readable rows. It has to stay in Panel's namespace,
// where GoogleTest's argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Panel& p) {
    return out << p.name << " | " << p.speed << " | " << p.received << " | " << p.sent << " | " << p.compressionIn << " | "
               << p.compressionOut << " | " << p.minutes << " | " << p.cost;
}

// Builds a record whose unnamed fields are all zero. The duration is in milliseconds, while the
// panel shows whole minutes.
RAS_STATS Stats(DWORD received, DWORD sent, DWORD bps, DWORD durationMs, DWORD ratioIn = 0, DWORD ratioOut = 0) {
    RAS_STATS s{};
    s.dwSize = sizeof(RAS_STATS);
    s.dwBytesRcved = received;
    s.dwBytesXmited = sent;
    s.dwBps = bps;
    s.dwConnectDuration = durationMs;
    s.dwCompressionRatioIn = ratioIn;
    s.dwCompressionRatioOut = ratioOut;
    return s;
}

// Writes the price text straight into the global settings, bypassing the Settings dialog, so it
// works both before Start() and between two ticks.
void SetPrice(const char* text) { std::strcpy(MonitorSettings.szCostPerMinute, text); }

}  // namespace

// The first sample comes a full second after the start, not at the start: at 999 ms nothing has
// been enumerated and all eight texts are empty, and one millisecond later the zeros appear.
TEST(Panel, IsEmptyUntilTheFirstTickThenShowsNoConnection) {
    Session s;
    s.Start();
    s.Advance(999ms);
    EXPECT_EQ(Shown(s), Panel{});
    EXPECT_EQ(s.ras().Enumerations(), 0);
    s.Advance(1ms);
    EXPECT_EQ(Shown(s), (Panel{"Нет подключения", "0", "0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(g_hCurrentConnection, nullptr);
}

TEST(Panel, OneConnectionGivesNameHandleAndNumbers) {
    Session s;
    const HRASCONN link = s.ras().Add(Cp1251("Провайдер"));
    s.ras().SetStatistics(link, Stats(123456, 7890, 33600, 185000, 42, 17));
    SetPrice("3");
    s.Start();
    s.Advance(1s);
    // 185000 ms is 3 whole minutes (185000 / 60000, remainder dropped), and 3 minutes at a price
    // of 3 cost 9.
    EXPECT_EQ(Shown(s), (Panel{"Провайдер", "33600", "123456", "7890", "42", "17", "3", "9"}));
    EXPECT_EQ(g_hCurrentConnection, link);
    EXPECT_EQ(History().entries[0], 123456u + 7890u);
}

// The name and the handle come from the last connected entry; the numbers always from
// the first entry enumerated, whatever its state.
TEST(Panel, SeveralEntries) {
    struct Case {
        const char* title;
        RASCONNSTATE firstState;
        bool firstStatisticsFail;
        Panel expected;
    };
    // The numbers set for "second" (5, 5, 57600) appear in no expected panel. In the last case the
    // name is "second" while 9600, 100, 200 and the single minute (60000 ms) belong to "first".
    const Case cases[] = {
        {"first still dialing", RASCS_ConnectDevice, false, {"second", "0", "0", "0", "0", "0", "0", "0"}},
        {"both connected, the first's statistics failing", RASCS_Connected, true,
         {"second", "0", "0", "0", "0", "0", "0", "0"}},
        {"both connected", RASCS_Connected, false, {"second", "9600", "100", "200", "0", "0", "1", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Session s;
        // The order of the two Add calls matters: the entry added first is the one whose
        // statistics are read.
        const HRASCONN first = s.ras().Add("first", c.firstState);
        const HRASCONN second = s.ras().Add("second");
        s.ras().SetStatistics(first, Stats(100, 200, 9600, 60000));
        s.ras().FailStatistics(first, c.firstStatisticsFail);
        s.ras().SetStatistics(second, Stats(5, 5, 57600, 600000));
        s.Start();
        s.Advance(1s);
        EXPECT_EQ(Shown(s), c.expected);
        EXPECT_EQ(g_hCurrentConnection, second);
    }
}

TEST(Panel, OneEntryStillDialingShowsNoConnectionAndKeepsNoHandle) {
    Session s;
    const HRASCONN dialing = s.ras().Add("dialing", RASCS_Authenticate);
    s.ras().SetStatistics(dialing, Stats(10, 20, 2400, 0));
    s.Start();
    s.Advance(1s);
    EXPECT_EQ(Shown(s), (Panel{"Нет подключения", "0", "0", "0", "0", "0", "0", "0"}));  // not up: no statistics
    // The handle is null because no entry has been connected yet in this session; a link that was
    // up earlier and dials again keeps its handle, as the next test shows.
    EXPECT_EQ(g_hCurrentConnection, nullptr);
}

// A `persist` link whose line drops is the same connection dialing again: no connection
// meanwhile, and the handle kept, so that "Отключиться" still ends what dials; then the new
// link, its minutes and cost counted from when it came up.
TEST(Panel, ALinkThatRedialsShowsNoConnectionMeanwhileThenTheNewLink) {
    Session s;
    const HRASCONN link = s.ras().Add("isp");
    // Three hours are 180 minutes, which at a price of 2 cost 360.
    s.ras().SetStatistics(link, Stats(5000, 4000, 115200, 3 * 3600 * 1000));
    SetPrice("2");
    s.Start();
    s.Advance(1s);
    EXPECT_EQ(Shown(s), (Panel{"isp", "115200", "5000", "4000", "0", "0", "180", "360"}));

    s.ras().SetState(link, RASCS_ConnectDevice);
    s.Advance(1s);
    EXPECT_EQ(Shown(s), (Panel{"Нет подключения", "0", "0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(g_hCurrentConnection, link);

    s.ras().SetState(link, RASCS_Connected);
    // The new link's counters start again from small values, and its 90 seconds make one whole
    // minute, so the cost falls from 360 to 2.
    s.ras().SetStatistics(link, Stats(30, 20, 115200, 90 * 1000));
    s.Advance(1s);
    EXPECT_EQ(Shown(s), (Panel{"isp", "115200", "30", "20", "0", "0", "1", "2"}));
    EXPECT_EQ(g_hCurrentConnection, link);
}

// A status request that writes nothing leaves the record as the previous entry left it.
TEST(Panel, AnUnansweredStatusKeepsThePreviousEntrysState) {
    Session s;
    s.ras().Add("up");
    // It must come after "up": the record still says connected from that entry, so this one is
    // taken as connected although it is authenticating.
    const HRASCONN silent = s.ras().Add("silent", RASCS_Authenticate);
    s.ras().SetStatusUnanswered(silent);
    s.Start();
    s.Advance(1s);
    EXPECT_EQ(s.Text(IDC_NAME), "silent");
    EXPECT_EQ(g_hCurrentConnection, silent);
}

TEST(Panel, MoreConnectionsThanTheBufferHoldsCountAsNone) {
    Session s;
    // One more than the 100 entries the buffer holds. The whole listing then counts as empty,
    // rather than as its first 100 entries; removing the last one makes it fit again.
    const auto connections = s.ras().AddMany(101);
    s.Start();
    s.Advance(1s);
    EXPECT_EQ(s.Text(IDC_NAME), "Нет подключения");
    s.ras().Remove(connections.back());
    s.Advance(1s);
    EXPECT_EQ(s.Text(IDC_NAME), "Connection 100");
    EXPECT_EQ(g_hCurrentConnection, connections[99]);
}

TEST(Panel, CountersAreUnsignedAndMinutesWhole) {
    struct Case {
        DWORD counter;
        DWORD durationMs;
        const char* counterShown;
        const char* minutesShown;
    };
    // The counters straddle the signed limit: 0x80000000 would show as negative if it were treated
    // as signed. The durations sit on either side of a minute, and the longest, 4294967295 ms,
    // gives 71582 whole minutes.
    const Case cases[] = {
        {0x7FFFFFFF, 59999, "2147483647", "0"},
        {0x80000000, 60000, "2147483648", "1"},
        {0xFFFFFFFF, 119999, "4294967295", "1"},
        {1, 0xFFFFFFFF, "1", "71582"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counterShown);
        Session s;
        const HRASCONN link = s.ras().Add("link");
        s.ras().SetStatistics(link, Stats(c.counter, c.counter, c.counter, c.durationMs, c.counter, c.counter));
        s.Start();
        s.Advance(1s);
        const std::string n = c.counterShown;
        EXPECT_EQ(Shown(s), (Panel{"link", n, n, n, n, n, c.minutesShown, "0"}));
        // For example, 0x80000000 twice gives 0, and 0xFFFFFFFF twice gives 0xFFFFFFFE.
        EXPECT_EQ(History().entries[0], static_cast<DWORD>(c.counter + c.counter));  // the sum wraps
    }
}

TEST(Panel, CostIsPriceTimesWholeMinutes) {
    struct Case {
        const char* price;
        DWORD minutes;
        const char* cost;
    };
    // The price is read as a leading number: " 12abc" counts as 12, so 3 minutes cost 36, and
    // "abc" counts as 0. The product wraps as a signed 32-bit value: 2147483647 * 2 is 4294967294,
    // shown as -2.
    const Case cases[] = {
        {"", 5, "0"},          {"abc", 5, "0"},           {" 12abc", 3, "36"},
        {"-5", 3, "-15"},      {"2147483647", 2, "-2"},   {"7", 0, "0"},
        {"+7", 71582, "501074"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("price '") + c.price + "'");
        Session s;
        const HRASCONN link = s.ras().Add("link");
        // 71582 is the largest minute count that fits here: 71582 * 60000 is 4294920000, while one
        // minute more would overflow a DWORD.
        s.ras().SetStatistics(link, Stats(0, 0, 0, c.minutes * 60000));
        SetPrice(c.price);
        s.Start();
        s.Advance(1s);
        EXPECT_EQ(s.Text(IDC_COST), c.cost);
    }
}

TEST(Panel, APriceChangedMidConnectionAppliesToAllItsMinutes) {
    Session s;
    const HRASCONN link = s.ras().Add("link");
    s.ras().SetStatistics(link, Stats(0, 0, 0, 10 * 60000));
    SetPrice("2");
    s.Start();
    s.Advance(1s);
    EXPECT_EQ(s.Text(IDC_COST), "20");
    // Cost is worked out afresh at each run from the current price and the whole duration, not
    // accumulated: 10 minutes go from 20 to 50 without the link's duration changing.
    SetPrice("5");
    s.Advance(1s);
    EXPECT_EQ(s.Text(IDC_COST), "50");
}

TEST(TrafficHistory, AgesOneEntryEachRunWithOrWithoutAConnection) {
    Session s;
    const HRASCONN link = s.ras().Add("link");
    s.ras().SetStatistics(link, Stats(1000, 1, 0, 0));
    s.Start();
    s.Advance(1s);
    EXPECT_EQ(History().entries[0], 1001u);
    for (int k = 1; k < TrafficHistory::kLength; ++k) ASSERT_EQ(History().entries[k], 0u) << k;

    // Then one sample a run: the run number itself, so each entry tells its age.
    for (DWORD run = 2; run <= 200; ++run) {
        // Received plus sent is what gets recorded, so with nothing sent the entry equals the run
        // number.
        s.ras().SetStatistics(link, Stats(run, 0, 0, 0));
        s.Advance(1s);
    }
    // After run n, the sample of run k stands at index n - k: run 1 is at 200 - 1 = 199, the last
    // place checked.
    EXPECT_EQ(History().entries[199], 1001u);
    EXPECT_EQ(History().entries[0], 200u);
    s.ras().Remove(link);
    s.Advance(1s);  // run 201: no connection, no statistics
    EXPECT_EQ(History().entries[0], 0u);
    EXPECT_EQ(History().entries[1], 200u);
    // Run 2 has moved to 201 - 2 = 199. The run without a connection still shifted the history,
    // entering a zero.
    EXPECT_EQ(History().entries[199], 2u);  // the first sample has left
}

TEST(CurrentConnection, IsKeptAfterTheConnectionEnds) {
    Session s;
    const HRASCONN link = s.ras().Add("link");
    s.Start();
    s.Advance(1s);
    // The entry is still listed but no longer connected; later it disappears from the listing
    // altogether. Neither step clears the handle.
    s.ras().SetState(link, RASCS_Disconnected);
    s.Advance(1s);
    EXPECT_EQ(s.Text(IDC_NAME), "Нет подключения");
    EXPECT_EQ(g_hCurrentConnection, link);
    s.ras().Remove(link);
    s.Advance(1s);
    EXPECT_EQ(g_hCurrentConnection, link);
}

TEST(Ticks, GoOnInsideTheAboutBoxWhoseOwnerStaysUsable) {
    Session s;
    s.Start();
    s.Advance(1s);
    ASSERT_TRUE(s.Click(IDC_ABOUT));
    const auto about = s.OpenMessageBox();
    ASSERT_TRUE(about);
    EXPECT_EQ(about->caption, Cp1251("О программе"));
    EXPECT_EQ(about->style, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(about->owner, nullptr);
    EXPECT_NE(about->text.find("Telvarin"), std::string::npos);
    EXPECT_NE(about->text.find("Brindova"), std::string::npos);

    // Added while the box is open, so its name can reach the panel only if the timer is still
    // served during the box's own message loop.
    const HRASCONN link = s.ras().Add("late");
    s.Advance(1s);
    EXPECT_EQ(s.Text(IDC_NAME), "late");
    EXPECT_TRUE(IsWindowEnabled(s.MainWindow()));

    // The main window still takes clicks: a second box opens over the first.
    EXPECT_TRUE(win::input::Click(GetDlgItem(s.MainWindow(), IDC_ABOUT)));
    // Lets the waiting click be handled without moving the clock, so no tick comes in between.
    s.Advance(0ms);
    EXPECT_EQ(s.OpenMessageBoxCount(), 2);
    (void)link;
}

// A run that keeps the thread busy longer than several ticks is followed by one tick,
// and the one-second rhythm goes on from there.
TEST(Ticks, MissedWhileTheThreadIsBusyComeAsOne) {
    Session s;
    const HRASCONN link = s.ras().Add("link");
    (void)link;
    bool blocked = false;
    s.ras().OnStatistics([&] {
        // The count already includes the request being answered, so 2 means the run at 2 s. The
        // flag keeps the delay to a single occurrence.
        if (s.ras().StatisticsRequests() == 2 && !blocked) {
            blocked = true;
            s.display().Busy(5500);
        }
    });
    s.Start();
    s.Advance(2s);  // runs at 1 s and 2 s; the second keeps the thread until 7.5 s
    // The run began at 2 s and held the thread for 5.5 s. The ticks due at 3, 4, 5, 6 and 7 s all
    // fell in that time and yield one run at 7.5 s.
    EXPECT_EQ(s.Now(), 7500ms);
    EXPECT_EQ(s.ras().Enumerations(), 3);  // then one run for all the ticks missed
    // The next run is due one second after the late one, at 8.5 s, not at the 8 s of the original
    // rhythm; hence the checks one millisecond before and exactly on time.
    s.AdvanceTo(8499ms);
    EXPECT_EQ(s.ras().Enumerations(), 3);
    s.AdvanceTo(8500ms);
    EXPECT_EQ(s.ras().Enumerations(), 4);
}
