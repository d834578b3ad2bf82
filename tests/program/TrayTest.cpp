// The tray icon and hiding to the notification area: the calls the shell receives, the
// context menu and the double click, the dialogs opened from the menu while the window is
// hidden, and a desktop with no notification area.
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
