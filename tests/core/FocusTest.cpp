// Focus belongs to the top-level window: kept while the window is inactive, hidden or
// disabled under a modal loop, and given back when it is active again.
#include "CoreFixture.h"

#include <functional>
#include <vector>

#include "win/modal.h"

namespace coretest {
namespace {

class Focus : public CoreTest {};

TEST_F(Focus, IsKeptByItsWindowAndGivenBack) {
    struct Case {
        const char* what;
        std::function<void(Focus&, HWND main)> away;
    };
    const Case cases[] = {
        {"another window was active",
         [](Focus& t, HWND main) {
             const HWND other = t.Create(kOwnedTemplate, main);
             ShowWindow(other, SW_SHOW);
             EXPECT_EQ(GetActiveWindow(), other);
             DestroyWindow(other);
         }},
        {"hidden and shown again",
         [](Focus&, HWND main) {
             ShowWindow(main, SW_HIDE);
             EXPECT_EQ(GetFocus(), nullptr);
             ShowWindow(main, SW_SHOW);
         }},
        {"disabled under a modal dialog",
         [](Focus& t, HWND main) {
             const HWND dialog = t.Create(kOwnedTemplate, main);
             t.display.script.push_back([&] {
                 EXPECT_FALSE(IsWindowEnabled(main));
                 EXPECT_EQ(GetFocus(), t.Item(dialog, IDOK));
                 win::input::Key(t.Item(dialog, kEdit), VK_ESCAPE);
             });
             EXPECT_EQ(win::RunModalDialog(main, dialog), IDCANCEL);
             DestroyWindow(dialog);
         }},
        {"a message box with no owner was open",
         [](Focus&, HWND main) {
             auto& script = static_cast<ScriptedDisplay&>(win::CurrentDisplay()).script;
             script.push_back([main] {
                 EXPECT_TRUE(IsWindowEnabled(main));
                 win::input::Key(GetFocus(), VK_RETURN);
             });
             EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OK), IDOK);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HWND main = Create(kMainTemplate);
        SetFocus(Item(main, kSecond));
        c.away(*this, main);
        EXPECT_EQ(GetActiveWindow(), main);
        EXPECT_EQ(GetFocus(), Item(main, kSecond));
        DestroyWindow(main);
    }
}

// The remembered control may since have been hidden or disabled: the first tab stop then.
TEST_F(Focus, FallsBackToTheFirstTabStop) {
    const HWND main = Create(kMainTemplate);
    SetFocus(Item(main, kSecond));
    ShowWindow(main, SW_HIDE);
    EnableWindow(Item(main, kSecond), FALSE);
    ShowWindow(main, SW_SHOW);
    EXPECT_EQ(GetFocus(), Item(main, kEdit));
}

// A driver names the control that had the focus when each key came; keys typed ahead of
// the core follow the focus the earlier ones moved.
TEST_F(Focus, KeysTypedAheadGoWhereTheFocusIsWhenTheyAreTaken) {
    const HWND main = Create(kMainTemplate);
    SetFocus(Item(main, kEdit));
    win::input::Key(Item(main, kEdit), VK_TAB);
    win::input::Key(Item(main, kEdit), VK_TAB);
    win::input::Type(Item(main, kEdit), 'x');
    PumpQueued();
    EXPECT_EQ(GetFocus(), Item(main, kSecond));
    EXPECT_EQ(win::Describe(Item(main, kEdit))->text, "");
}

TEST_F(Focus, FocusingAControlActivatesItsWindow) {
    const HWND main = Create(kMainTemplate);
    const HWND other = Create(kOwnedTemplate, main);
    SetFocus(Item(other, kEdit));
    EXPECT_EQ(GetActiveWindow(), other);
    EXPECT_TRUE(win::Describe(other)->active);
    EXPECT_FALSE(win::Describe(main)->active);
    SetFocus(Item(main, kFirst));
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(Count(other, WM_ACTIVATE), 2);  // activated, then deactivated
    SetFocus(nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    ShowWindow(other, SW_SHOW);
    EXPECT_EQ(GetFocus(), Item(other, kEdit));  // its own remembered control
}

// What a dialog's owner is: the pop-up active last over the main window.
TEST_F(Focus, TheLastActivePopupIsTheOwnedWindowActiveLast) {
    const HWND main = Create(kMainTemplate);
    EXPECT_EQ(GetLastActivePopup(main), main);
    const HWND first = Create(kOwnedTemplate, main);
    ShowWindow(first, SW_SHOW);
    const HWND second = Create(kOwnedTemplate, first);
    ShowWindow(second, SW_SHOW);
    EXPECT_EQ(GetLastActivePopup(main), second);
    DestroyWindow(second);
    EXPECT_EQ(GetLastActivePopup(main), first);
    ShowWindow(first, SW_HIDE);
    EXPECT_EQ(GetLastActivePopup(main), main);  // a hidden pop-up does not count
}

// How the windows lie on the screen, which the core answers for every driver: a window
// comes to the top when it is made, activated, or shown or reached for as the active one.
TEST_F(Focus, TheStackingOrderRaisesWhatIsMadeActivatedOrShownActive) {
    HWND main{}, first{}, second{};
    struct Step {
        const char* what;
        std::function<void()> act;
        std::function<std::vector<HWND>()> expected;  // bottom first
    };
    const Step steps[] = {
        {"made", [&] { main = Create(kMainTemplate); }, [&] { return std::vector<HWND>{main}; }},
        {"a dialog made, not shown", [&] { first = Create(kOwnedTemplate, main); }, [&] { return std::vector<HWND>{main, first}; }},
        {"the main window activated", [&] { SetForegroundWindow(main); }, [&] { return std::vector<HWND>{first, main}; }},
        {"the dialog shown, so activated", [&] { ShowWindow(first, SW_SHOW); }, [&] { return std::vector<HWND>{main, first}; }},
        {"another made over it", [&] { second = Create(kOwnedTemplate, main); }, [&] { return std::vector<HWND>{main, first, second}; }},
        {"the one below reached for", [&] { win::input::Activate(first), PumpQueued(); }, [&] { return std::vector<HWND>{main, second, first}; }},
        {"one gone", [&] { DestroyWindow(second); }, [&] { return std::vector<HWND>{main, first}; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(win::StackingOrder(), step.expected());
    }
}

}  // namespace
}  // namespace coretest
