// Windows' lifetimes and the messages they are given: destruction from inside their own
// procedures, handles never given twice, timers, the program's message numbers, edit limits.
#include "CoreFixture.h"

#include <algorithm>

#include "win/modal.h"

namespace coretest {
namespace {

class Windows : public CoreTest {};

// Procedures may destroy windows from their WM_DESTROY: each window still gets exactly one
// WM_DESTROY and one WM_NCDESTROY, and all of them go.
TEST_F(Windows, DestroyingFromWmDestroyIsSafe) {
    enum Which { Owner, Owned };
    struct Case {
        const char* what;
        Which destroyed;  // the window DestroyWindow is called on
        Which acting;     // the window whose WM_DESTROY destroys something
        std::function<void(HWND self, HWND owner)> onDestroy;
    };
    const Case cases[] = {
        {"itself again", Owned, Owned, [](HWND self, HWND) { EXPECT_FALSE(DestroyWindow(self)); }},
        {"its owner", Owned, Owned, [](HWND, HWND owner) { EXPECT_TRUE(DestroyWindow(owner)); }},
        {"its owner, which is destroying it", Owner, Owned, [](HWND, HWND owner) { EXPECT_FALSE(DestroyWindow(owner)); }},
        {"a control of its own", Owner, Owner, [](HWND self, HWND) { EXPECT_TRUE(DestroyWindow(GetDlgItem(self, kEdit))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HWND owner = Create(kMainTemplate);
        const HWND owned = Create(kOwnedTemplate, owner);
        const HWND acting = c.acting == Owner ? owner : owned;
        g_onMessage = [&](HWND self, UINT msg) {
            if (self == acting && msg == WM_DESTROY) c.onDestroy(self, owner);
        };
        EXPECT_TRUE(DestroyWindow(c.destroyed == Owner ? owner : owned));
        g_onMessage = nullptr;
        if (IsWindow(owner)) DestroyWindow(owner);
        for (HWND w : {owner, owned}) {
            EXPECT_FALSE(IsWindow(w));
            EXPECT_EQ(Count(w, WM_DESTROY), 1);
            EXPECT_EQ(Count(w, WM_NCDESTROY), 1);
        }
        EXPECT_EQ(win::CurrentContents().windows, 0u);
    }
}

TEST_F(Windows, AHandleNamesNothingOnceItsWindowIsGone) {
    const HWND first = Create(kMainTemplate);
    const HWND edit = Item(first, kEdit);
    DestroyWindow(first);
    const HWND second = Create(kMainTemplate);
    for (HWND gone : {first, edit}) {
        EXPECT_FALSE(IsWindow(gone));
        EXPECT_NE(gone, second);
        for (HWND child : win::Children(second)) EXPECT_NE(gone, child);
    }
}

std::vector<UINT_PTR> g_timerCalls;
void RecordTimer(HWND, UINT, UINT_PTR id, DWORD) { g_timerCalls.push_back(id); }

// A WM_TIMER anyone posts carries no address the core will call.
TEST_F(Windows, ATimerCallsOnlyTheProcedureGivenToSetTimer) {
    g_timerCalls.clear();
    const HWND main = Create(kMainTemplate);
    PostMessageA(main, WM_TIMER, 9, reinterpret_cast<LPARAM>(&RecordTimer));
    PumpQueued();
    EXPECT_TRUE(g_timerCalls.empty());
    EXPECT_EQ(Count(main, WM_TIMER), 1);

    SetTimer(main, 5, 100, RecordTimer);
    for (int i = 0; i < 5 && g_timerCalls.empty(); ++i) win::PumpMessage();  // painting first, then the clock moves on
    EXPECT_EQ(g_timerCalls, std::vector<UINT_PTR>{5});
    EXPECT_EQ(Count(main, WM_TIMER), 1);  // a procedure takes the message instead of the window
    KillTimer(main, 5);
}

// Every number from WM_USER up belongs to programs; the core's own stay out of their way.
TEST_F(Windows, ProgramMessagesAboveWmUserReachTheWindow) {
    const HWND main = Create(kMainTemplate);
    SetFocus(Item(main, kFirst));
    for (UINT msg : {WM_USER, WM_USER + 205u, 0x7FF0u, 0x7FF1u, 0x7FF2u, 0x7FFFu}) {
        SCOPED_TRACE(msg);
        PostMessageA(main, msg, 1, 0);
        PumpQueued();
        EXPECT_EQ(Count(main, msg), 1);
    }
    EXPECT_EQ(GetFocus(), Item(main, kFirst));
    EXPECT_FALSE(IsIconic(main));
}

// EM_LIMITTEXT takes an unsigned count; 0, or more than an edit can hold, is the most.
TEST_F(Windows, AnEditsLimitIsUnsigned) {
    struct Case {
        WPARAM limit;
        UINT kept;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {3, 3, "abcd", "abc"},
        {0, 0x7FFFFFFE, "abcd", "abcd"},
        {0x80000000u, 0x7FFFFFFE, "abcd", "abcd"},
        {0xFFFFFFFFu, 0x7FFFFFFE, "abcd", "abcd"},
    };
    const HWND main = Create(kMainTemplate);
    const HWND edit = Item(main, kEdit);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        SetWindowTextA(edit, "");
        SendMessageA(edit, EM_LIMITTEXT, c.limit, 0);
        EXPECT_EQ(static_cast<UINT>(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0)), c.kept);
        for (const char* p = c.typed; *p; ++p) win::input::Type(edit, *p);
        PumpQueued();
        EXPECT_EQ(win::Describe(edit)->text, c.shown);
    }
}

// A text set again unchanged is nothing new to show: the driver hears of texts that changed.
TEST_F(Windows, ADriverHearsOfATextOnlyWhenItChanges) {
    const HWND main = Create(kMainTemplate);
    const HWND edit = Item(main, kEdit);
    SetWindowTextA(edit, "12");
    const auto textChanges = [&] {
        return std::count(display.changes.begin(), display.changes.end(), std::pair(edit, win::Change::Text));
    };
    const auto before = textChanges();
    SetWindowTextA(edit, "12");
    SetWindowTextA(main, win::Describe(main)->text.c_str());
    EXPECT_EQ(textChanges(), before);
    EXPECT_EQ(std::count(display.changes.begin(), display.changes.end(), std::pair(main, win::Change::Text)), 0);
    SetWindowTextA(edit, "13");
    SetWindowTextA(edit, "");
    EXPECT_EQ(textChanges(), before + 2);
    EXPECT_EQ(win::Describe(edit)->text, "");
}

// Controls are found by their number for as long as they live, whichever of them goes.
TEST_F(Windows, ADialogFindsEachControlByItsNumberUntilItGoes) {
    const HWND main = Create(kMainTemplate);
    const std::vector<HWND> controls = win::Children(main);
    ASSERT_EQ(controls.size(), 5u);
    const int numbers[] = {IDOK, IDCANCEL, kEdit, kFirst, kSecond};
    for (std::size_t i = 0; i < controls.size(); ++i) EXPECT_EQ(Item(main, numbers[i]), controls[i]);
    DestroyWindow(Item(main, kEdit));
    EXPECT_EQ(Item(main, kEdit), nullptr);
    EXPECT_EQ(Item(main, IDCANCEL), controls[1]);
    EXPECT_EQ(Item(main, kFirst), controls[3]);
    EXPECT_EQ(Item(main, kSecond), controls[4]);
    EXPECT_EQ(Item(main, 999), nullptr);
    EXPECT_EQ(Item(Item(main, kFirst), kSecond), nullptr);  // a control has none of its own
}

// Each time a window is marked for painting it is painted once, when it is shown.
TEST_F(Windows, AWindowMarkedForPaintingIsPaintedOnceWhenShown) {
    const HWND main = Create(kMainTemplate);
    const HWND owned = Create(kOwnedTemplate, main);
    PumpQueued();
    const int mainPainted = Count(main, WM_PAINT);
    PumpQueued();
    EXPECT_EQ(Count(main, WM_PAINT), mainPainted);  // nothing marked, nothing painted

    MoveWindow(owned, 10, 10, 200, 100, TRUE);  // hidden: kept for when it shows
    MoveWindow(main, 0, 0, 300, 200, TRUE);
    PumpQueued();
    EXPECT_EQ(Count(main, WM_PAINT), mainPainted + 1);
    EXPECT_EQ(Count(owned, WM_PAINT), 0);
    ShowWindow(owned, SW_SHOW);
    PumpQueued();
    PumpQueued();
    EXPECT_EQ(Count(owned, WM_PAINT), 1);
    EXPECT_EQ(Count(main, WM_PAINT), mainPainted + 1);
}

}  // namespace
}  // namespace coretest
