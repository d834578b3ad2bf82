// The Settings dialog: how it opens, what it shows and takes, and what OK, Cancel, Escape
// and the close box leave in the settings record and the idle rule's window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Session.h"
#include "app/MonitorSettings.h"
#include "res/resource.h"

namespace {

using Handles = std::vector<HRASCONN>;

// The checks here are EXPECT and not ASSERT because an ASSERT needs a function that returns void.
// A dialog that fails to open is therefore reported, but the caller goes on with whatever window
// is in front.
HWND OpenSettings(Session& s) {
    EXPECT_TRUE(s.Click(IDC_SETTINGS));
    const HWND dialog = s.FrontWindow();
    EXPECT_NE(dialog, s.MainWindow());
    return dialog;
}

// Clearing first keeps the old text from joining the new one or using up the edit's length limit.
// An empty string leaves the field empty.
void Retype(Session& s, int id, const std::string& utf8) {
    s.Clear(id);
    s.Type(id, utf8);
}

// The sum of two opposite edges is twice the centre, so no half pixel is lost to integer division.
// The callers allow a difference of 1: a width of 281 gives an odd sum, which can never equal an
// even target such as 1280.
int CenterTwice(const RECT& r, bool horizontal) { return horizontal ? r.left + r.right : r.top + r.bottom; }

// The main window dragged off the centre of the work area, where it opened.
void MoveMainWindowAside(Session& s) {
    const RECT r = win::Describe(s.MainWindow())->rect;
    // Only the position changes. Left where it opened, the main window would share its centre with
    // the work area, and the two centring tests could not tell one rule from the other.
    MoveWindow(s.MainWindow(), 40, 30, r.right - r.left, r.bottom - r.top, TRUE);
}

TEST(Settings, OpensAsAToolWindowOwnedByTheDisabledMainWindow) {
    Session s;
    s.Start();
    const HWND main = s.MainWindow();
    MoveMainWindowAside(s);
    const HWND dialog = OpenSettings(s);
    const auto view = win::Describe(dialog);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->text, Cp1251("Настройки"));
    EXPECT_EQ(view->owner, main);
    EXPECT_TRUE(view->exStyle & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(view->exStyle & WS_EX_APPWINDOW);
    EXPECT_FALSE(IsWindowEnabled(main));

    // 187 x 90 dialog units at 6 x 13 base units, centred over the main window.
    EXPECT_EQ(view->rect.right - view->rect.left, 281);
    EXPECT_EQ(view->rect.bottom - view->rect.top, 146);
    const RECT over = win::Describe(main)->rect;
    for (bool horizontal : {true, false})
        EXPECT_LE(std::abs(CenterTwice(view->rect, horizontal) - CenterTwice(over, horizontal)), 1) << horizontal;

    EXPECT_EQ(s.Text(dialog, IDC_IDLE_RULE), "отключиться если траффик ниже");
    const auto labels = s.Labels(dialog);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "КБ за"), labels.end());
    // The button type is a number in the low style bits, not a flag, so it is masked out before
    // the comparison.
    EXPECT_EQ(win::Describe(GetDlgItem(dialog, IDOK))->style & BS_TYPEMASK, BS_DEFPUSHBUTTON);

    // Six steps give seven entries, the starting focus included; the last one shows that the order
    // wraps round to OK.
    EXPECT_EQ(s.TabOrder(6),
              (std::vector<int>{IDOK, IDCANCEL, IDC_IDLE_RULE, IDC_IDLE_THRESHOLD, IDC_IDLE_WINDOW, IDC_COST_PER_MINUTE, IDOK}));

    EXPECT_TRUE(s.Click(IDOK));
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(s.FrontWindow(), main);
}

TEST(Settings, CentredOnTheWorkAreaWhileTheMainWindowIsHidden) {
    Session s;
    s.Start();
    const HWND main = s.MainWindow();
    MoveMainWindowAside(s);
    ShowWindow(main, SW_HIDE);
    // A hidden window has no button to click, so the command a click would send is posted straight
    // to it.
    PostMessageA(main, WM_COMMAND, MAKEWPARAM(IDC_SETTINGS, BN_CLICKED), 0);
    // Lets the program handle the posted message without moving the clock.
    s.Advance(0ms);
    const HWND dialog = s.FrontWindow();
    ASSERT_TRUE(dialog);
    ASSERT_NE(dialog, main);
    const RECT r = win::Describe(dialog)->rect;
    // Both targets are doubled, as CenterTwice returns them: the centre of the work area is at
    // 640, 512.
    EXPECT_LE(std::abs(CenterTwice(r, true) - 1280), 1);
    EXPECT_LE(std::abs(CenterTwice(r, false) - 1024), 1);
    EXPECT_TRUE(s.Click(IDCANCEL));
}

TEST(Settings, ShowsTheRecordWhenItOpens) {
    Session s;
    s.Start();
    // The record is written after the start and without a dialog, so the texts can appear only if
    // the dialog reads the record as it opens.
    MonitorSettings.bIdleRule = 1;
    std::strcpy(MonitorSettings.szIdleThreshold, "250");
    std::strcpy(MonitorSettings.szIdleWindow, "15");
    std::strcpy(MonitorSettings.szCostPerMinute, Cp1251("12 коп").c_str());
    const HWND dialog = OpenSettings(s);
    EXPECT_TRUE(s.Checked(IDC_IDLE_RULE));
    EXPECT_EQ(s.Text(dialog, IDC_IDLE_THRESHOLD), "250");
    EXPECT_EQ(s.Text(dialog, IDC_IDLE_WINDOW), "15");
    EXPECT_EQ(s.Text(dialog, IDC_COST_PER_MINUTE), "12 коп");
}

TEST(Settings, OkStoresTheTextsAsTypedAndTheNextOpeningShowsThem) {
    Session s;
    s.Start();
    HWND dialog = OpenSettings(s);
    s.Type(IDC_IDLE_THRESHOLD, "250");
    // The leading zero shows that the text itself is stored, not a number parsed from it and
    // printed again.
    s.Type(IDC_IDLE_WINDOW, "015");
    s.Type(IDC_COST_PER_MINUTE, "3,5 коп");
    s.Click(IDC_IDLE_RULE);
    ASSERT_TRUE(s.Click(IDOK));
    EXPECT_EQ(MonitorSettings.bIdleRule, 1);
    EXPECT_STREQ(MonitorSettings.szIdleThreshold, "250");
    EXPECT_STREQ(MonitorSettings.szIdleWindow, "015");
    EXPECT_STREQ(MonitorSettings.szCostPerMinute, Cp1251("3,5 коп").c_str());

    // Everything emptied and the box cleared.
    dialog = OpenSettings(s);
    EXPECT_TRUE(s.Checked(IDC_IDLE_RULE));
    EXPECT_EQ(s.Text(dialog, IDC_IDLE_WINDOW), "015");
    EXPECT_EQ(s.Text(dialog, IDC_COST_PER_MINUTE), "3,5 коп");
    for (int id : {IDC_IDLE_THRESHOLD, IDC_IDLE_WINDOW, IDC_COST_PER_MINUTE}) s.Clear(id);
    s.Click(IDC_IDLE_RULE);
    ASSERT_TRUE(s.Click(IDOK));
    EXPECT_EQ(MonitorSettings.bIdleRule, 0);
    EXPECT_STREQ(MonitorSettings.szIdleThreshold, "");
    EXPECT_STREQ(MonitorSettings.szIdleWindow, "");
    EXPECT_STREQ(MonitorSettings.szCostPerMinute, "");

    // A third opening proves that empty texts are shown as empty and not replaced by defaults.
    dialog = OpenSettings(s);
    EXPECT_FALSE(s.Checked(IDC_IDLE_RULE));
    for (int id : {IDC_IDLE_THRESHOLD, IDC_IDLE_WINDOW, IDC_COST_PER_MINUTE}) EXPECT_EQ(s.Text(dialog, id), "") << id;
}

TEST(Settings, IdleFieldsTakeDigitsOnly) {
    Session s;
    s.Start();
    const HWND dialog = OpenSettings(s);
    for (int id : {IDC_IDLE_THRESHOLD, IDC_IDLE_WINDOW}) {
        // A refused character must not end the input: the digits after each letter, sign, space or
        // point still arrive, leaving 1234.
        s.Type(id, "1a2б-3 +4.");
        EXPECT_EQ(s.Text(dialog, id), "1234") << id;
    }
}

// Each edit takes what its field of the record holds, and OK stores it whole.
struct LimitCase {
    std::string name;
    int id;
    std::string typed;  // one character more than fits
    std::string kept;
    // Points into the global record, so it reads what OK has just stored and not a copy made when
    // the case was built.
    const char* field;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class SettingsLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(SettingsLimit, RefusesTheCharacterPastTheFieldAndStoresTheRestWhole) {
    const LimitCase& c = GetParam();
    Session s;
    s.Start();
    const HWND dialog = OpenSettings(s);
    s.Type(c.id, c.typed);
    EXPECT_EQ(s.Text(dialog, c.id), c.kept);
    ASSERT_TRUE(s.Click(IDOK));
    // One side is a std::string, so the contents are compared, not the pointers. The record holds
    // Windows-1251 bytes, hence the conversion.
    EXPECT_EQ(c.field, Cp1251(c.kept));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsLimit,
    testing::Values(LimitCase{"Price", IDC_COST_PER_MINUTE, "абвгд 12345Ж", "абвгд 12345", MonitorSettings.szCostPerMinute},
                    LimitCase{"Window", IDC_IDLE_WINDOW, "123456789012", "12345678901", MonitorSettings.szIdleWindow},
                    LimitCase{"Threshold", IDC_IDLE_THRESHOLD, "1234567890123456789012345678",
                              "123456789012345678901234567", MonitorSettings.szIdleThreshold}),
    [](const testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

// Cancel, Escape and the close box leave the record and the idle window as they were.
// The rule, set at 10.5 s with a window of 5 over an idle link, hangs up at 310 s.
enum class Close { CancelButton, Escape, CloseBox };

class SettingsClose : public testing::TestWithParam<Close> {};

TEST_P(SettingsClose, StoresNothingAndKeepsTheIdleWindow) {
    Session s;
    const HRASCONN link = s.ras().Add("Work");
    s.Start();
    s.AdvanceTo(10500ms);
    OpenSettings(s);
    s.Type(IDC_IDLE_THRESHOLD, "250");
    s.Type(IDC_IDLE_WINDOW, "5");
    s.Type(IDC_COST_PER_MINUTE, "7");
    s.Click(IDC_IDLE_RULE);
    ASSERT_TRUE(s.Click(IDOK));
    // A copy of the whole record, taken after the first OK, to compare with once the second dialog
    // has been abandoned.
    const MonitorSettingsRecord before = MonitorSettings;

    s.AdvanceTo(200500ms);
    OpenSettings(s);
    // This clears the box ticked earlier, so every setting in the dialog now differs from the
    // record and any that leaked through would show.
    s.Click(IDC_IDLE_RULE);
    Retype(s, IDC_IDLE_THRESHOLD, "1");
    Retype(s, IDC_IDLE_WINDOW, "60");
    Retype(s, IDC_COST_PER_MINUTE, "9");
    switch (GetParam()) {
    case Close::CancelButton: ASSERT_TRUE(s.Click(IDCANCEL)); break;
    case Close::Escape: ASSERT_TRUE(s.Press(VK_ESCAPE)); break;
    case Close::CloseBox: ASSERT_TRUE(s.CloseBox()); break;
    }
    EXPECT_EQ(s.FrontWindow(), s.MainWindow());
    EXPECT_TRUE(IsWindowEnabled(s.MainWindow()));
    // Comparing bytes also covers what follows each terminator, which a comparison of strings
    // would miss.
    EXPECT_EQ(std::memcmp(&MonitorSettings, &before, sizeof before), 0);

    // The five minutes count from the tick at 10 s, so 10 + 300 = 310. Checking one second earlier
    // as well pins the exact tick; a window restarted at 200 s would end at 500 s.
    s.AdvanceTo(309s);
    EXPECT_EQ(s.ras().HangUps(), Handles{});
    s.AdvanceTo(310s);
    EXPECT_EQ(s.ras().HangUps(), Handles{link});
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
std::string CloseName(const testing::TestParamInfo<Close>& info) {
    switch (info.param) {
    case Close::CancelButton: return "CancelButton";
    case Close::Escape: return "Escape";
    case Close::CloseBox: return "CloseBox";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsClose, testing::Values(Close::CancelButton, Close::Escape, Close::CloseBox),
                         CloseName);

TEST(Settings, OkWithTheBoxClearKeepsTheIdleWindow) {
    Session s;
    const HRASCONN link = s.ras().Add("Work");
    s.Start();
    s.AdvanceTo(10500ms);
    OpenSettings(s);
    // The link moves nothing, so its total equals this threshold of 0, and the hang-up expected
    // below shows that an equal total counts as idle.
    s.Type(IDC_IDLE_THRESHOLD, "0");
    s.Type(IDC_IDLE_WINDOW, "5");
    s.Click(IDC_IDLE_RULE);
    ASSERT_TRUE(s.Click(IDOK));

    s.AdvanceTo(200500ms);
    OpenSettings(s);
    s.Click(IDC_IDLE_RULE);
    // This OK does store the cleared rule, but it must not restart the window, unlike an OK with
    // the box ticked.
    ASSERT_TRUE(s.Click(IDOK));
    EXPECT_EQ(MonitorSettings.bIdleRule, 0);
    MonitorSettings.bIdleRule = 1;  // back on without a dialog: the window still runs from 10 s

    s.AdvanceTo(309s);
    EXPECT_EQ(s.ras().HangUps(), Handles{});
    s.AdvanceTo(310s);
    EXPECT_EQ(s.ras().HangUps(), Handles{link});
}

TEST(Settings, TheCostFollowsTheNewPriceAtTheNextTick) {
    Session s;
    const HRASCONN link = s.ras().Add("Work");
    // 5 minutes 59 seconds: only whole minutes are charged, so every cost below is the price times
    // 5. Rounding up would give 42 instead of 35 at a price of 7.
    s.ras().SetCounters(link, {.durationMs = 5 * 60000 + 59000});
    s.Start();
    s.Advance(1s);
    EXPECT_EQ(s.Text(IDC_COST), "0");

    struct {
        const char* price;
        // The number leading the price text counts and the rest is ignored, so "12 коп" gives 12 *
        // 5 = 60; an empty price costs 0.
        const char* cost;
    } const steps[] = {{"7", "35"}, {"12 коп", "60"}, {"", "0"}};
    for (const auto& step : steps) {
        OpenSettings(s);
        Retype(s, IDC_COST_PER_MINUTE, step.price);
        ASSERT_TRUE(s.Click(IDOK));
        // OK only stores the price; the panel works out the cost at a tick, so one has to pass
        // before the check.
        s.Advance(1s);
        EXPECT_EQ(s.Text(IDC_COST), step.cost) << step.price;
    }
}

}  // namespace
