// A day of use in virtual time: a link that drops and comes back every few minutes, by
// itself or dialed, counters at line rate that wrap past 2^32, the idle rule hanging up,
// settings changed, the dial and settings dialogs opened and closed, the window hidden to
// the tray and shown. What the core holds and the live heap are taken after the first hour
// (everything has been allocated once by then) and at the end; the program must hold no
// more at the end than at the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "SanitizedHeap.h"
#ifndef TELVARIN_HEAP_FROM_ASAN
#include <malloc.h>
#endif

#include "Session.h"
#include "app/MonitorSettings.h"
#include "monitor/CurrentConnection.h"
#include "res/resource.h"
#include "win/modules.h"

namespace {

// Live heap bytes of the whole process.
std::size_t HeapBytes() {
#ifdef TELVARIN_HEAP_FROM_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

struct Holdings {
    win::Contents core;
    int libraryReferences;
    std::size_t heapBytes;
};

Holdings Take() { return {win::CurrentContents(), win::modules::LoadedLibraryReferences(), HeapBytes()}; }

void Print(const char* when, const Holdings& h) {
    std::printf("soak %s: windows %zu, timers %zu, queued messages %zu, menus %zu, tray icons %zu, icons %zu, "
                "library references %d, heap bytes %zu\n",
                when, h.core.windows, h.core.timers, h.core.queuedMessages, h.core.menus, h.core.trayIcons, h.core.icons,
                h.libraryReferences, h.heapBytes);
    std::fflush(stdout);
}

constexpr auto kDay = std::chrono::milliseconds(std::chrono::hours(24));
constexpr auto kFirstHour = std::chrono::milliseconds(std::chrono::hours(1));
constexpr DWORD kLineBps = 50666;
constexpr DWORD kReceivedPerSecond = kLineBps / 8;  // the line full, downstream
constexpr DWORD kSentPerSecond = kReceivedPerSecond / 20;

// The heap may hold this much more at the end than after the first hour. Measured under
// ASan, with the test's own records dropped before each figure: taken hour by hour, the
// figure alternates between two values 31 bytes apart (one text crossing the length a
// string keeps without the heap) and never climbs. The day has some 400 dials, dialogs,
// hides and drops and 86,400 ticks, so a block of 16 bytes leaked at every tick, or at
// every occurrence of any of those, goes well past this.
constexpr std::size_t kHeapGrowthBound = 256;

class Day {
public:
    explicit Day(Session& s) : s_(s), random_(20261215) {}

    // Runs the program second by second up to `until`, the user acting now and then.
    void RunTo(std::chrono::milliseconds until) {
        while (s_.Now() < until && !testing::Test::HasFatalFailure()) {
            Line();
            s_.Advance(1s);
            AdoptDialedLink();
            if (s_.Now() >= nextCheck_) CheckPanel();
            if (s_.Now() >= nextAction_) Act();
        }
    }

    // The window shown and nothing open over it, as at the start.
    void Settle() {
        if (Hidden()) {
            ASSERT_TRUE(s_.TrayMouse(WM_LBUTTONDBLCLK));
        }
        ASSERT_EQ(s_.FrontWindow(), s_.MainWindow());
        ASSERT_EQ(s_.OpenMessageBoxCount(), 0);
        ASSERT_FALSE(s_.OpenMenu());
    }

    int drops = 0, returns = 0, dials = 0, failedDials = 0, idleHangUps = 0, disconnects = 0, wraps = 0;
    int settingsChanged = 0, settingsCancelled = 0, dialDialogs = 0, hides = 0, checks = 0;

private:
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool OneIn(int n) { return Between(1, n) == 1; }
    std::chrono::milliseconds Seconds(int low, int high) { return std::chrono::seconds(Between(low, high)); }
    bool Hidden() const { return !IsWindowVisible(s_.MainWindow()); }

    // The line before each tick: traffic, a drop, a link coming back.
    void Line() {
        if (up_ && !s_.ras().Has(link_)) {  // hung up by the program
            up_ = false;
            if (disconnectPressed_) ++disconnects;
            else ++idleHangUps;
            disconnectPressed_ = false;
            returnAt_ = s_.Now() + Seconds(20, 120);
        }
        if (up_ && s_.Now() >= dropAt_) {
            s_.ras().Remove(link_);
            up_ = false;
            ++drops;
            returnAt_ = s_.Now() + Seconds(10, 90);
        }
        if (!up_ && !dialed_ && s_.Now() >= returnAt_) {
            // Every third return is dialed by the user; the others the line makes itself.
            if (returns % 3 == 2) {
                Dial();
            } else {
                // A link that has carried a lot already: its counters wrap within minutes.
                const DWORD carried = kReceivedPerSecond * static_cast<DWORD>(Between(5, 120));
                Connect(s_.ras().Add(Cp1251("Провайдер")), 0u - carried, 0u - carried / 20);
            }
            ++returns;
        }
        if (!up_) return;
        if (s_.Now() >= phaseEnd_) {
            busy_ = !busy_;
            // Pauses of reading: mostly a second or two, now and then long enough for any
            // idle window.
            phaseEnd_ = s_.Now() + (busy_ ? Seconds(5, 90) : OneIn(6) ? Seconds(60, 420) : Seconds(1, 2));
        }
        if (busy_) {
            const DWORD before = counters_.received;
            counters_.received += kReceivedPerSecond;
            counters_.sent += kSentPerSecond;
            if (counters_.received < before) ++wraps;
        }
        counters_.durationMs = static_cast<DWORD>((s_.Now() - connectedAt_).count());
        s_.ras().SetCounters(link_, counters_);
    }

    void Connect(HRASCONN link, DWORD received, DWORD sent) {
        link_ = link;
        up_ = true;
        if (!s_.ras().Has(link)) return;  // Line() finds it hung up
        busy_ = false;
        phaseEnd_ = s_.Now();
        connectedAt_ = s_.Now();
        counters_ = {received, sent, static_cast<DWORD>(Between(28800, kLineBps)), 0};
        // Long enough, now and then, for the idle rule to judge it: only a link up for a
        // whole window is, and its last window must be quiet.
        dropAt_ = s_.Now() + Seconds(120, 900);
        s_.ras().SetCounters(link_, counters_);
    }

    // A dialed link is listed at once; the tick after the dial names its handle. The idle
    // rule, due at that tick, keeps it: it has only just come up.
    void AdoptDialedLink() {
        if (!dialed_) return;
        dialed_ = false;
        ASSERT_EQ(s_.Text(IDC_NAME), "Dialed");
        ASSERT_NE(g_hCurrentConnection, link_);
        Connect(g_hCurrentConnection, 0, 0);
        // The tick just run showed the link before its counters were set.
        nextCheck_ = std::max(nextCheck_, s_.Now() + 1s);
    }

    // The panel shows the counters of the tick that just ran.
    void CheckPanel() {
        nextCheck_ = s_.Now() + Seconds(30, 90);
        ++checks;
        if (!up_) {
            EXPECT_EQ(s_.Text(IDC_NAME), "Нет подключения") << s_.Now().count();
            return;
        }
        EXPECT_EQ(s_.Text(IDC_RECEIVED), std::to_string(counters_.received)) << s_.Now().count();
        EXPECT_EQ(s_.Text(IDC_SENT), std::to_string(counters_.sent)) << s_.Now().count();
        EXPECT_EQ(s_.Text(IDC_SPEED), std::to_string(counters_.bps)) << s_.Now().count();
        EXPECT_EQ(s_.Text(IDC_MINUTES), std::to_string(counters_.durationMs / 60000)) << s_.Now().count();
    }

    // A command of the main window, from its button or, hidden, from the tray menu.
    void Command(int button, UINT menuCommand) {
        if (Hidden()) {
            ASSERT_TRUE(s_.TrayMouse(WM_RBUTTONUP));
            ASSERT_TRUE(s_.ChooseMenuItem(menuCommand));
        } else {
            ASSERT_TRUE(s_.Click(button));
        }
        ASSERT_NE(s_.FrontWindow(), s_.MainWindow());
    }

    void Retype(int id, const std::string& utf8) {
        s_.Clear(id);
        s_.Type(id, utf8);
    }

    // Ticks go on under an open dialog; the line is left as it is meanwhile.
    void HoldOpen() { s_.Advance(Seconds(0, 3)); }

    void Dial() {
        Command(IDC_OPEN_DIAL, ID_DIAL_HANG);
        Retype(IDC_PROVIDER, "Dialed");
        if (dials == 0) {  // remembered from then on
            Retype(IDC_PHONE, "8-800-555");
            Retype(IDC_LOGIN, "user");
            Retype(IDC_PASSWORD, "secret");
        }
        if (OneIn(3)) {
            s_.ras().ScriptDial(OneIn(2) ? ERROR_NO_ANSWER : ERROR_LINE_BUSY, OneIn(2));
            ASSERT_TRUE(s_.Click(IDC_DIAL));
            ASSERT_EQ(s_.OpenMessageBoxCount(), 1);
            HoldOpen();
            ASSERT_TRUE(s_.CloseMessageBox());
            ++failedDials;
        }
        ASSERT_TRUE(s_.Click(IDC_DIAL));
        ASSERT_EQ(s_.OpenMessageBoxCount(), 0);
        ASSERT_TRUE(s_.Click(IDCANCEL));
        ++dials;
        dialed_ = true;
    }

    void Act() {
        nextAction_ = s_.Now() + Seconds(60, 600);
        switch (Between(0, 5)) {
            case 0: {  // the price or the idle window changed, or the dialog abandoned
                Command(IDC_SETTINGS, ID_OPTIONS);
                Retype(IDC_COST_PER_MINUTE, std::to_string(Between(0, 30)));
                Retype(IDC_IDLE_WINDOW, std::to_string(Between(2, 6)));
                HoldOpen();
                if (OneIn(4)) {
                    s_.Press(VK_ESCAPE);
                    ++settingsCancelled;
                } else {
                    ASSERT_TRUE(s_.Click(IDOK));
                    ++settingsChanged;
                }
                break;
            }
            case 1: {  // the dial dialog looked at and closed
                Command(IDC_OPEN_DIAL, ID_DIAL_HANG);
                HoldOpen();
                ASSERT_TRUE(OneIn(2) ? s_.Click(IDCANCEL) : s_.CloseBox());
                ++dialDialogs;
                break;
            }
            case 2:
            case 3:
                if (Hidden()) {
                    if (OneIn(2)) {
                        ASSERT_TRUE(s_.TrayMouse(WM_LBUTTONDBLCLK));
                    } else {
                        ASSERT_TRUE(s_.TrayMouse(WM_RBUTTONUP));
                        ASSERT_TRUE(s_.ChooseMenuItem(ID_SHOW));
                    }
                } else {
                    ASSERT_TRUE(s_.Click(IDC_HIDE));
                    ++hides;
                }
                break;
            case 4:
                if (!Hidden() && up_) {
                    disconnectPressed_ = true;
                    ASSERT_TRUE(s_.Click(IDC_DISCONNECT));
                }
                break;
            case 5:
                if (!Hidden()) {
                    ASSERT_TRUE(s_.Click(IDC_ABOUT));
                    HoldOpen();
                    ASSERT_TRUE(s_.CloseMessageBox());
                }
                break;
        }
        ASSERT_EQ(s_.OpenMessageBoxCount(), 0);
        ASSERT_FALSE(s_.OpenMenu());
    }

    Session& s_;
    std::minstd_rand random_;
    HRASCONN link_{};
    bool up_ = false, busy_ = false, dialed_ = false, disconnectPressed_ = false;
    ScriptedRasService::Counters counters_{};
    std::chrono::milliseconds connectedAt_{}, dropAt_{}, returnAt_{}, phaseEnd_{};
    std::chrono::milliseconds nextCheck_ = 30s, nextAction_ = 45s;
};

TEST(Soak, ADayOfUseLeavesTheCoreAndTheHeapAsTheFirstHourLeftThem) {
    Session s;
    s.Start();
    // The rule on, as the user sets it.
    ASSERT_TRUE(s.Click(IDC_SETTINGS));
    s.Clear(IDC_IDLE_THRESHOLD);
    s.Type(IDC_IDLE_THRESHOLD, "1");
    s.Clear(IDC_IDLE_WINDOW);
    s.Type(IDC_IDLE_WINDOW, "3");
    s.Click(IDC_IDLE_RULE);
    ASSERT_TRUE(s.Click(IDOK));
    ASSERT_EQ(MonitorSettings.bIdleRule, 1);

    Day day(s);
    day.RunTo(kFirstHour);
    day.Settle();
    s.ForgetRecords();
    const Holdings start = Take();

    day.RunTo(kDay);
    day.Settle();
    s.ForgetRecords();
    const Holdings end = Take();

    Print("after the first hour", start);
    Print("after 24 hours", end);
    std::printf("soak: %d drops, %d returns (%d dialed, %d dials failed first), %d idle hang-ups, %d disconnects, "
                "%d counter wraps, settings %d changed and %d abandoned, %d dial dialogs, %d hides, %d panel checks\n",
                day.drops, day.returns, day.dials, day.failedDials, day.idleHangUps, day.disconnects, day.wraps,
                day.settingsChanged, day.settingsCancelled, day.dialDialogs, day.hides, day.checks);
    RecordProperty("heap_bytes_after_first_hour", std::to_string(start.heapBytes));
    RecordProperty("heap_bytes_after_day", std::to_string(end.heapBytes));

    // The day did what it is meant to.
    EXPECT_EQ(s.Now(), kDay);
    EXPECT_GT(day.drops, 60);
    EXPECT_GT(day.idleHangUps, 20);  // the long pauses: a pause of a second or two is no idle link
    EXPECT_GT(day.wraps, 80);
    EXPECT_GT(day.dials, 40);
    EXPECT_GT(day.failedDials, 10);
    EXPECT_GT(day.settingsChanged, 10);
    EXPECT_GT(day.dialDialogs, 10);
    EXPECT_GT(day.hides, 20);

    EXPECT_EQ(end.core.windows, start.core.windows);
    EXPECT_EQ(end.core.timers, start.core.timers);
    EXPECT_EQ(end.core.queuedMessages, start.core.queuedMessages);
    EXPECT_EQ(end.core.menus, start.core.menus);
    EXPECT_EQ(end.core.trayIcons, start.core.trayIcons);
    EXPECT_EQ(end.core.icons, start.core.icons);
    EXPECT_EQ(end.core.quitPending, start.core.quitPending);
    EXPECT_EQ(end.libraryReferences, start.libraryReferences);
    EXPECT_LE(end.heapBytes, start.heapBytes + kHeapGrowthBound)
        << "grew by " << static_cast<long long>(end.heapBytes) - static_cast<long long>(start.heapBytes) << " bytes";
}

}  // namespace
