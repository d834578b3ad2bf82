// The tray icon and hiding to the notification area: the calls the shell receives, the
// context menu and the double click, the dialogs opened from the menu while the window is
// hidden, a desktop with no notification area, and an area that goes away or starts anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Session.h"
#include "app/MonitorDlg.h"
#include "res/resource.h"
#include "tray/TrayIcon.h"

namespace {

constexpr UINT kCallback = 1229;
constexpr UINT kTrayId = 132;
constexpr UINT kAddFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;

struct Call {
    DWORD message;
    UINT flags;
    bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Call& c) {
    return out << (c.message == NIM_ADD ? "add" : "delete") << " flags " << c.flags;
}

std::vector<Call> Calls(const Session& s) {
    std::vector<Call> calls;
    for (const auto& c : s.ShellCalls()) calls.push_back({c.message, c.data.uFlags});
    return calls;
}

bool MainVisible(const Session& s) { return IsWindowVisible(s.MainWindow()) != FALSE; }

void Hide(Session& s) { EXPECT_TRUE(s.Click(IDC_HIDE)); }

}  // namespace

TEST(Tray, AProgramNeverHiddenMakesNoShellCall) {
    Session s;
    s.Start();
    s.Advance(3s);
    s.Press(VK_ESCAPE);
    EXPECT_TRUE(s.Finished());
    EXPECT_TRUE(s.ShellCalls().empty());
}

// Every call names the same window, identifier, image, message and tooltip; the image is
// the icon's 16 x 16 one, loaded once.
TEST(Tray, HideShowHideAddsRemovesAndPutsBackTheSameIconAndTheEndRemovesIt) {
    Session s;
    s.Start();
    const HWND main = s.MainWindow();
    Hide(s);
    EXPECT_FALSE(MainVisible(s));
    ASSERT_EQ(win::TrayIcons().size(), 1u);
    EXPECT_EQ(win::TrayIcons()[0].tip, "Brindova Telvarin");

    ASSERT_TRUE(s.TrayMouse(WM_RBUTTONUP));
    ASSERT_TRUE(s.ChooseMenuItem(ID_SHOW));
    EXPECT_TRUE(MainVisible(s));
    EXPECT_TRUE(win::TrayIcons().empty());
    Hide(s);
    EXPECT_FALSE(MainVisible(s));
    EXPECT_EQ(win::TrayIcons().size(), 1u);
    ASSERT_TRUE(s.TrayMouse(WM_LBUTTONDBLCLK));
    EXPECT_TRUE(MainVisible(s));
    s.Press(VK_ESCAPE);
    ASSERT_TRUE(s.Finished());

    EXPECT_EQ(Calls(s), (std::vector<Call>{{NIM_ADD, kAddFlags}, {NIM_DELETE, NIF_ICON}, {NIM_ADD, kAddFlags},
                                           {NIM_DELETE, NIF_ICON}, {NIM_DELETE, 0}}));
    const NOTIFYICONDATAA& first = s.ShellCalls().front().data;
    EXPECT_EQ(first.cbSize, 88u);
    EXPECT_EQ(first.hWnd, main);
    EXPECT_EQ(first.uID, kTrayId);
    EXPECT_EQ(first.uCallbackMessage, kCallback);
    EXPECT_STREQ(first.szTip, "Brindova Telvarin");
    EXPECT_EQ(win::DescribeIcon(first.hIcon).width, 16);
    for (const auto& call : s.ShellCalls()) {
        NOTIFYICONDATAA same = call.data;
        same.uFlags = first.uFlags;
        EXPECT_EQ(std::memcmp(&same, &first, sizeof same), 0);
    }
    // The suspended icon was already out of the area: the last removal finds nothing,
    // which nobody looks at, and nothing is left.
    EXPECT_TRUE(win::TrayIcons().empty());
}

TEST(Tray, TheContextMenuOpensAtThePointerWithShowFirstAndBoldAndTheTimerGoesOn) {
    Session s;
    s.Start();
    Hide(s);
    ASSERT_TRUE(s.TrayMouse(WM_RBUTTONUP));
    const auto menu = s.OpenMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->owner, s.MainWindow());
    EXPECT_EQ(menu->at.x, TestDisplay::kCursor.x);
    EXPECT_EQ(menu->at.y, TestDisplay::kCursor.y);
    struct Item {
        std::string text;
        UINT command;
        bool separator, isDefault;
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> items;
    for (const auto& i : menu->items) items.push_back({i.text, i.command, i.separator, i.isDefault});
    EXPECT_EQ(items, (std::vector<Item>{{"Show", ID_SHOW, false, true},
                                        {"Dial/Hang", ID_DIAL_HANG, false, false},
                                        {"Options", ID_OPTIONS, false, false},
                                        {"", 0, true, false},
                                        {"Exit", IDCANCEL, false, false}}));

    // The menu is a modal loop of the core's own: the panel goes on sampling under it.
    const int before = s.ras().Enumerations();
    s.Advance(3s);
    EXPECT_EQ(s.ras().Enumerations(), before + 3);

    // Dismissed: no command, only the plain message 1024, which hides nothing and shows nothing.
    ASSERT_TRUE(s.DismissMenu());
    EXPECT_FALSE(s.OpenMenu());
    EXPECT_FALSE(MainVisible(s));
    EXPECT_EQ(win::TrayIcons().size(), 1u);
}

// The message the menu posts when it closes is 1024, the number of the Hide button's
// command; as a plain message it must not hide the window that Show just brought back.
TEST(Tray, ShowFromTheMenuIsNotUndoneByThePostThatFollowsIt) {
    Session s;
    s.Start();
    Hide(s);
    s.TrayMouse(WM_RBUTTONUP);
    s.ChooseMenuItem(ID_SHOW);
    s.Advance(2s);
    EXPECT_TRUE(MainVisible(s));
    EXPECT_EQ(s.ActiveWindow(), s.MainWindow());
}

TEST(Tray, DialAndOptionsOpenOverTheHiddenWindowCentredOnTheWorkAreaAndItStaysHidden) {
    struct Case {
        UINT command;
        const char* caption;
    };
    for (const Case& c : {Case{ID_DIAL_HANG, "Дозвон"}, Case{ID_OPTIONS, "Настройки"}}) {
        SCOPED_TRACE(c.caption);
        Session s;
        const HRASCONN link = s.ras().Add("Provider");
        s.Start();
        Hide(s);
        s.TrayMouse(WM_RBUTTONUP);
        s.ChooseMenuItem(c.command);
        const HWND dialog = s.FrontWindow();
        ASSERT_NE(dialog, s.MainWindow());
        const auto view = win::Describe(dialog);
        EXPECT_EQ(view->text, Cp1251(c.caption));
        EXPECT_EQ(view->owner, s.MainWindow());
        const RECT area = TestDisplay::kWorkArea, r = view->rect;
        EXPECT_LE(std::abs((r.left + r.right) - (area.left + area.right)), 1);
        EXPECT_LE(std::abs((r.top + r.bottom) - (area.top + area.bottom)), 1);
        EXPECT_FALSE(MainVisible(s));

        s.Click(IDCANCEL);
        EXPECT_FALSE(IsWindow(dialog));
        EXPECT_FALSE(MainVisible(s));
        EXPECT_EQ(win::TrayIcons().size(), 1u);
        EXPECT_TRUE(s.ras().Has(link)) << "Dial/Hang never hangs up";
        EXPECT_TRUE(s.ras().HangUps().empty());
    }
}

TEST(Tray, ExitWhileHiddenEndsTheProgramAndLeavesNoIcon) {
    Session s;
    s.Start();
    Hide(s);
    s.TrayMouse(WM_RBUTTONUP);
    s.ChooseMenuItem(IDCANCEL);
    ASSERT_TRUE(s.Finished());
    EXPECT_EQ(s.ExitStatus(), 0);
    EXPECT_TRUE(win::TrayIcons().empty());
    EXPECT_EQ(Calls(s), (std::vector<Call>{{NIM_ADD, kAddFlags}, {NIM_DELETE, 0}}));
}

// Only reports for the icon's identifier count, and of them only the low word of lParam.
TEST(Tray, CallbacksForAnotherIconOrOtherMouseMessagesDoNothing) {
    struct Case {
        WPARAM id;
        LPARAM mouse;
        LRESULT result;
    };
    const Case cases[] = {
        {kTrayId + 1, WM_RBUTTONUP, 0}, {kTrayId + 1, WM_LBUTTONDBLCLK, 0}, {0x10000 + kTrayId, WM_LBUTTONDBLCLK, 0},
        {kTrayId, WM_MOUSEMOVE, 1},     {kTrayId, WM_LBUTTONDOWN, 1},       {kTrayId, WM_LBUTTONUP, 1},
        {kTrayId, WM_RBUTTONDOWN, 1},   {kTrayId, 0x02030000, 1},  // a double click in the high word only
    };
    Session s;
    s.Start();
    Hide(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.mouse));
        EXPECT_EQ(SendMessageA(s.MainWindow(), kCallback, c.id, c.mouse), c.result);
        s.Advance(0ms);
        EXPECT_FALSE(s.OpenMenu());
        EXPECT_FALSE(MainVisible(s));
    }
    // The double click's command has run when the callback returns.
    EXPECT_EQ(SendMessageA(s.MainWindow(), kCallback, kTrayId, 0xFFFF0000 | WM_LBUTTONDBLCLK), 1);
    EXPECT_TRUE(MainVisible(s));
    Hide(s);
    // A right-button release whatever the high word holds.
    PostMessageA(s.MainWindow(), kCallback, kTrayId, 0x7FFF0000 | WM_RBUTTONUP);
    s.Advance(0ms);
    EXPECT_TRUE(s.OpenMenu());
    s.DismissMenu();
}

// Without a notification area the window stays on screen rather than vanishing beyond
// reach; the next Hide tries again, with the image loaded the first time.
TEST(Tray, WhenTheIconCannotBeAddedTheWindowStaysAndTheNextHideTriesAgain) {
    Session s;
    s.display().SetNotificationArea(false);
    s.Start();
    Hide(s);
    EXPECT_TRUE(MainVisible(s));
    Hide(s);
    EXPECT_TRUE(MainVisible(s));
    s.display().SetNotificationArea(true);
    Hide(s);
    EXPECT_FALSE(MainVisible(s));
    ASSERT_EQ(s.ShellCalls().size(), 3u);
    EXPECT_FALSE(s.ShellCalls()[0].result);
    EXPECT_FALSE(s.ShellCalls()[1].result);
    EXPECT_TRUE(s.ShellCalls()[2].result);
    for (const auto& call : s.ShellCalls()) {
        EXPECT_EQ(call.message, NIM_ADD);
        EXPECT_EQ(call.data.hIcon, s.ShellCalls()[0].data.hIcon);
    }
    s.TrayMouse(WM_LBUTTONDBLCLK);
    EXPECT_TRUE(MainVisible(s));
}

// The notification area goes away under the program (its panel ended): the icon goes with
// it, and a window hidden to it comes back, shown and active, as on a desktop that never had
// one; the object no longer holds an icon, so the notice itself calls the shell for nothing.
// Until an area is there again, Hide leaves the window on screen; then it hides to the new
// area with the icon as it was.
TEST(TrayLoss, TheWindowComesBackWhenTheAreaGoesAndHidesToTheNextAreaThatStarts) {
    struct Case {
        const char* name;
        bool hidden;       // hidden to the area when it goes, rather than shown again with Show
        UINT trayCommand;  // a dialog opened from the tray menu and open then; 0 for none
        bool menuOpen;     // the tray menu open then
    };
    const Case cases[] = {
        {"hidden", true, 0, false},
        {"hidden, the settings open from the tray menu", true, ID_OPTIONS, false},
        {"hidden, the dial dialog open from the tray menu", true, ID_DIAL_HANG, false},
        {"hidden, the tray menu open", true, 0, true},
        {"shown again with Show", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.Start();
        const HWND main = s.MainWindow();
        Hide(s);
        if (!c.hidden) {
            s.TrayMouse(WM_LBUTTONDBLCLK);
            ASSERT_TRUE(MainVisible(s));
        }
        if (c.trayCommand) {
            s.TrayMouse(WM_RBUTTONUP);
            s.ChooseMenuItem(c.trayCommand);
            ASSERT_NE(s.FrontWindow(), main);
        }
        const HWND dialog = c.trayCommand ? s.FrontWindow() : HWND{};
        if (c.menuOpen) {
            ASSERT_TRUE(s.TrayMouse(WM_RBUTTONUP));
        }
        const std::size_t callsBefore = s.ShellCalls().size();

        s.NotificationAreaGoes();
        EXPECT_TRUE(MainVisible(s));
        EXPECT_TRUE(win::TrayIcons().empty());
        EXPECT_EQ(s.ShellCalls().size(), callsBefore);
        if (c.menuOpen) {
            // The menu is the user's until they close it; nothing it could do is harmed.
            EXPECT_TRUE(s.OpenMenu());
            ASSERT_TRUE(s.DismissMenu());
        }
        if (dialog) {
            // The dialog the user is in stays in front of the window it blocks.
            EXPECT_EQ(s.ActiveWindow(), dialog);
            s.Press(VK_ESCAPE);
            EXPECT_FALSE(IsWindow(dialog));
        }
        EXPECT_EQ(s.ActiveWindow(), main);

        // No area: Hide tries to add the icon and leaves the window where it is.
        Hide(s);
        EXPECT_TRUE(MainVisible(s));
        ASSERT_EQ(s.ShellCalls().size(), callsBefore + 1);
        EXPECT_EQ(s.ShellCalls().back().message, NIM_ADD);
        EXPECT_FALSE(s.ShellCalls().back().result);

        // A new area: the window is on screen, so nothing goes into it until Hide.
        s.NotificationAreaStarts();
        EXPECT_TRUE(MainVisible(s));
        EXPECT_EQ(s.ShellCalls().size(), callsBefore + 1);
        Hide(s);
        EXPECT_FALSE(MainVisible(s));
        ASSERT_EQ(win::TrayIcons().size(), 1u);
        EXPECT_EQ(win::TrayIcons()[0].tip, "Brindova Telvarin");
        const NOTIFYICONDATAA& first = s.ShellCalls().front().data;
        const NOTIFYICONDATAA& again = s.ShellCalls().back().data;
        EXPECT_EQ(again.hWnd, main);
        EXPECT_EQ(again.uID, kTrayId);
        EXPECT_EQ(again.uCallbackMessage, kCallback);
        EXPECT_EQ(again.hIcon, first.hIcon) << "the image loaded at the first Hide serves again";
        ASSERT_TRUE(s.TrayMouse(WM_LBUTTONDBLCLK));
        EXPECT_TRUE(MainVisible(s));
        EXPECT_TRUE(win::TrayIcons().empty());
    }
}

// A program never hidden has no icon to lose: the area coming and going changes nothing on
// screen, and nothing reaches the shell.
TEST(TrayLoss, AWindowNeverHiddenStaysAsItIsAndCallsNoShell) {
    Session s;
    s.Start();
    s.NotificationAreaGoes();
    s.NotificationAreaStarts();
    EXPECT_TRUE(MainVisible(s));
    EXPECT_EQ(s.ActiveWindow(), s.MainWindow());
    s.Press(VK_ESCAPE);
    ASSERT_TRUE(s.Finished());
    EXPECT_TRUE(s.ShellCalls().empty());
}

// A new area takes over from one still running (a panel replaced in place): it holds none of
// the old one's icons, so the hidden window's icon is added to it again, with the record as
// it was, and works there. A suspended icon waits for the next Hide.
TEST(TrayLoss, AnAreaThatStartsInPlaceOfAnotherGetsTheHiddenWindowsIconAgain) {
    Session s;
    s.Start();
    Hide(s);
    s.NotificationAreaStarts();
    EXPECT_FALSE(MainVisible(s));
    ASSERT_EQ(win::TrayIcons().size(), 1u);
    ASSERT_EQ(Calls(s), (std::vector<Call>{{NIM_ADD, kAddFlags}, {NIM_ADD, kAddFlags}}));
    EXPECT_TRUE(s.ShellCalls()[1].result);
    EXPECT_EQ(std::memcmp(&s.ShellCalls()[0].data, &s.ShellCalls()[1].data, sizeof(NOTIFYICONDATAA)), 0);

    ASSERT_TRUE(s.TrayMouse(WM_RBUTTONUP));
    ASSERT_TRUE(s.ChooseMenuItem(ID_SHOW));
    EXPECT_TRUE(MainVisible(s));
    s.NotificationAreaStarts();  // the icon is suspended: nothing to put in
    EXPECT_TRUE(win::TrayIcons().empty());
    Hide(s);
    EXPECT_FALSE(MainVisible(s));
    EXPECT_EQ(win::TrayIcons().size(), 1u);
    s.TrayMouse(WM_RBUTTONUP);
    s.ChooseMenuItem(IDCANCEL);
    ASSERT_TRUE(s.Finished());
    EXPECT_TRUE(win::TrayIcons().empty());
    EXPECT_EQ(Calls(s), (std::vector<Call>{{NIM_ADD, kAddFlags}, {NIM_ADD, kAddFlags}, {NIM_DELETE, NIF_ICON},
                                           {NIM_ADD, kAddFlags}, {NIM_DELETE, 0}}));
}

// A new area that refuses the icon: the window hidden to the old one comes back rather than
// staying hidden with no icon, and the next Hide tries to add it anew.
TEST(TrayLoss, AnAreaThatStartsAndRefusesTheIconBringsTheWindowBack) {
    Session s;
    s.Start();
    Hide(s);
    s.display().NotificationAreaStarts();
    s.display().SetNotificationArea(false);
    s.Advance(0ms);
    EXPECT_TRUE(MainVisible(s));
    EXPECT_EQ(s.ActiveWindow(), s.MainWindow());
    ASSERT_EQ(s.ShellCalls().size(), 2u);
    EXPECT_FALSE(s.ShellCalls()[1].result);
    s.display().SetNotificationArea(true);
    Hide(s);
    EXPECT_FALSE(MainVisible(s));
    ASSERT_EQ(s.ShellCalls().size(), 3u);
    EXPECT_EQ(s.ShellCalls()[2].message, NIM_ADD);
    EXPECT_TRUE(s.ShellCalls()[2].result);
}

// The icon object on its own, for another identifier of the same window: which requests
// reach the shell in each state.
TEST(TrayIcon, CallsTheShellOnlyForTheStateItIsIn) {
    Session s;
    s.Start();
    CWnd* owner = CWnd::FromHandlePermanent(s.MainWindow());
    const HICON image = LoadImageA(nullptr, MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR);
    {
        CTrayIcon neverAdded;
        neverAdded.SuspendIcon();
        neverAdded.RestoreIcon();
    }
    {
        CTrayIcon noOwner;
        EXPECT_FALSE(noOwner.AddIcon(nullptr, kCallback, "tip", image, 7));
        noOwner.SuspendIcon();
    }
    EXPECT_TRUE(s.ShellCalls().empty());
    {
        CTrayIcon icon;
        EXPECT_TRUE(icon.AddIcon(owner, kCallback, "tip", image, 7));
        icon.RestoreIcon();  // nothing to put back
        icon.SuspendIcon();
        icon.SuspendIcon();  // already out
        icon.RestoreIcon();
        icon.SuspendIcon();
    }  // destroyed while suspended: the removal all the same
    EXPECT_EQ(Calls(s), (std::vector<Call>{{NIM_ADD, kAddFlags}, {NIM_DELETE, NIF_ICON}, {NIM_ADD, kAddFlags},
                                           {NIM_DELETE, NIF_ICON}, {NIM_DELETE, 0}}));
    EXPECT_TRUE(win::TrayIcons().empty());

    // A refused add leaves the object inactive: nothing more reaches the shell.
    s.display().SetNotificationArea(false);
    const std::size_t before = s.ShellCalls().size();
    {
        CTrayIcon refused;
        EXPECT_FALSE(refused.AddIcon(owner, kCallback, "tip", image, 8));
        refused.SuspendIcon();
        refused.RestoreIcon();
    }
    EXPECT_EQ(s.ShellCalls().size(), before + 1);
}

// The area's notices on the object alone: a new area gets a shown icon again and nothing
// else; a lost area leaves the object holding nothing, with no call of its own then or later.
TEST(TrayIcon, ANewAreaGetsOnlyAShownIconAgainAndALostOneLeavesNothingToRemove) {
    Session s;
    s.Start();
    CWnd* owner = CWnd::FromHandlePermanent(s.MainWindow());
    const HICON image = LoadImageA(nullptr, MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR);
    {
        CTrayIcon icon;
        EXPECT_FALSE(icon.ReAddIcon());  // inactive
        ASSERT_TRUE(icon.AddIcon(owner, kCallback, "tip", image, 7));
        s.display().NotificationAreaStarts();
        EXPECT_TRUE(icon.ReAddIcon());
        EXPECT_EQ(win::TrayIcons().size(), 1u);
        icon.SuspendIcon();
        EXPECT_FALSE(icon.ReAddIcon());  // suspended: it goes in at RestoreIcon
        icon.RestoreIcon();
        s.display().NotificationAreaGoes();
        icon.ForgetIcon();
        EXPECT_FALSE(icon.IsAdded());
        EXPECT_FALSE(icon.ReAddIcon());
        icon.SuspendIcon();
        icon.RestoreIcon();
    }  // destroyed holding nothing: no removal
    EXPECT_EQ(Calls(s), (std::vector<Call>{{NIM_ADD, kAddFlags}, {NIM_ADD, kAddFlags}, {NIM_DELETE, NIF_ICON}, {NIM_ADD, kAddFlags}}));
    EXPECT_TRUE(win::TrayIcons().empty());

    // Refused by the new area: the object holds nothing, as after a refused AddIcon.
    s.display().SetNotificationArea(true);
    CTrayIcon refused;
    ASSERT_TRUE(refused.AddIcon(owner, kCallback, "tip", image, 8));
    s.display().NotificationAreaStarts();
    s.display().SetNotificationArea(false);
    EXPECT_FALSE(refused.ReAddIcon());
    EXPECT_FALSE(refused.IsAdded());
}

TEST(TrayIcon, ATipFillsItsFieldWithTheZeroAndALongerOneIsCut) {
    Session s;
    s.Start();
    CWnd* owner = CWnd::FromHandlePermanent(s.MainWindow());
    for (const std::size_t length : {63u, 64u, 200u}) {
        SCOPED_TRACE(length);
        CTrayIcon icon;
        ASSERT_TRUE(icon.AddIcon(owner, kCallback, std::string(length, 'x').c_str(), nullptr, 9));
        EXPECT_EQ(std::string(s.ShellCalls().back().data.szTip), std::string(63, 'x'));
        EXPECT_EQ(win::TrayIcons().back().tip, std::string(63, 'x'));
    }
}

// An identifier whose low word names no menu: the icon's reports open nothing.
TEST(TrayIcon, WithoutItsMenuTheMouseReportsDoNothing) {
    Session s;
    s.Start();
    CTrayIcon icon;
    ASSERT_TRUE(icon.AddIcon(CWnd::FromHandlePermanent(s.MainWindow()), kCallback, "tip", nullptr, 0x10000 + 999));
    EXPECT_EQ(icon.OnTrayEvent(0x10000 + 999, WM_RBUTTONUP), 0);
    EXPECT_EQ(icon.OnTrayEvent(0x10000 + 999, WM_LBUTTONDBLCLK), 0);
    EXPECT_FALSE(s.OpenMenu());
    EXPECT_EQ(win::CurrentContents().menus, 0u);
    EXPECT_EQ(std::string(icon.GetRuntimeClass()->m_lpszClassName), "CTrayIcon");
    EXPECT_EQ(icon.GetRuntimeClass()->m_pBaseClass, &CObject::classCObject);
    EXPECT_EQ(icon.GetRuntimeClass()->m_pfnCreateObject, nullptr);
}
