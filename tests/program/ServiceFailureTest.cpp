// The program while the remote access service fails: a listing, a status request, the
// statistics, a hang-up or a dial answering an error. Each case shows what the user sees
// meanwhile, and that the program goes on afterwards with nothing lost: the next tick
// shows the healthy link, the next hang-up or dial works, and the settings and the dial
// fields remembered are still there.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Session.h"
#include "app/MonitorSettings.h"
#include "dialer/DialMemory.h"
#include "monitor/CurrentConnection.h"
#include "res/resource.h"

namespace {

using Handles = std::vector<HRASCONN>;

struct Panel {
    std::string name, speed, received, sent, compressionIn, compressionOut, minutes, cost;
    bool operator==(const Panel&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Panel& p) {
    return out << p.name << " | " << p.speed << " | " << p.received << " | " << p.sent << " | " << p.compressionIn << " | "
               << p.compressionOut << " | " << p.minutes << " | " << p.cost;
}

Panel Shown(const Session& s) {
    return {s.Text(IDC_NAME),           s.Text(IDC_SPEED),          s.Text(IDC_RECEIVED), s.Text(IDC_SENT),
            s.Text(IDC_COMPRESSION_IN), s.Text(IDC_COMPRESSION_OUT), s.Text(IDC_MINUTES),  s.Text(IDC_COST)};
}

const Panel kNoConnection{"Нет подключения", "0", "0", "0", "0", "0", "0", "0"};

RAS_STATS Stats(DWORD received, DWORD sent) {
    RAS_STATS s{};
    s.dwSize = sizeof(RAS_STATS);
    s.dwBytesRcved = received;
    s.dwBytesXmited = sent;
    s.dwBps = 33600;
    s.dwConnectDuration = 185000;
    s.dwCompressionRatioIn = 42;
    s.dwCompressionRatioOut = 17;
    return s;
}

// The healthy panel of the link Stats() describes, at a price of 3.
Panel Healthy(DWORD received, DWORD sent) {
    return {"Провайдер", "33600", std::to_string(received), std::to_string(sent), "42", "17", "3", "9"};
}

void Retype(Session& s, int id, const std::string& utf8) {
    s.Clear(id);
    s.Type(id, utf8);
}

// What the user set, through the Settings dialog ended with OK.
struct UserSettings {
    bool idleRule;
    std::string threshold, window, price;
};

void Set(Session& s, const UserSettings& settings) {
    ASSERT_TRUE(s.Click(IDC_SETTINGS));
    ASSERT_NE(s.FrontWindow(), s.MainWindow());
    Retype(s, IDC_IDLE_THRESHOLD, settings.threshold);
    Retype(s, IDC_IDLE_WINDOW, settings.window);
    Retype(s, IDC_COST_PER_MINUTE, settings.price);
    if (s.Checked(IDC_IDLE_RULE) != settings.idleRule) s.Click(IDC_IDLE_RULE);
    ASSERT_TRUE(s.Click(IDOK));
    ASSERT_EQ(s.FrontWindow(), s.MainWindow());
}

void ExpectKept(const UserSettings& settings) {
    EXPECT_EQ(MonitorSettings.bIdleRule, settings.idleRule ? 1 : 0);
    EXPECT_STREQ(MonitorSettings.szIdleThreshold, settings.threshold.c_str());
    EXPECT_STREQ(MonitorSettings.szIdleWindow, settings.window.c_str());
    EXPECT_STREQ(MonitorSettings.szCostPerMinute, settings.price.c_str());
}

const UserSettings kPriceOnly{false, "2", "15", "3"};

// ---------------------------------------------------------------------------------------
// Sampling: one link up, then for a few ticks one of the requests a tick makes fails.

struct SamplingCase {
    std::string name;
    std::function<void(ScriptedRasService&, HRASCONN link, Handles& extra)> fail;
    std::function<void(ScriptedRasService&, HRASCONN link, const Handles& extra)> heal;
    Panel meanwhile;
};
void PrintTo(const SamplingCase& c, std::ostream* os) { *os << c.name; }

class SamplingFailure : public testing::TestWithParam<SamplingCase> {};

TEST_P(SamplingFailure, ShowsWhatIsLeftKeepsTheHandleAndTheNextHealthyTickShowsTheLink) {
    const SamplingCase& c = GetParam();
    Session s;
    const HRASCONN link = s.ras().Add(Cp1251("Провайдер"));
    s.ras().SetStatistics(link, Stats(5000, 700));
    s.Start();
    Set(s, kPriceOnly);
    s.Advance(1s);
    ASSERT_EQ(Shown(s), Healthy(5000, 700));

    Handles extra;
    c.fail(s.ras(), link, extra);
    s.ras().SetStatistics(link, Stats(6000, 800));
    for (int tick = 0; tick < 3; ++tick) {
        s.Advance(1s);
        EXPECT_EQ(Shown(s), c.meanwhile) << "tick " << tick;
        EXPECT_EQ(g_hCurrentConnection, link);
    }
    EXPECT_EQ(s.OpenMessageBoxCount(), 0);
    EXPECT_EQ(s.FrontWindow(), s.MainWindow());

    c.heal(s.ras(), link, extra);
    s.ras().SetStatistics(link, Stats(9000, 900));
    s.Advance(1s);
    EXPECT_EQ(Shown(s), Healthy(9000, 900));
    EXPECT_EQ(s.ras().HangUps(), Handles{});
    ExpectKept(kPriceOnly);

    // "Отключиться" still reaches the link.
    ASSERT_TRUE(s.Click(IDC_DISCONNECT));
    EXPECT_EQ(s.ras().HangUps(), Handles{link});
    s.Advance(1s);
    EXPECT_EQ(Shown(s), kNoConnection);
}

INSTANTIATE_TEST_SUITE_P(
    ServiceFailure, SamplingFailure,
    testing::Values(
        // More connections than the program's buffer of 100 holds: the listing fails with
        // ERROR_BUFFER_TOO_SMALL and the tick counts no connection; the statistics go to
        // the null handle and fail too.
        SamplingCase{"ListingTooLongForTheBuffer",
                     [](ScriptedRasService& ras, HRASCONN, Handles& extra) { extra = ras.AddMany(100); },
                     [](ScriptedRasService& ras, HRASCONN, const Handles& extra) {
                         for (HRASCONN h : extra) ras.Remove(h);
                     },
                     kNoConnection},
        // The record keeps the state it was handed in (0, not connected): no name, but the
        // numbers, which come from the first entry whatever its state, are still there.
        SamplingCase{"StatusUnanswered",
                     [](ScriptedRasService& ras, HRASCONN link, Handles&) { ras.SetStatusUnanswered(link); },
                     [](ScriptedRasService& ras, HRASCONN link, const Handles&) { ras.SetStatusUnanswered(link, false); },
                     {"Нет подключения", "33600", "6000", "800", "42", "17", "3", "9"}},
        SamplingCase{"StatisticsFailing",
                     [](ScriptedRasService& ras, HRASCONN link, Handles&) { ras.FailStatistics(link); },
                     [](ScriptedRasService& ras, HRASCONN link, const Handles&) { ras.FailStatistics(link, false); },
                     {"Провайдер", "0", "0", "0", "0", "0", "0", "0"}},
        SamplingCase{"StatusAndStatisticsFailing",
                     [](ScriptedRasService& ras, HRASCONN link, Handles&) {
                         ras.SetStatusUnanswered(link);
                         ras.FailStatistics(link);
                     },
                     [](ScriptedRasService& ras, HRASCONN link, const Handles&) {
                         ras.SetStatusUnanswered(link, false);
                         ras.FailStatistics(link, false);
                     },
                     kNoConnection},
        // The line drops to re-authentication and comes back under the same handle.
        SamplingCase{"LinkBackToAuthenticating",
                     [](ScriptedRasService& ras, HRASCONN link, Handles&) { ras.SetState(link, RASCS_Authenticate); },
                     [](ScriptedRasService& ras, HRASCONN link, const Handles&) { ras.SetState(link, RASCS_Connected); },
                     kNoConnection}),
    [](const testing::TestParamInfo<SamplingCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// The idle rule across a sampling failure. The link moves 100 bytes a second until
// 139.5 s and is idle after; the rule, threshold 0 over 2 minutes, is due at 123 s. The
// failure lasts from 117.5 s to 139.5 s. A failure that makes the ticks see no connected
// link puts the judgement off to the first healthy tick; one that only loses the numbers
// is judged on a total of zero, however busy the link.

struct IdleCase {
    std::string name;
    std::function<void(ScriptedRasService&, HRASCONN link, Handles& extra, bool failing)> set;
    std::chrono::milliseconds hungUpAt;
};
void PrintTo(const IdleCase& c, std::ostream* os) { *os << c.name; }

class IdleRuleAcrossFailure : public testing::TestWithParam<IdleCase> {};

TEST_P(IdleRuleAcrossFailure, JudgesOnlyWhatTheTicksSawAndStillHangsUpAfterwards) {
    const IdleCase& c = GetParam();
    const UserSettings rule{true, "0", "2", "3"};
    Session s;
    const HRASCONN link = s.ras().Add(Cp1251("Провайдер"));
    DWORD received = 5000;
    s.ras().SetStatistics(link, Stats(received, 700));
    s.Start();
    s.AdvanceTo(3s);
    Set(s, rule);

    // One second: the failure starting or ending, the counters, then the tick.
    Handles extra;
    const auto second = [&] {
        if (s.Now() == 117s) c.set(s.ras(), link, extra, true);
        if (s.Now() == 139s) c.set(s.ras(), link, extra, false);
        if (s.Now() < 139s) received += 100;
        if (s.ras().Has(link)) s.ras().SetStatistics(link, Stats(received, 700));
        s.Advance(1s);
    };
    while (s.Now() < c.hungUpAt - 1s) second();
    EXPECT_EQ(s.ras().HangUps(), Handles{});
    second();
    EXPECT_EQ(s.ras().HangUps(), Handles{link});
    while (s.Now() < 141s) second();
    s.Advance(1s);
    EXPECT_EQ(Shown(s), kNoConnection);
    EXPECT_EQ(s.OpenMessageBoxCount(), 0);
    ExpectKept(rule);
}

INSTANTIATE_TEST_SUITE_P(
    ServiceFailure, IdleRuleAcrossFailure,
    testing::Values(
        // Zeros in the history: an idle figure at 123 s, though the link is busy.
        IdleCase{"StatisticsFailing",
                 [](ScriptedRasService& ras, HRASCONN link, Handles&, bool failing) {
                     if (ras.Has(link)) ras.FailStatistics(link, failing);
                 },
                 123s},
        // The numbers still come: judged at the first healthy tick, 140 s, on what the link
        // moved since the OK: busy. The next judgement, a window later, finds it idle.
        IdleCase{"StatusUnanswered",
                 [](ScriptedRasService& ras, HRASCONN link, Handles&, bool failing) {
                     ras.SetStatusUnanswered(link, failing);
                 },
                 260s},
        // At 140 s what moved since the OK reads as busy; the next judgement is a window later.
        IdleCase{"ListingTooLongForTheBuffer",
                 [](ScriptedRasService& ras, HRASCONN, Handles& extra, bool failing) {
                     if (failing) extra = ras.AddMany(100);
                     else
                         for (HRASCONN h : extra) ras.Remove(h);
                 },
                 260s},
        IdleCase{"LinkBackToAuthenticating",
                 [](ScriptedRasService& ras, HRASCONN link, Handles&, bool failing) {
                     ras.SetState(link, failing ? RASCS_Authenticate : RASCS_Connected);
                 },
                 260s}),
    [](const testing::TestParamInfo<IdleCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// Hang-ups the service refuses, with the answers its services give: the pppd service when
// the link's pppd belongs to another user or has gone, the simulated line when its state
// cannot be written.

struct HangUpCase {
    std::string name;
    DWORD error;
};
void PrintTo(const HangUpCase& c, std::ostream* os) { *os << c.name; }

const auto kHangUpErrors = testing::Values(HangUpCase{"AccessDenied", ERROR_ACCESS_DENIED},
                                           HangUpCase{"InvalidHandle", ERROR_INVALID_HANDLE},
                                           HangUpCase{"PortNotAvailable", ERROR_PORT_NOT_AVAILABLE});

class HangUpRefused : public testing::TestWithParam<HangUpCase> {};

TEST_P(HangUpRefused, FromTheButtonSaysNothingTheLinkStaysShownAndTheNextPressEndsIt) {
    Session s;
    const HRASCONN link = s.ras().Add(Cp1251("Провайдер"));
    s.ras().SetStatistics(link, Stats(5000, 700));
    s.Start();
    Set(s, kPriceOnly);
    s.Advance(1s);
    s.ras().FailHangUps(GetParam().error);

    ASSERT_TRUE(s.Click(IDC_DISCONNECT));
    EXPECT_EQ(s.ras().HangUps(), Handles{link});
    EXPECT_EQ(s.OpenMessageBoxCount(), 0);
    EXPECT_EQ(s.FrontWindow(), s.MainWindow());
    s.Advance(1s);
    EXPECT_EQ(Shown(s), Healthy(5000, 700));

    s.ras().FailHangUps(ERROR_SUCCESS);
    ASSERT_TRUE(s.Click(IDC_DISCONNECT));
    EXPECT_EQ(s.ras().HangUps(), (Handles{link, link}));
    s.Advance(1s);
    EXPECT_EQ(Shown(s), kNoConnection);
    ExpectKept(kPriceOnly);
}

// The idle rule's next check is a window after the one that failed; it tries again then.
TEST_P(HangUpRefused, ByTheIdleRuleIsTriedAgainAWindowLater) {
    const UserSettings rule{true, "0", "2", "3"};
    Session s;
    const HRASCONN link = s.ras().Add(Cp1251("Провайдер"));
    s.ras().SetStatistics(link, Stats(5000, 700));
    s.Start();
    s.AdvanceTo(3s);
    Set(s, rule);
    s.ras().FailHangUps(GetParam().error);

    s.AdvanceTo(123s);
    EXPECT_EQ(s.ras().HangUps(), Handles{link});
    s.Advance(1s);
    EXPECT_EQ(Shown(s), Healthy(5000, 700));
    EXPECT_EQ(s.OpenMessageBoxCount(), 0);

    s.AdvanceTo(242s);
    EXPECT_EQ(s.ras().HangUps(), Handles{link});
    s.ras().FailHangUps(ERROR_SUCCESS);
    s.AdvanceTo(243s);
    EXPECT_EQ(s.ras().HangUps(), (Handles{link, link}));
    s.Advance(1s);
    EXPECT_EQ(Shown(s), kNoConnection);
    ExpectKept(rule);
}

INSTANTIATE_TEST_SUITE_P(ServiceFailure, HangUpRefused, kHangUpErrors,
                         [](const testing::TestParamInfo<HangUpCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// Dials: every answer the services give for a failed attempt (the simulated line, the
// pppd service and the library's default for a machine with no modem, and the library's
// own record checks). Each shows the same box, releases a handle the attempt stored,
// keeps the dialog, its fields and what is remembered, and the next press connects.

struct DialCase {
    std::string name;
    DWORD error;
    bool storesHandle;
    bool linkAlreadyUp;  // another link is up while the attempt fails
    DWORD releaseError;  // the answer to the release of the stored handle
};
void PrintTo(const DialCase& c, std::ostream* os) { *os << c.name; }

class DialFailure : public testing::TestWithParam<DialCase> {};

TEST_P(DialFailure, ShowsTheBoxKeepsEverythingAndTheNextDialConnects) {
    const DialCase& c = GetParam();
    Session s;
    HRASCONN up{};
    if (c.linkAlreadyUp) {
        up = s.ras().Add(Cp1251("Провайдер"));
        s.ras().SetStatistics(up, Stats(5000, 700));
    }
    s.ras().ScriptDial(c.error, c.storesHandle);
    s.Start();
    Set(s, kPriceOnly);
    s.Advance(1s);
    const Panel before = Shown(s);
    s.ras().FailHangUps(c.releaseError);

    ASSERT_TRUE(s.Click(IDC_OPEN_DIAL));
    const HWND dialog = s.FrontWindow();
    Retype(s, IDC_PHONE, "8-800-555");
    Retype(s, IDC_PROVIDER, "Другой");
    Retype(s, IDC_LOGIN, "гость");
    Retype(s, IDC_PASSWORD, "пароль");
    ASSERT_TRUE(s.Click(IDC_DIAL));

    ASSERT_EQ(s.OpenMessageBoxCount(), 1);
    const auto box = *s.OpenMessageBox();
    EXPECT_EQ(box.text, Cp1251("Ошибка подключения"));
    EXPECT_EQ(box.caption, Cp1251("Информация"));
    EXPECT_EQ(box.style, MB_OK | MB_ICONHAND);
    const Handles released = s.ras().HangUps();
    if (c.storesHandle) {
        ASSERT_EQ(released.size(), 1u);
        EXPECT_NE(released[0], nullptr);
        EXPECT_NE(released[0], up);
    } else {
        EXPECT_EQ(released, Handles{});
    }

    // Ticks go on under the box; the panel is as it was.
    s.Advance(2s);
    EXPECT_EQ(Shown(s), before);
    ASSERT_TRUE(s.CloseMessageBox());
    EXPECT_EQ(s.FrontWindow(), dialog);
    EXPECT_EQ(s.Text(dialog, IDC_PHONE), "8-800-555");
    EXPECT_EQ(s.Text(dialog, IDC_PROVIDER), "Другой");
    EXPECT_STREQ(DialMemory.szPhone, "8-800-555");
    EXPECT_STREQ(DialMemory.szLogin, Cp1251("гость").c_str());
    EXPECT_STREQ(DialMemory.szPassword, Cp1251("пароль").c_str());
    ExpectKept(kPriceOnly);

    // The next press connects; the panel finds the new link at the next tick.
    s.ras().FailHangUps(ERROR_SUCCESS);
    if (c.linkAlreadyUp) s.ras().Remove(up);
    ASSERT_TRUE(s.Click(IDC_DIAL));
    EXPECT_EQ(s.OpenMessageBoxCount(), 0);
    ASSERT_EQ(s.ras().Dials().size(), 2u);
    s.Advance(1s);
    EXPECT_EQ(s.Text(IDC_NAME), "Другой");
    ASSERT_TRUE(s.Click(IDCANCEL));
    EXPECT_EQ(s.FrontWindow(), s.MainWindow());
    EXPECT_EQ(s.ras().HangUps(), released);
}

INSTANTIATE_TEST_SUITE_P(
    ServiceFailure, DialFailure,
    testing::Values(
        // The simulated line: no digit in the number, an empty login or password, the
        // modem already busy with a dial or a link.
        // (No answer, 678, with a handle stored and an authentication failure, 691, without
        // one: DialDialog.AFailureShowsOneOwnerlessStopBoxReleasesTheHandleAndLeavesTheTexts.)
        DialCase{"AuthenticationFailureStoringAHandle691", ERROR_AUTHENTICATION_FAILURE, true, false, ERROR_SUCCESS},
        DialCase{"PortBusyWithALinkUp633", ERROR_PORT_NOT_AVAILABLE, false, true, ERROR_SUCCESS},
        // The simulated line: the attempt was hung up by another copy meanwhile.
        DialCase{"UserDisconnection631", ERROR_USER_DISCONNECTION, true, false, ERROR_SUCCESS},
        // A machine with no modem.
        DialCase{"NoPhoneBookEntry623", ERROR_CANNOT_FIND_PHONEBOOK_ENTRY, false, false, ERROR_SUCCESS},
        // The pppd service: its exit codes and the modem's answers.
        DialCase{"AccessDenied5", ERROR_ACCESS_DENIED, false, false, ERROR_SUCCESS},
        DialCase{"InvalidParameter87", ERROR_INVALID_PARAMETER, false, false, ERROR_SUCCESS},
        DialCase{"DeviceDoesNotExist608", ERROR_DEVICE_DOES_NOT_EXIST, false, false, ERROR_SUCCESS},
        DialCase{"PortDisconnected619", ERROR_PORT_DISCONNECTED, true, false, ERROR_SUCCESS},
        DialCase{"CorruptPhoneBook625", ERROR_CORRUPT_PHONEBOOK, false, false, ERROR_SUCCESS},
        DialCase{"Unknown635", ERROR_UNKNOWN, false, false, ERROR_SUCCESS},
        DialCase{"RequestTimeout638", ERROR_REQUEST_TIMEOUT, true, false, ERROR_SUCCESS},
        DialCase{"FromDevice651", ERROR_FROM_DEVICE, false, false, ERROR_SUCCESS},
        DialCase{"LineBusy676", ERROR_LINE_BUSY, true, false, ERROR_SUCCESS},
        DialCase{"NoCarrier679", ERROR_NO_CARRIER, true, false, ERROR_SUCCESS},
        DialCase{"NoDialTone680", ERROR_NO_DIALTONE, false, false, ERROR_SUCCESS},
        DialCase{"PortOrDevice692", ERROR_PORT_OR_DEVICE, false, false, ERROR_SUCCESS},
        DialCase{"PppTimeout718", ERROR_PPP_TIMEOUT, true, false, ERROR_SUCCESS},
        DialCase{"NoProtocols720", ERROR_PPP_NO_PROTOCOLS_CONFIGURED, true, false, ERROR_SUCCESS},
        DialCase{"LoopbackDetected737", ERROR_PPP_LOOPBACK_DETECTED, true, false, ERROR_SUCCESS},
        // The library's own check of the record, should it ever refuse it.
        DialCase{"InvalidSize632", ERROR_INVALID_SIZE, false, false, ERROR_SUCCESS},
        // The release of the stored handle is refused as well: still one box.
        DialCase{"NoCarrierReleaseRefused", ERROR_NO_CARRIER, true, false, ERROR_ACCESS_DENIED},
        DialCase{"LineBusyReleaseOfAGoneHandle", ERROR_LINE_BUSY, true, false, ERROR_INVALID_HANDLE}),
    [](const testing::TestParamInfo<DialCase>& info) { return info.param.name; });

}  // namespace
