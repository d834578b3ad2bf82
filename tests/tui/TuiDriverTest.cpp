// The text driver against the real core, with no terminal: what it draws from a template
// into its screen of cells, and what it reports back when the user presses keys.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "text/Cp1251.h"
#include "main/DriverChoice.h"
#include "tui/TuiDisplay.h"
#include "win/display.h"
#include "win/modal.h"
#include "win/resources.h"
#include "win/win32.h"

namespace {

// Numbers the tests pass to CreateDialogParamA through MAKEINTRESOURCEA; they must match the first
// field of the entries in kDialogs.
constexpr WORD kTestDialog = 900, kBigDialog = 901;
constexpr int kPlainEdit = 1001, kDigitsEdit = 1002, kLimitedEdit = 1003, kCheckBox = 1004, kRadioOne = 1005,
              kRadioTwo = 1006, kLabel = 1007, kReadOnlyEdit = 1009, kGroupBox = 1010, kPasswordEdit = 1011;
// Characters kLimitedEdit accepts. RecordingProc sets it when a dialog starts, so typing abcdefgh
// leaves abcde.
constexpr int kLimit = 5;
constexpr DWORD kVisibleTab = WS_VISIBLE | WS_TABSTOP;
// ES_AUTOHSCROLL lets an edit take text wider than its box. Without it a Win32 edit stops
// accepting characters at its right edge, which would blur the tests of the digit filter and the
// length limit.
constexpr DWORD kEditStyle = kVisibleTab | WS_BORDER | ES_AUTOHSCROLL;

const win::DialogItemTemplate kItems[] = {
    {IDOK, win::ControlClass::Button, "OK", 110, 7, 50, 14, kVisibleTab | BS_DEFPUSHBUTTON},
    {IDCANCEL, win::ControlClass::Button, "Отмена"_cp, 110, 24, 50, 14, kVisibleTab | BS_PUSHBUTTON},
    {kLabel, win::ControlClass::Static, "&Название"_cp, 12, 18, 40, 8, WS_VISIBLE | SS_LEFT},
    {kPlainEdit, win::ControlClass::Edit, "", 55, 16, 45, 14, kEditStyle},
    {kDigitsEdit, win::ControlClass::Edit, "", 10, 40, 40, 14, kEditStyle | ES_NUMBER},
    {kLimitedEdit, win::ControlClass::Edit, "", 55, 40, 40, 14, kEditStyle},
    {kReadOnlyEdit, win::ControlClass::Edit, "", 10, 58, 40, 14, kEditStyle | ES_READONLY},
    {kCheckBox, win::ControlClass::Button, "Флажок"_cp, 10, 76, 50, 10, kVisibleTab | BS_AUTOCHECKBOX},
    {kRadioOne, win::ControlClass::Button, "Один"_cp, 60, 76, 40, 10, kVisibleTab | WS_GROUP | BS_AUTORADIOBUTTON},
    {kRadioTwo, win::ControlClass::Button, "Два"_cp, 60, 88, 40, 10, WS_VISIBLE | BS_AUTORADIOBUTTON},
    {kGroupBox, win::ControlClass::Button, "Подключение"_cp, 5, 5, 100, 30, WS_VISIBLE | BS_GROUPBOX},
    {kPasswordEdit, win::ControlClass::Edit, "", 110, 58, 50, 14, kEditStyle | ES_PASSWORD},
};
// The size of the main window's template.
const win::DialogItemTemplate kBigItems[] = {
    {IDOK, win::ControlClass::Button, "OK", 227, 10, 50, 14, kVisibleTab | BS_DEFPUSHBUTTON},
};
// A row of the main window's panel: the minutes' figure, a label too long for its rectangle
// that moves left into the figure's blank rest, and the cost's figure.
constexpr WORD kFiguresDialog = 902;
constexpr int kTimeLabel = 2000, kMinutes = 2001, kSpentLabel = 2002, kCost = 2003;
constexpr DWORD kFigureStyle = WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_READONLY;
const win::DialogItemTemplate kFigureItems[] = {
    {kTimeLabel, win::ControlClass::Static, "Время"_cp, 14, 7, 23, 8, WS_VISIBLE | SS_LEFT},
    {kMinutes, win::ControlClass::Edit, "", 40, 4, 54, 14, kFigureStyle},
    {kSpentLabel, win::ControlClass::Static, "Потрачено (коп)"_cp, 96, 7, 55, 8, WS_VISIBLE | SS_LEFT},
    {kCost, win::ControlClass::Edit, "", 153, 4, 54, 14, kFigureStyle},
};
// A sentence over two lines, as the settings write their idle rule: a check box, then its
// figure, a text, and the figure the text names.
constexpr WORD kSentenceDialog = 903;
constexpr int kRule = 2101, kThreshold = 2102, kPer = 2103, kWindow = 2104;
const win::DialogItemTemplate kSentenceItems[] = {
    {kRule, win::ControlClass::Button, "отключиться если траффик ниже"_cp, 16, 46, 129, 10, kVisibleTab | BS_AUTOCHECKBOX},
    {kThreshold, win::ControlClass::Edit, "", 15, 60, 40, 14, kEditStyle | ES_NUMBER},
    {kPer, win::ControlClass::Static, "КБ за"_cp, 67, 62, 20, 8, WS_VISIBLE | SS_LEFT},
    {kWindow, win::ControlClass::Edit, "", 99, 60, 40, 14, kEditStyle | ES_NUMBER},
};
// The main window's connection row: the name's figure, the speed's label and the speed's
// figure, ten cells wide, its right margin beside its group's frame; and, in a frame of its
// own, a figure whose left margin is that frame's side.
constexpr WORD kConnectionDialog = 904;
constexpr int kNameLabel = 2200, kName = 2201, kSpeedLabel = 2202, kSpeed = 2203, kConnection = 2204, kBoxed = 2205,
              kBoxedFrame = 2206;
const win::DialogItemTemplate kConnectionItems[] = {
    {kNameLabel, win::ControlClass::Static, "Название"_cp, 15, 25, 40, 8, WS_VISIBLE | SS_LEFT},
    {kName, win::ControlClass::Edit, "", 55, 23, 70, 14, kFigureStyle},
    {kSpeedLabel, win::ControlClass::Static, "Скорость"_cp, 129, 26, 33, 8, WS_VISIBLE | SS_LEFT},
    {kSpeed, win::ControlClass::Edit, "", 167, 23, 40, 14, kFigureStyle},
    {kConnection, win::ControlClass::Button, "Подключение"_cp, 8, 7, 203, 35, WS_VISIBLE | BS_GROUPBOX},
    {kBoxedFrame, win::ControlClass::Button, "", 8, 47, 60, 35, WS_VISIBLE | BS_GROUPBOX},
    {kBoxed, win::ControlClass::Edit, "", 8, 64, 40, 8, kFigureStyle},
};
const win::DialogTemplate kDialogs[] = {
    {kTestDialog, "Проба"_cp, 0, 0, 170, 104, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
     WS_EX_TOOLWINDOW | WS_EX_APPWINDOW, "MS Sans Serif", 8, kItems},
    {kBigDialog, "Telvarin", 0, 0, 284, 139, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
     WS_EX_TOOLWINDOW | WS_EX_APPWINDOW, "MS Sans Serif", 8, kBigItems},
    {kFiguresDialog, "Цифры"_cp, 0, 0, 220, 20, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
     WS_EX_TOOLWINDOW, "MS Sans Serif", 8, kFigureItems},
    {kSentenceDialog, "Правило"_cp, 0, 0, 160, 80, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
     WS_EX_TOOLWINDOW, "MS Sans Serif", 8, kSentenceItems},
    {kConnectionDialog, "Подключение"_cp, 0, 0, 220, 90, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
     WS_EX_TOOLWINDOW, "MS Sans Serif", 8, kConnectionItems},
};

}  // namespace

// Defines the resource set the win namespace declares, so it has to stand outside the unnamed
// namespaces. It holds just the dialogs; the other two lists are empty.
const win::ResourceSet win::kProgramResources{kDialogs, {}, {}};

namespace {

// One WM_COMMAND as the dialog received it: the control's identifier from the low word of wParam
// and the notification code from the high word.
struct Command {
    int id;
    WORD code;
};
// Filled by RecordingProc for whichever dialog is open, in order of arrival. SetUp empties it, and
// tests empty it again just before the key or click they measure.
std::vector<Command> g_commands;

// Dialog procedure shared by the dialogs made here. It never ends or destroys the dialog, so an OK
// or Cancel command is merely noted and one dialog can serve a whole table of cases. Returning
// TRUE from WM_INITDIALOG leaves the first focus to the dialog manager, which puts it on IDOK.
INT_PTR RecordingProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        SendMessageA(GetDlgItem(dialog, kLimitedEdit), EM_LIMITTEXT, kLimit, 0);
        return TRUE;
    }
    if (msg == WM_COMMAND) {
        g_commands.push_back({LOWORD(wParam), HIWORD(wParam)});
        return TRUE;
    }
    return FALSE;
}

// Reads a window's text from the core and not from the screen, so the result is Windows-1251
// bytes. The returned length leaves out the closing zero, and a text over 255 bytes would be cut.
std::string CoreText(HWND hwnd) {
    char buffer[256];
    const int n = GetWindowTextA(hwnd, buffer, sizeof buffer);
    return std::string(buffer, static_cast<std::size_t>(n));
}

using tuidriver::Key;

Key Char(char32_t c) { return Key{Key::Char, c}; }

// Gives each test a new display with no terminal behind it and the test dialog already open,
// drained of messages and drawn. Tests act through Press, Type or direct Win32 calls, then compare
// the core's state with the cells of the rendered screen.
class TuiDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The display goes in before the dialog is created, because the display is what supplies
        // the dialog base units and text extents.
        win::InstallDisplay(&display_);
        g_commands.clear();
        dialog_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kTestDialog), nullptr, RecordingProc, 0);
        ASSERT_TRUE(dialog_);
        Pump();
    }
    void TearDown() override {
        // Goes through all top-level windows and not just dialog_, since a test may have opened
        // others, as the main window test does.
        for (HWND window : win::TopLevelWindows()) DestroyWindow(window);
        Pump();
    }
    // Handles messages until none are pending and then renders, so that assertions made after it
    // see the finished effect of a change.
    void Pump() {
        while (win::InputPending()) win::PumpMessage();
        display_.Render();
    }
    void Press(const Key& key) {
        display_.Press(key);
        Pump();
    }
    void Type(const std::u32string& text) {
        for (char32_t c : text) Press(Char(c));
    }
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    // Renders before returning, so a change made directly through a Win32 call shows up here
    // without a Pump. The result is a reference; a test that needs an earlier picture has to copy
    // it.
    const tuidriver::Screen& Screen() { return display_.Render(); }
    std::string RowOf(int id) { return Screen().Row(TextRow(id)); }
    // The screen row a control's line is drawn on: where its text is.
    int TextRow(int id) {
        const RECT r = display_.ScreenRect(Item(id));
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (Screen().At(x, y).ch != U' ') return y;
        return r.top;
    }
    // The cells of a control's line, from its left edge.
    std::string Cells(int id) {
        const RECT r = display_.ScreenRect(Item(id));
        std::string out;
        for (int x = r.left; x < r.right; ++x) out += tuidriver::ToUtf8(Screen().At(x, TextRow(id)).ch);
        return out;
    }
    // Asks the core which child has the focus, independently of where the driver draws the cursor.
    // Gives null when no child of the dialog has it.
    HWND Focused() const {
        for (HWND child : win::Children(dialog_))
            if (const auto v = win::Describe(child); v && v->focused) return child;
        return nullptr;
    }

    // The null terminal means nothing is sent anywhere; the size is given outright as 80 columns
    // by 24 rows.
    tuidriver::TuiDisplay display_{nullptr, 80, 24};
    HWND dialog_{};
};

// Position and size are rounded separately, not edge by edge. IDOK starts at 110 / 4 = 27.5, so
// 28, and is 50 / 4 = 12.5, so 13 wide, which ends it at 41. Rounding its right edge instead, 160
// / 4, would give 40.
TEST_F(TuiDriverTest, DialogUnitsAreQuarterCellsAcrossAndEighthLinesDown) {
    struct Case {
        int id;
        RECT cells;  // in the client area
    };
    // x / 4 and y / 8, rounded to nearest as the core maps units.
    const Case cases[] = {
        {IDOK, {28, 1, 28 + 13, 1 + 2}},          // 110,7 50x14
        {kLabel, {3, 2, 3 + 10, 2 + 1}},          // 12,18 40x8
        {kPlainEdit, {14, 2, 14 + 11, 2 + 2}},    // 55,16 45x14
        {kCheckBox, {3, 10, 3 + 13, 10 + 1}},     // 10,76 50x10
        {kRadioTwo, {15, 11, 15 + 10, 11 + 1}},   // 60,88 40x10
        {kGroupBox, {1, 1, 1 + 25, 1 + 4}},       // 5,5 100x30
    };
    // ScreenRect answers in screen cells, so the client area's corner is subtracted below to
    // compare with the table.
    const RECT client = display_.ScreenRect(dialog_);
    EXPECT_EQ(client.right - client.left, 43);  // 170 / 4
    EXPECT_EQ(client.bottom - client.top, 13);  // 104 / 8
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const RECT r = display_.ScreenRect(Item(c.id));
        EXPECT_EQ(r.left - client.left, c.cells.left);
        EXPECT_EQ(r.top - client.top, c.cells.top);
        EXPECT_EQ(r.right - client.left, c.cells.right);
        EXPECT_EQ(r.bottom - client.top, c.cells.bottom);
    }
}

// The frame takes one cell on each side of the 71 x 17 client area. Centring 73 in 80 columns puts
// the frame at (80 - 73) / 2 = 3 and the client at 4; 19 in 24 rows puts the frame at row 2 and
// the client at 3.
TEST_F(TuiDriverTest, MainWindowSizedTemplateFitsAStandardTerminalInItsFrame) {
    const HWND big = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kBigDialog), nullptr, RecordingProc, 0);
    ASSERT_TRUE(big);
    Pump();
    const RECT client = display_.ScreenRect(big);
    EXPECT_EQ(client.right - client.left, 71);
    EXPECT_EQ(client.bottom - client.top, 17);
    // Framed and centred: 73 × 19 in 80 × 24.
    EXPECT_EQ(client.left, 4);
    EXPECT_EQ(client.top, 3);
    const std::string top = Screen().Row(2);
    // find counts bytes, but the three cells left of the frame are one-byte spaces, so the offset
    // equals the column.
    EXPECT_EQ(top.find("┌ Telvarin "), 3u) << top;
    EXPECT_NE(top.find("[x]┐"), std::string::npos) << top;
    EXPECT_EQ(Screen().Text().find("Мало места"), std::string::npos);
}

// The test dialog needs 43 + 2 by 13 + 2 cells with its frame, more than 40 x 10. A notice giving
// that size, 45x15, appears in its place, and the caption must not be drawn at all.
TEST_F(TuiDriverTest, WindowsTooBigForTheTerminalAreNamedInsteadOfDrawn) {
    tuidriver::TuiDisplay small(nullptr, 40, 10);
    win::InstallDisplay(&small);
    const HWND other = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kTestDialog), nullptr, RecordingProc, 0);
    ASSERT_TRUE(other);
    const std::string text = small.Render().Text();
    EXPECT_NE(text.find("Мало места"), std::string::npos) << text;
    EXPECT_NE(text.find("45x15"), std::string::npos) << text;
    EXPECT_EQ(text.find("Проба"), std::string::npos) << text;
    // The window goes while its own display is still installed, and the fixture's display is put
    // back before the local one leaves scope.
    DestroyWindow(other);
    win::InstallDisplay(&display_);
}

// A field two lines tall shows its line on the row of the text the core pairs with it; one
// whose label is above it, on the row of the sentence it stands in.
TEST_F(TuiDriverTest, AFieldsLineIsOnTheRowOfItsOwnLabel) {
    DestroyWindow(dialog_);
    dialog_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kSentenceDialog), nullptr, RecordingProc, 0);
    ASSERT_TRUE(dialog_);
    Pump();
    const auto view = [&](int id) { return *win::Describe(Item(id)); };
    ASSERT_EQ(view(kWindow).label, Item(kPer));
    ASSERT_EQ(view(kThreshold).label, Item(kRule));  // above it: the sentence it goes on
    const RECT per = display_.ScreenRect(Item(kPer)), window = display_.ScreenRect(Item(kWindow)),
               threshold = display_.ScreenRect(Item(kThreshold));
    ASSERT_EQ(window.bottom - window.top, 2);
    ASSERT_EQ(threshold.top, per.top);
    EXPECT_EQ(TextRow(kWindow), per.top);
    EXPECT_EQ(TextRow(kThreshold), per.top);
}

// Sets contents through the core, then compares the start of each control's line with the expected
// drawing.
TEST_F(TuiDriverTest, ControlsLookLikeWhatTheyAre) {
    SetWindowTextA(Item(kReadOnlyEdit), "42");
    SetWindowTextA(Item(kPlainEdit), "abc");
    SetWindowTextA(Item(kPasswordEdit), "secret");
    SendMessageA(Item(kCheckBox), BM_SETCHECK, BST_CHECKED, 0);
    Pump();
    struct Case {
        int id;
        std::string startsWith;
    };
    // A button's text is centred between its brackets, with an odd blank going to the right. IDOK
    // is 13 cells wide, the brackets leave 11 and OK leaves 9 of those, so 4 stand before it and 5
    // after. Angle brackets mark the default button, square ones the other. The password field
    // shows one star for each of the six characters of its text.
    const Case cases[] = {
        {IDOK, "<    OK     >"},
        {IDCANCEL, "[  Отмена   ]"},
        {kPlainEdit, "[abc      ]"},
        {kReadOnlyEdit, " 42       "},
        {kPasswordEdit, "[******     ]"},
        {kCheckBox, "[x] Флажок"},
        {kRadioOne, "( ) Один"},
        {kLabel, "Название"},  // the & goes
        {kGroupBox, "┌Подключение"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startsWith);
        // Both sides are UTF-8, so the length cut off is in bytes and matches even for Cyrillic
        // text.
        EXPECT_EQ(Cells(c.id).substr(0, c.startsWith.size()), c.startsWith);
    }
    // A field to type into is underlined; a read-only one is not.
    const RECT editable = display_.ScreenRect(Item(kPlainEdit)), readOnly = display_.ScreenRect(Item(kReadOnlyEdit));
    // One cell in from the left edge, past the opening bracket, is where the field's text begins.
    EXPECT_TRUE(Screen().At(editable.left + 1, TextRow(kPlainEdit)).attr & tuidriver::kUnderline);
    EXPECT_FALSE(Screen().At(readOnly.left + 1, TextRow(kReadOnlyEdit)).attr & tuidriver::kUnderline);
    EXPECT_TRUE(Screen().At(display_.ScreenRect(Item(IDOK)).left, TextRow(IDOK)).attr & tuidriver::kBold);
}

// A figure is shown whole or marked as cut, never as a smaller figure: one longer than its
// field's inner cells takes the field's blank margins, where nothing else is drawn and a
// space stays before it; one longer still ends in an ellipsis. The speed's field is ten
// cells, so a port's 100 Mb/s, 1 Gb/s or the field's cap of 4294967295 fits whole.
TEST_F(TuiDriverTest, AFigureLongerThanItsFieldTakesItsMarginsOrEndsInAnEllipsis) {
    DestroyWindow(dialog_);
    dialog_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kConnectionDialog), nullptr, RecordingProc, 0);
    ASSERT_TRUE(dialog_);
    Pump();
    ASSERT_EQ(display_.ScreenRect(Item(kSpeed)).right - display_.ScreenRect(Item(kSpeed)).left, 10);
    struct Case {
        const char* what;
        int id;
        std::string figure;  // Windows-1251
        std::string label;   // the text of the label before it, when it changes
        std::string cells;   // the field's cells on its row, UTF-8
    };
    const Case cases[] = {
        {"fits its inner cells", kSpeed, "31200", "", " 31200    "},
        {"fills its inner cells", kSpeed, "42949672", "", " 42949672 "},
        {"takes the right margin", kSpeed, "100000000", "", " 100000000"},
        {"takes both margins", kSpeed, "4294967295", "", "4294967295"},
        {"longer than the field", kSpeed, "42949672950", "", "429496729…"},
        {"the label before reaches the left margin's space", kSpeed, "4294967295", "Скорость линии"_cp, " 42949672…"},
        {"a name in the name's field", kName, "Ростелеком PPPoE"_cp, "", " Ростелеком PPPoE "},
        // Its right margin is the space before the speed's label.
        {"a name longer than the name's field", kName, "Ростелеком PPPoE дом"_cp, "", "Ростелеком PPPoE… "},
        {"the left margin is a frame's side", kBoxed, "4294967295", "", "│42949672…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetWindowTextA(Item(kSpeedLabel), c.label.empty() ? "Скорость"_cp : c.label.c_str());
        SetWindowTextA(Item(c.id), c.figure.c_str());
        Pump();
        EXPECT_EQ(Cells(c.id), c.cells) << RowOf(c.id);
        // Whatever it takes, a space stays between the figure and the label before it.
        const int left = display_.ScreenRect(Item(c.id)).left;
        if (c.id != kBoxed && Screen().At(left, TextRow(c.id)).ch != U' ') {
            EXPECT_EQ(Screen().At(left - 1, TextRow(c.id)).ch, U' ') << RowOf(c.id);
        }
    }
}

TEST_F(TuiDriverTest, CaptionIsShownInUtf8) {
    const RECT client = display_.ScreenRect(dialog_);
    // The caption sits in the frame's row, just above the client area, and the corner is one cell
    // left of it. The blanks before it are one byte each, so the byte offset again equals the
    // column.
    EXPECT_EQ(Screen().Row(client.top - 1).find("┌ Проба "), static_cast<std::size_t>(client.left - 1));
}

// The walk stops at kRadioOne, and BackTab from there must return to the check box.
TEST_F(TuiDriverTest, TabAndShiftTabMoveTheFocusAndTheCursorFollows) {
    const int order[] = {IDOK, IDCANCEL, kPlainEdit, kDigitsEdit, kLimitedEdit, kReadOnlyEdit, kCheckBox, kRadioOne};
    ASSERT_EQ(Focused(), Item(order[0]));
    for (std::size_t i = 1; i < std::size(order); ++i) {
        Press(Key{Key::Tab});
        ASSERT_EQ(Focused(), Item(order[i])) << i;
        // The cursor is a column and row on the whole screen, the same coordinates as ScreenRect,
        // so it can be tested against the control's rectangle directly.
        const auto cursor = display_.CursorCell();
        ASSERT_TRUE(cursor);
        const RECT r = display_.ScreenRect(Item(order[i]));
        EXPECT_TRUE(cursor->first >= r.left && cursor->first < r.right && cursor->second >= r.top && cursor->second < r.bottom)
            << "cursor " << cursor->first << "," << cursor->second << " outside control " << order[i];
    }
    Press(Key{Key::BackTab});
    EXPECT_EQ(Focused(), Item(kCheckBox));
}

// Each character goes through the driver as a key press. The result is checked twice: in the core
// as Windows-1251, and on the screen as the UTF-8 form of the same text.
TEST_F(TuiDriverTest, TypingShowsWhatTheCoreKept) {
    struct Case {
        int id;
        std::u32string typed;
        std::string kept;  // Windows-1251
    };
    // The euro case splits its literal after \x88 because b is a hexadecimal digit and would
    // otherwise be read as part of the escape.
    const Case cases[] = {
        {kPlainEdit, U"Мир 1", "Мир 1"_cp},
        {kDigitsEdit, U"1a2b3", "123"},
        {kLimitedEdit, U"abcdefgh", "abcde"},
        {kPlainEdit, U"a€b", "a\x88" "b"},  // the euro is in the code page
        {kPlainEdit, U"a\u4e2db", "a?b"},    // a character outside it is the core's '?'
    };
    for (const Case& c : cases) {
        // kPlainEdit appears in three cases, so what an earlier one typed has to be cleared first.
        SetWindowTextA(Item(c.id), "");
        Pump();
        ASSERT_TRUE(win::input::Focus(Item(c.id)));
        Pump();
        Type(c.typed);
        EXPECT_EQ(CoreText(Item(c.id)), c.kept);
        const std::string shown = Cells(c.id);
        // Starts at 1 to skip the field's opening bracket; the length is that of the UTF-8 text,
        // not the count of cells.
        EXPECT_EQ(shown.substr(1, text::ToUtf8(c.kept).size()), text::ToUtf8(c.kept)) << shown;
    }
    // Relies on the last case in the table, which leaves the focus in kPlainEdit with a?b and the
    // caret at its end. Reordering the cases changes the expected text.
    Press(Key{Key::Backspace});
    EXPECT_EQ(CoreText(Item(kPlainEdit)), "a?");
}

// Sends one key to a chosen control and looks for the click the dialog hears. The same key can
// mean different things: Space presses a focused button but is text in an edit, and Enter reaches
// IDOK from an edit but IDCANCEL when that button has the focus.
TEST_F(TuiDriverTest, KeysReachTheDialogAsTheCoreExpectsThem) {
    struct Case {
        int focus;
        Key key;
        int command;  // what the dialog heard; 0 for nothing
    };
    const Case cases[] = {
        {kPlainEdit, Key{Key::Enter}, IDOK},       // the default button
        {IDCANCEL, Key{Key::Enter}, IDCANCEL},     // a push button takes Enter itself
        {kPlainEdit, Key{Key::Escape}, IDCANCEL},
        {IDCANCEL, Char(U' '), IDCANCEL},
        {kPlainEdit, Char(U' '), 0},               // typed into the edit
        {kPlainEdit, Key{Key::CloseBox}, IDCANCEL},  // the close box closes as Cancel does
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(win::input::Focus(Item(c.focus)));
        Pump();
        // Cleared after the focus has moved, so that notifications caused by the move don't count
        // as an answer to the key.
        g_commands.clear();
        Press(c.key);
        int heard = 0;
        for (const Command& command : g_commands)
            if (command.code == BN_CLICKED) heard = command.id;
        EXPECT_EQ(heard, c.command);
    }
}

TEST_F(TuiDriverTest, SpaceTogglesACheckBoxAndArrowsMoveInARadioGroup) {
    ASSERT_TRUE(win::input::Focus(Item(kCheckBox)));
    Pump();
    Press(Char(U' '));
    EXPECT_EQ(Cells(kCheckBox).substr(0, 3), "[x]");
    Press(Char(U' '));
    EXPECT_EQ(Cells(kCheckBox).substr(0, 3), "[ ]");

    ASSERT_TRUE(win::input::Focus(Item(kRadioOne)));
    Pump();
    // The arrow both moves the focus and marks the newly focused button, with no Space needed; the
    // mark leaves the button that had it.
    Press(Key{Key::Down});
    EXPECT_EQ(Focused(), Item(kRadioTwo));
    // Five bytes for three cells: the bullet takes three bytes in UTF-8. The empty form is plain
    // ASCII and needs three.
    EXPECT_EQ(Cells(kRadioTwo).substr(0, 5), "(•)");
    EXPECT_EQ(Cells(kRadioOne).substr(0, 3), "( )");
    Press(Key{Key::Down});  // round to the first again
    EXPECT_EQ(Focused(), Item(kRadioOne));
    EXPECT_EQ(Cells(kRadioOne).substr(0, 5), "(•)");
}

TEST_F(TuiDriverTest, MouseClicksPressButtonsAndFocusFields) {
    const RECT cancel = display_.ScreenRect(Item(IDCANCEL));
    g_commands.clear();
    // A click carries the screen cell in the key's last two fields; the character field stays 0.
    // The column is two in from the button's left edge, inside its bracket.
    Press(Key{Key::Click, 0, cancel.left + 2, TextRow(IDCANCEL)});
    ASSERT_FALSE(g_commands.empty());
    EXPECT_EQ(g_commands.back().id, IDCANCEL);
    const RECT edit = display_.ScreenRect(Item(kLimitedEdit));
    // The dialog is still open after the click on Cancel, since RecordingProc just records the
    // command.
    Press(Key{Key::Click, 0, edit.left + 1, TextRow(kLimitedEdit)});
    EXPECT_EQ(Focused(), Item(kLimitedEdit));
}

// A click gives the focus to the control it lands on, whether or not Tab stops there, as
// the desktop's toolkit gives it; a label and a group's frame take none.
TEST_F(TuiDriverTest, AClickFocusesWhatItLandsOnTabStopOrNot) {
    struct Case {
        int clicked;
        int focusedAfter;
    };
    const Case cases[] = {
        {kRadioTwo, kRadioTwo},  // the group's second: no tab stop
        {kRadioOne, kRadioOne},
        {kCheckBox, kCheckBox},
        {kReadOnlyEdit, kReadOnlyEdit},
        {IDCANCEL, IDCANCEL},
        {kLabel, kPlainEdit},  // the focus stays where it was
        {kGroupBox, kPlainEdit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicked);
        ASSERT_TRUE(win::input::Focus(Item(kPlainEdit)));
        Pump();
        const RECT r = display_.ScreenRect(Item(c.clicked));
        Press(Key{Key::Click, 0, r.left + 1, TextRow(c.clicked)});
        EXPECT_EQ(Focused(), Item(c.focusedAfter));
    }
    // Clicked, the second radio button of the group is where the arrows move from.
    const RECT two = display_.ScreenRect(Item(kRadioTwo));
    Press(Key{Key::Click, 0, two.left + 1, TextRow(kRadioTwo)});
    ASSERT_EQ(Focused(), Item(kRadioTwo));
    Press(Key{Key::Up});
    EXPECT_EQ(Focused(), Item(kRadioOne));
    EXPECT_EQ(Cells(kRadioOne).substr(0, 5), "(•)");
    EXPECT_EQ(Cells(kRadioTwo).substr(0, 3), "( )");
}

TEST_F(TuiDriverTest, MessageBoxIsCentredWithItsIconAsASymbol) {
    // The box runs its own modal loop and waits in it: a display around ours looks at the
    // screen then, and presses Enter.
    static std::string seen;
    seen.clear();
    // Passes every call on to the real display except Wait, which the message box's loop calls
    // while it has nothing to do. That is the one point where the test gets control while the box
    // is open.
    class Looking final : public win::Display {
    public:
        explicit Looking(tuidriver::TuiDisplay& inner) : inner_(inner) {}
        std::uint64_t TickMilliseconds() override { return inner_.TickMilliseconds(); }
        std::int64_t WallSeconds() override { return inner_.WallSeconds(); }
        POINT DialogBaseUnits(const char* f, int p) override { return inner_.DialogBaseUnits(f, p); }
        POINT TextExtent(const char* f, int p, const std::string& t, int w) override { return inner_.TextExtent(f, p, t, w); }
        RECT WorkArea() override { return inner_.WorkArea(); }
        void WindowChanged(HWND hwnd, win::Change change) override { inner_.WindowChanged(hwnd, change); }
        void Wait(std::optional<std::uint64_t>) override {
            // The screen is taken before Enter is pressed, while the box is certain to be open,
            // and only the first picture is kept. The key is what ends the loop, so without it
            // MessageBoxA would not return.
            const auto& screen = inner_.Render();
            if (seen.empty()) seen = screen.Text();
            inner_.Press(Key{Key::Enter});
        }
    private:
        tuidriver::TuiDisplay& inner_;
    } looking(display_);
    win::InstallDisplay(&looking);
    const int answer = MessageBoxA(dialog_, "Нет ответа"_cp, "Ошибка подключения"_cp, MB_OK | MB_ICONHAND);
    // Put back before the assertions, so that a failed one can't return with the local display
    // still installed.
    win::InstallDisplay(&display_);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(answer, IDOK);
    EXPECT_NE(seen.find("(X) Нет ответа"), std::string::npos) << seen;
    EXPECT_NE(seen.find("┌ Ошибка подключения "), std::string::npos) << seen;
    EXPECT_NE(seen.find("<  OK  >"), std::string::npos) << seen;
    // Centred: the message's row lies in the middle of the 24 lines, give or take one.
    int row = 0;
    for (std::size_t at = 0, line = 0; at < seen.size(); ++line) {
        const std::size_t end = seen.find('\n', at);
        if (seen.substr(at, end - at).find("Нет ответа") != std::string::npos) row = static_cast<int>(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    EXPECT_NEAR(row, 11, 1) << seen;
}

// Renderings counts the drawings actually made, not the calls to Render. The first call settles
// anything still outstanding; the next five must not raise the count, and one text change raises
// it by exactly one.
TEST_F(TuiDriverTest, NothingIsRenderedAgainWhileNothingChanges) {
    display_.Render();
    const auto before = display_.Renderings();
    for (int i = 0; i < 5; ++i) display_.Render();
    EXPECT_EQ(display_.Renderings(), before);
    SetWindowTextA(Item(kReadOnlyEdit), "7");
    display_.Render();
    EXPECT_EQ(display_.Renderings(), before + 1);
}

TEST_F(TuiDriverTest, ATextChangeChangesOnlyThatFieldsCells) {
    // A copy and not a reference, as the next rendering may refill the screen that Screen() hands
    // out.
    const tuidriver::Screen before = Screen();
    SetWindowTextA(Item(kReadOnlyEdit), "12345");
    const tuidriver::Screen& after = Screen();
    const RECT field = display_.ScreenRect(Item(kReadOnlyEdit));
    int changed = 0;
    for (int y = 0; y < after.Height(); ++y)
        for (int x = 0; x < after.Width(); ++x)
            if (!(after.At(x, y) == before.At(x, y))) {
                ++changed;
                EXPECT_TRUE(x >= field.left && x < field.right && y >= field.top && y < field.bottom) << x << "," << y;
            }
    // The field was empty, so its five digits replace five blanks and nothing else on the screen
    // differs.
    EXPECT_EQ(changed, 5);
}

// What the driver shows after drawing only what changed is what it shows when it draws
// everything anew: each change to the core's windows, rendered as it comes, against a
// driver that renders the same windows for the first time.
TEST_F(TuiDriverTest, DrawingWhatChangedShowsWhatDrawingAllShows) {
    const auto open = [](WORD dialog) {
        const HWND hwnd = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(dialog), nullptr, RecordingProc, 0);
        EXPECT_TRUE(hwnd);
        return hwnd;
    };
    const auto figures = [&] { return open(kFiguresDialog); };
    std::optional<win::MenuView> menu;  // the driver's own: the core knows nothing of it
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a figure is written", [&] { SetWindowTextA(Item(kReadOnlyEdit), "12345"); }},
        {"a figure is written shorter",
         [&] {
             SetWindowTextA(Item(kReadOnlyEdit), "12345");
             Pump();
             SetWindowTextA(Item(kReadOnlyEdit), "1");
         }},
        {"a label grows past its rectangle", [&] { SetWindowTextA(Item(kLabel), "Очень длинное название"_cp); }},
        {"a field is typed into", [&] { Press(Key{Key::Tab}), Press(Key{Key::Tab}), Type(U"abc"); }},
        {"a password is typed", [&] { win::input::Focus(Item(kPasswordEdit)), Pump(), Type(U"secret"); }},
        {"the focus moves on", [&] { Press(Key{Key::Tab}); }},
        {"the focus moves back", [&] { Press(Key{Key::BackTab}); }},
        {"a check box is checked", [&] { SendMessageA(Item(kCheckBox), BM_SETCHECK, BST_CHECKED, 0); }},
        {"a radio button is chosen", [&] { win::input::Click(Item(kRadioTwo)); }},
        {"a field is disabled", [&] { EnableWindow(Item(kPlainEdit), FALSE); }},
        {"a label is hidden", [&] { ShowWindow(Item(kLabel), SW_HIDE); }},
        {"a field is moved", [&] { MoveWindow(Item(kDigitsEdit), 2, 5, 8, 2, TRUE); }},
        {"a figure grows and the label after it moves",
         [&] {
             const HWND row = figures();
             Pump();
             SetWindowTextA(GetDlgItem(row, kMinutes), "1234567890");
         }},
        {"a figure shrinks and the label after it moves back",
         [&] {
             const HWND row = figures();
             SetWindowTextA(GetDlgItem(row, kMinutes), "1234567890");
             Pump();
             SetWindowTextA(GetDlgItem(row, kMinutes), "12");
         }},
        {"a figure grows into its field's margins",
         [&] {
             const HWND row = open(kConnectionDialog);
             Pump();
             SetWindowTextA(GetDlgItem(row, kSpeed), "4294967295");
         }},
        {"the label before a long figure grows and takes its left margin's space",
         [&] {
             const HWND row = open(kConnectionDialog);
             SetWindowTextA(GetDlgItem(row, kSpeed), "4294967295");
             Pump();
             SetWindowTextA(GetDlgItem(row, kSpeedLabel), "Скорость линии"_cp);
         }},
        {"a field under another window is written",
         [&] {
             figures();
             Pump();
             SetWindowTextA(Item(kDigitsEdit), "987654");
         }},
        {"a window over others closes",
         [&] {
             const HWND row = figures();
             Pump();
             DestroyWindow(row);
         }},
        {"a field under the open menu is written",
         [&] {
             menu = win::MenuView{HMENU(nullptr), dialog_, POINT{20, 9}, {}};
             menu->items = {{"Показать"_cp, 1, false, true}, {"Выход"_cp, 3, false, false}};
             display_.ShowMenu(*menu);
             Pump();
             SetWindowTextA(Item(kDigitsEdit), "987654");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        Pump();
        tuidriver::TuiDisplay whole(nullptr, 80, 24);
        if (menu) whole.ShowMenu(*menu);
        const tuidriver::Screen& expected = whole.Render();
        EXPECT_EQ(Screen().Text(), expected.Text());
        EXPECT_TRUE(Screen() == expected) << "the same characters in other attributes";
        EXPECT_EQ(display_.CursorCell(), whole.CursorCell());
        // Every window anew for the next case.
        if (display_.OpenMenu()) display_.Press(Key{Key::Escape});
        menu.reset();
        for (HWND window : win::TopLevelWindows()) DestroyWindow(window);
        dialog_ = open(kTestDialog);
        Pump();
    }
}

TEST_F(TuiDriverTest, PopupMenuIsAListChosenWithArrowsAndEnter) {
    // Opens at column 70 and row 20, which leaves 10 columns and 4 rows to the screen's corner, so
    // the list has to be shifted to fit.
    win::MenuView view{HMENU(nullptr), dialog_, POINT{70, 20}, {}};
    view.items = {{"Показать"_cp, 1, false, true}, {"", 0, true, false}, {"Выход"_cp, 3, false, false}};
    display_.ShowMenu(view);
    const std::string text = display_.Render().Text();
    EXPECT_NE(text.find("Показать"), std::string::npos) << text;
    EXPECT_NE(text.find("Выход"), std::string::npos) << text;
    ASSERT_TRUE(display_.OpenMenu());
    // The list stays on the screen however near its edge it opens.
    const auto cursor = display_.CursorCell();
    ASSERT_TRUE(cursor);
    EXPECT_LT(cursor->first, 80);
    EXPECT_LT(cursor->second, 24);
    // Keys go straight to the display with no Pump, since the display handles an open menu itself.
    // The cursor's row tells which entry is current.
    display_.Press(Key{Key::Down});  // past the separator
    EXPECT_NE(display_.Render().Row(display_.CursorCell()->second).find("Выход"), std::string::npos);
    display_.Press(Key{Key::Escape});
    EXPECT_FALSE(display_.OpenMenu());
}

// A terminal that records what the driver sends it.
class RecordingTerminal final : public tuidriver::Terminal {
public:
    struct Shown {
        bool whole;
        int cells;  // that differ from what it showed before
        tuidriver::Area drawn;  // where the driver says they may
    };
    int Width() override { return 80; }
    int Height() override { return 24; }
    void Show(const tuidriver::Screen& now, const tuidriver::Screen* before, const tuidriver::Area& drawn,
              std::optional<std::pair<int, int>>) override {
        int cells = 0;
        for (int y = 0; y < now.Height(); ++y)
            for (int x = 0; x < now.Width(); ++x)
                if (!before || !(now.At(x, y) == before->At(x, y))) ++cells;
        shown.push_back({before == nullptr, cells, drawn});
    }
    std::optional<tuidriver::Key> NextKey() override { return std::nullopt; }
    void WaitForKey(int) override {}
    std::vector<Shown> shown;
};

TEST(TuiIdleTest, WaitingSendsTheTerminalOnlyWhatChanged) {
    auto owned = std::make_unique<RecordingTerminal>();
    RecordingTerminal& terminal = *owned;
    tuidriver::TuiDisplay display(std::move(owned));
    win::InstallDisplay(&display);
    const HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kTestDialog), nullptr, RecordingProc, 0);
    ASSERT_TRUE(dialog);
    while (win::InputPending()) win::PumpMessage();
    const auto past = [&] { return display.TickMilliseconds(); };  // a deadline already reached
    display.Wait(past());
    ASSERT_EQ(terminal.shown.size(), 1u);
    EXPECT_TRUE(terminal.shown[0].whole);
    for (int i = 0; i < 3; ++i) display.Wait(past());
    EXPECT_EQ(terminal.shown.size(), 1u) << "sent again with nothing changed";
    // A tick that sets a field to the text it has changes nothing on the screen.
    SetWindowTextA(GetDlgItem(dialog, kReadOnlyEdit), "");
    display.Wait(past());
    EXPECT_EQ(terminal.shown.size(), 1u) << "sent again with no cell changed";
    const std::size_t before = terminal.shown.size();
    SetWindowTextA(GetDlgItem(dialog, kReadOnlyEdit), "123");
    display.Wait(past());
    ASSERT_EQ(terminal.shown.size(), before + 1);
    EXPECT_FALSE(terminal.shown.back().whole);
    EXPECT_EQ(terminal.shown.back().cells, 3);
    // Only the field was drawn again: the terminal need look nowhere else.
    const RECT field = display.ScreenRect(GetDlgItem(dialog, kReadOnlyEdit));
    const tuidriver::Area drawn = terminal.shown.back().drawn;
    EXPECT_FALSE(drawn.Empty());
    EXPECT_TRUE(drawn.left >= field.left && drawn.right <= field.right && drawn.top >= field.top && drawn.bottom <= field.bottom)
        << drawn.left << "," << drawn.top << " " << drawn.right << "," << drawn.bottom;
    DestroyWindow(dialog);
    while (win::InputPending()) win::PumpMessage();
}

// A terminal where the user has typed `keys`, read in turn.
class TypedTerminal final : public tuidriver::Terminal {
public:
    int Width() override { return 80; }
    int Height() override { return 24; }
    void Show(const tuidriver::Screen&, const tuidriver::Screen*, const tuidriver::Area&, std::optional<std::pair<int, int>>) override {}
    std::optional<tuidriver::Key> NextKey() override {
        if (keys.empty()) return std::nullopt;
        const Key key = keys.front();
        keys.erase(keys.begin());
        return key;
    }
    void WaitForKey(int) override {}
    std::vector<Key> keys;
};

// Keys typed while the thread is blocked (a dial) go, once it is back, in order, to the
// window they were typed in, each where the keys before it left the focus, though the
// program brought up another window meanwhile (a failed dial's box, owned by none); that
// one is active again after them, as the desktop leaves it.
TEST(TuiBusyTest, KeysTypedWhileBlockedGoWhereTheyWereTypedOnceItIsBack) {
    auto owned = std::make_unique<TypedTerminal>();
    TypedTerminal& terminal = *owned;
    tuidriver::TuiDisplay display(std::move(owned));
    win::InstallDisplay(&display);
    const auto pump = [] {
        while (win::InputPending()) win::PumpMessage();
    };
    g_commands.clear();
    const HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kTestDialog), nullptr, RecordingProc, 0);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(win::input::Focus(GetDlgItem(dialog, kPlainEdit)));
    pump();

    display.SetBusy(true);
    terminal.keys = {Char(U'4'), Char(U'2'), Key{Key::Tab}, Char(U'7'), Key{Key::Enter}};
    display.SetBusy(false);
    const HWND box = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kFiguresDialog), nullptr, RecordingProc, 0);
    ASSERT_TRUE(box);
    pump();
    ASSERT_EQ(win::ActiveWindow(), box);
    const auto past = [&] { return display.TickMilliseconds(); };
    for (int i = 0; i < 10; ++i) {
        display.Wait(past());
        pump();
    }

    EXPECT_EQ(CoreText(GetDlgItem(dialog, kPlainEdit)), "42");
    EXPECT_EQ(CoreText(GetDlgItem(dialog, kDigitsEdit)), "7");  // after the Tab
    std::vector<int> clicked;
    for (const Command& command : g_commands)
        if (command.code == BN_CLICKED) clicked.push_back(command.id);
    EXPECT_EQ(clicked, std::vector<int>{IDOK});  // Enter: the dialog's default button
    EXPECT_EQ(win::ActiveWindow(), box);
    DestroyWindow(box);
    DestroyWindow(dialog);
    pump();
}

// A forced name decides first, and an empty one counts as none. Without it a non-empty X or
// Wayland display gives Qt, otherwise a terminal gives the text driver, otherwise there is none.
// Forcing text still needs a terminal, forcing qt is accepted with no desktop, and an unknown name
// such as curses gives None even where both drivers could run.
TEST(DriverChoiceTest, PicksTheDriverTheSurroundingsAllow) {
    using start::Driver;
    struct Case {
        const char* forced;
        const char* display;
        const char* wayland;
        bool terminal;
        Driver expected;
    };
    const Case cases[] = {
        {nullptr, ":0", nullptr, true, Driver::Qt},
        {nullptr, nullptr, "wayland-0", false, Driver::Qt},
        {nullptr, "", "", true, Driver::Text},  // set but empty is no desktop
        {nullptr, nullptr, nullptr, true, Driver::Text},
        {nullptr, nullptr, nullptr, false, Driver::None},
        {"text", ":0", nullptr, true, Driver::Text},
        {"text", nullptr, nullptr, false, Driver::None},
        {"qt", nullptr, nullptr, true, Driver::Qt},
        {"curses", ":0", nullptr, true, Driver::None},
        {"", ":0", nullptr, true, Driver::Qt},
    };
    for (const Case& c : cases) {
        // An unset variable is shown as a dash and an empty one as nothing, which keeps the two
        // apart in a failure message.
        SCOPED_TRACE(testing::Message() << (c.forced ? c.forced : "-") << " " << (c.display ? c.display : "-") << " "
                                        << (c.wayland ? c.wayland : "-") << " " << c.terminal);
        const start::Surroundings around{c.forced, c.display, c.wayland, c.terminal};
        EXPECT_EQ(start::ChooseDriver(around), c.expected);
        // A reason must be given exactly when no driver is chosen.
        EXPECT_EQ(start::NoDriverReason(around) != nullptr, c.expected == Driver::None);
    }
    EXPECT_NE(start::kNoDisplayStatus, 0);
    EXPECT_NE(start::kNoDisplayStatus, 1);
}

}  // namespace
