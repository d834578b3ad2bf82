// Popup menus in the one modal loop, and the notification area's icons.
#include "CoreFixture.h"

#include <cstring>

#include "shell/shellapi.h"

namespace coretest {
namespace {

class Menus : public CoreTest {
protected:
    HMENU Popup() {
        menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(kMenu));
        return GetSubMenu(menu, 0);
    }
    void TearDown() override {
        DestroyMenu(menu);
        CoreTest::TearDown();
    }
    HMENU menu{};
};

// The command comes after the call has returned, as a posted message; the owner takes no
// input while the menu is open; a report for another menu changes nothing.
TEST_F(Menus, TheChosenCommandIsPostedAfterTheMenuCloses) {
    const HWND main = Create(kMainTemplate);
    const HMENU popup = Popup();
    SetMenuDefaultItem(popup, 0, TRUE);
    display.script.push_back([&] {
        ASSERT_EQ(display.menus.size(), 1u);
        const win::MenuView& shown = display.menus[0];
        EXPECT_EQ(shown.menu, popup);
        EXPECT_EQ(shown.at.x, 30);
        ASSERT_EQ(shown.items.size(), 3u);
        EXPECT_TRUE(shown.items[0].isDefault);
        EXPECT_TRUE(shown.items[1].separator);
        EXPECT_EQ(shown.items[2].command, kCommandTwo);
        EXPECT_FALSE(IsWindowEnabled(main));
        win::input::MenuChosen(menu, kCommandOne);  // not the menu on screen
        win::input::MenuChosen(popup, kCommandTwo);
    });
    EXPECT_TRUE(TrackPopupMenu(popup, TPM_LEFTALIGN, 30, 40, 0, main, nullptr));
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_TRUE(Commands(main).empty());
    PumpQueued();
    EXPECT_EQ(Commands(main), std::vector<WORD>{kCommandTwo});
    EXPECT_TRUE(display.closed.empty());
}

TEST_F(Menus, ADismissedMenuSendsNothingAndOneMenuIsOpenAtATime) {
    const HWND main = Create(kMainTemplate);
    const HMENU popup = Popup();
    display.script.push_back([&] {
        EXPECT_FALSE(TrackPopupMenu(popup, 0, 0, 0, 0, main, nullptr));
        win::input::MenuDismissed(popup);
    });
    EXPECT_TRUE(TrackPopupMenu(popup, 0, 0, 0, 0, main, nullptr));
    PumpQueued();
    EXPECT_TRUE(Commands(main).empty());
    EXPECT_EQ(display.menus.size(), 1u);
}

// The quit message ends the menu's loop like any other: the driver is told to take the
// menu away, no command follows, and the quit goes on to the loop outside.
TEST_F(Menus, TheQuitMessageClosesTheMenuWithoutACommand) {
    const HWND main = Create(kMainTemplate);
    const HMENU popup = Popup();
    display.script.push_back([] { PostQuitMessage(3); });
    EXPECT_TRUE(TrackPopupMenu(popup, 0, 0, 0, 0, main, nullptr));
    EXPECT_EQ(display.closed, std::vector<HMENU>{popup});
    MSG quit;
    EXPECT_FALSE(GetMessageA(&quit, nullptr, 0, 0));
    EXPECT_TRUE(Commands(main).empty());
}

TEST_F(Menus, APopupGoesWithItsMenuAndItemsAnswerTheirCommands) {
    const HMENU popup = Popup();
    EXPECT_EQ(GetMenuItemID(popup, 0), kCommandOne);
    EXPECT_EQ(GetMenuItemID(popup, 1), 0u);           // the separator
    EXPECT_EQ(GetMenuItemID(menu, 0), 0xFFFFFFFFu);   // a popup
    EXPECT_EQ(GetMenuItemID(popup, 3), 0xFFFFFFFFu);  // no such item
    EXPECT_FALSE(SetMenuDefaultItem(popup, 1, TRUE));  // a separator cannot be the default
    EXPECT_EQ(win::CurrentContents().menus, 2u);
    EXPECT_TRUE(DestroyMenu(menu));
    menu = nullptr;
    EXPECT_EQ(win::CurrentContents().menus, 0u);
    EXPECT_FALSE(DestroyMenu(popup));
    EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCEA(kMenu + 1)), nullptr);
}

class Tray : public CoreTest {
protected:
    NOTIFYICONDATAA Icon(HWND window, UINT id) {
        NOTIFYICONDATAA data{};
        data.cbSize = sizeof data;
        data.hWnd = window;
        data.uID = id;
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = WM_USER + 7;
        std::memset(data.szTip, 'x', sizeof data.szTip);  // no zero: the field's length is the limit
        return data;
    }
};

TEST_F(Tray, IconsAreKnownByWindowAndIdentifierAndOutliveTheirWindow) {
    const HWND main = Create(kMainTemplate);
    NOTIFYICONDATAA first = Icon(main, 1), second = Icon(main, 2);
    EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &first));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &first));  // already there
    EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &second));
    ASSERT_EQ(win::TrayIcons().size(), 2u);
    EXPECT_EQ(win::TrayIcons()[0].tip, std::string(64, 'x'));

    // Mouse activity reaches the window as its callback message.
    EXPECT_TRUE(win::input::TrayEvent(main, 2, WM_RBUTTONUP));
    EXPECT_FALSE(win::input::TrayEvent(main, 3, WM_RBUTTONUP));
    PumpQueued();
    EXPECT_EQ(Count(main, WM_USER + 7), 1);

    DestroyWindow(main);
    EXPECT_FALSE(win::input::TrayEvent(main, 1, WM_RBUTTONUP));
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &first));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &first));
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &second));
    EXPECT_EQ(win::CurrentContents().trayIcons, 0u);
}

TEST_F(Tray, RefusedWithoutANotificationAreaOrAValidRecord) {
    const HWND main = Create(kMainTemplate);
    NOTIFYICONDATAA icon = Icon(main, 1);
    display.trayArea = false;
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &icon));
    display.trayArea = true;
    NOTIFYICONDATAA wrongSize = icon;
    wrongSize.cbSize = 504;
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &wrongSize));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, nullptr));
    NOTIFYICONDATAA noWindow = Icon(HWND(nullptr), 1);
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &noWindow));
    EXPECT_TRUE(win::TrayIcons().empty());
}

// The area going away or starting: the icons it held are forgotten and taken off the driver
// (a removal afterwards finds none, an add with the same key is new), and every top-level
// window, a hidden one too, gets the notice's registered message once.
TEST_F(Tray, AnAreaThatGoesOrStartsLosesEveryIconAndTellsEveryTopLevelWindow) {
    struct Case {
        const char* notice;
        void (*change)();
    };
    for (const Case& c : {Case{"TaskbarDestroyed", win::input::NotificationAreaGone},
                          Case{"TaskbarCreated", win::input::NotificationAreaStarted}}) {
        SCOPED_TRACE(c.notice);
        const UINT message = RegisterWindowMessageA(c.notice);
        const HWND main = Create(kMainTemplate), hidden = Create(kOwnedTemplate, main);
        ShowWindow(hidden, SW_HIDE);
        NOTIFYICONDATAA first = Icon(main, 1), second = Icon(hidden, 2);
        ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &first));
        ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &second));
        display.removedIcons.clear();

        c.change();
        EXPECT_TRUE(win::TrayIcons().empty());
        EXPECT_EQ(display.removedIcons, (std::vector<std::pair<HWND, UINT>>{{main, 1}, {hidden, 2}}));
        EXPECT_FALSE(win::input::TrayEvent(main, 1, WM_RBUTTONUP));
        PumpQueued();
        EXPECT_EQ(Count(main, message), 1);
        EXPECT_EQ(Count(hidden, message), 1);
        EXPECT_EQ(Count(main, WM_USER + 7), 0);

        EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &first));
        EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &first));
        EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &first));
        DestroyWindow(hidden);
        DestroyWindow(main);
    }
    // With no window and no icon, the notice goes to nobody and nothing is left queued.
    win::input::NotificationAreaGone();
    EXPECT_EQ(win::CurrentContents().queuedMessages, 0u);
}

// The numbers the notices arrive under: one per name whatever its case, from the range kept
// for registered messages, the same for the life of the process.
TEST(RegisteredMessages, OneNumberPerNameWhateverItsCase) {
    const UINT created = RegisterWindowMessageA("TaskbarCreated");
    EXPECT_GE(created, 0xC000u);
    EXPECT_LE(created, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageA("TASKBARCREATED"), created);
    EXPECT_EQ(RegisterWindowMessageA("taskbarcreated"), created);
    const UINT other = RegisterWindowMessageA("TaskbarDestroyed");
    EXPECT_NE(other, created);
    EXPECT_GE(other, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageA("TaskbarCreated"), created);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
    EXPECT_EQ(RegisterWindowMessageA(nullptr), 0u);
}

}  // namespace
}  // namespace coretest
