// The one modal loop, and input checked again when it is delivered.
#include "CoreFixture.h"

#include "win/modal.h"

namespace coretest {
namespace {

class Modal : public CoreTest {};

TEST_F(Modal, DisablesTheOwnerOnlyWhileItRuns) {
    const HWND main = Create(kMainTemplate);
    const HWND dialog = Create(kOwnedTemplate, main);
    EXPECT_FALSE(IsWindowVisible(dialog));  // its template is not visible: the loop shows it
    display.script.push_back([&] {
        EXPECT_FALSE(IsWindowEnabled(main));
        EXPECT_TRUE(IsWindowVisible(dialog));
        EXPECT_EQ(GetActiveWindow(), dialog);
        win::input::Click(Item(dialog, IDOK));
    });
    EXPECT_EQ(win::RunModalDialog(main, dialog), IDOK);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_EQ(GetActiveWindow(), main);
}

// An owner an outer loop disabled stays disabled when an inner loop over it ends.
TEST_F(Modal, LeavesAnOwnerDisabledByAnOuterLoopDisabled) {
    const HWND main = Create(kMainTemplate);
    EnableWindow(main, FALSE);
    const HWND dialog = Create(kOwnedTemplate, main);
    display.script.push_back([&] { win::input::Click(Item(dialog, IDCANCEL)); });
    EXPECT_EQ(win::RunModalDialog(main, dialog), IDCANCEL);
    EXPECT_FALSE(IsWindowEnabled(main));
}

// The quit message ends every loop, the innermost first, and each gives its owner back.
TEST_F(Modal, TheQuitMessageEndsEveryLoop) {
    const HWND main = Create(kMainTemplate);
    const HWND outer = Create(kOwnedTemplate, main);
    const HWND inner = Create(kOwnedTemplate, outer);
    INT_PTR innerResult = 0;
    display.script.push_back([&] {
        display.script.push_back([] { PostQuitMessage(3); });
        // NOLINTNEXTLINE(readability-suspicious-call-argument) the outer dialog owns the inner one
        innerResult = win::RunModalDialog(outer, inner);
    });
    EXPECT_EQ(win::RunModalDialog(main, outer), -1);
    EXPECT_EQ(innerResult, -1);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_TRUE(IsWindowEnabled(outer));
    MSG quit;
    EXPECT_FALSE(GetMessageA(&quit, nullptr, 0, 0));  // passed on to whatever runs outside
    EXPECT_EQ(quit.wParam, 3u);
}

TEST_F(Modal, ADialogItsInitialisationEndedIsNeverShown) {
    g_onMessage = [](HWND dialog, UINT msg) {
        if (msg == WM_INITDIALOG) EndDialog(dialog, 7);
    };
    const HWND main = Create(kMainTemplate);  // its template is visible
    EXPECT_EQ(win::RunModalDialog(nullptr, main), 7);  // without waiting: the script is empty
    for (const auto& [hwnd, change] : display.changes) EXPECT_FALSE(hwnd == main && change == win::Change::Shown);
    EXPECT_FALSE(IsWindowVisible(main));
}

// Each kind of input, queued for a dialog that a modal loop then disables, never reaches it.
TEST_F(Modal, InputQueuedBeforeAModalLoopBeganIsDropped) {
    struct Case {
        const char* what;
        std::function<bool(HWND main)> input;
    };
    const Case cases[] = {
        {"click", [](HWND main) { return win::input::Click(GetDlgItem(main, kFirst)); }},
        {"Enter", [](HWND main) { return win::input::Key(GetDlgItem(main, kFirst), VK_RETURN); }},
        {"Escape", [](HWND main) { return win::input::Key(GetDlgItem(main, kEdit), VK_ESCAPE); }},
        {"typed", [](HWND main) { return win::input::Type(GetDlgItem(main, kEdit), 'x'); }},
        {"replaced text", [](HWND main) { return win::input::ReplaceText(GetDlgItem(main, kEdit), "typed"); }},
        {"mouse focus", [](HWND main) { return win::input::Focus(GetDlgItem(main, kSecond)); }},
        {"close box", [](HWND main) { return win::input::CloseBox(main); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HWND main = Create(kMainTemplate);
        SetFocus(Item(main, kFirst));
        ASSERT_TRUE(c.input(main));
        const HWND dialog = Create(kOwnedTemplate, main);
        display.script.push_back([&] { win::input::Click(Item(dialog, IDCANCEL)); });
        win::RunModalDialog(main, dialog);  // takes the queued input while main is disabled
        DestroyWindow(dialog);
        PumpQueued();
        EXPECT_TRUE(Commands(main).empty());
        EXPECT_EQ(win::Describe(Item(main, kEdit))->text, "");
        EXPECT_EQ(GetFocus(), Item(main, kFirst));
        EXPECT_TRUE(IsWindow(main));
        DestroyWindow(main);
    }
}

TEST_F(Modal, InputIsDroppedForAWindowThatCanNoLongerTakeIt) {
    struct Case {
        const char* what;
        std::function<void(HWND main)> change;
        bool delivered;
    };
    const Case cases[] = {
        {"nothing changed", [](HWND) {}, true},
        {"the button hidden", [](HWND main) { ShowWindow(GetDlgItem(main, kFirst), SW_HIDE); }, false},
        {"the button disabled", [](HWND main) { EnableWindow(GetDlgItem(main, kFirst), FALSE); }, false},
        {"the window hidden", [](HWND main) { ShowWindow(main, SW_HIDE); }, false},
        {"the window disabled", [](HWND main) { EnableWindow(main, FALSE); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HWND main = Create(kMainTemplate);
        ASSERT_TRUE(win::input::Click(Item(main, kFirst)));
        c.change(main);
        PumpQueued();
        EXPECT_EQ(Commands(main).size(), c.delivered ? 1u : 0u);
        DestroyWindow(main);
    }
}

// A replacement text travels in its queued message and goes with it.
TEST_F(Modal, AQueuedTextGoesWithItsEdit) {
    const HWND main = Create(kMainTemplate);
    ASSERT_TRUE(win::input::ReplaceText(Item(main, kEdit), std::string(4096, 'x')));
    EXPECT_EQ(win::CurrentContents().queuedMessages, 1u);
    DestroyWindow(main);
    EXPECT_EQ(win::CurrentContents().queuedMessages, 0u);
}

// The user reaching for a window that a modal dialog blocks brings the dialog forward.
TEST_F(Modal, ReachingForABlockedWindowBringsItsModalForward) {
    const HWND main = Create(kMainTemplate);
    const HWND dialog = Create(kOwnedTemplate, main);
    display.script.push_back([&] {
        EXPECT_EQ(win::BlockingModal(Item(main, kFirst)), dialog);
        EXPECT_EQ(win::BlockingModal(dialog), nullptr);
        display.changes.clear();
        EXPECT_TRUE(win::input::Activate(main));
    });
    display.script.push_back([&] {
        EXPECT_EQ(GetActiveWindow(), dialog);
        EXPECT_NE(std::find(display.changes.begin(), display.changes.end(), std::pair{dialog, win::Change::Active}),
                  display.changes.end());
        EXPECT_EQ(Count(main, WM_COMMAND), 0);
        win::input::Click(Item(dialog, IDOK));
    });
    win::RunModalDialog(main, dialog);
    EXPECT_EQ(win::BlockingModal(main), nullptr);
}

}  // namespace
}  // namespace coretest
