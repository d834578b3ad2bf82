// The application's start, the main window as it opens, its timer, painting and end.
#include <gtest/gtest.h>

#include "Session.h"
#include "telvarin_version.h"
#include "app/MonitorDlg.h"
#include "app/MonitorSettings.h"
#include "res/resource.h"

TEST(MainWindow, OpensCentredWithTheTemplatesSizeFocusAndIcons) {
    Session s;
    s.Start();
    const auto main = win::Describe(s.MainWindow());
    ASSERT_TRUE(main);
    EXPECT_EQ(main->text, "Telvarin");
    EXPECT_TRUE(main->visible);
    EXPECT_EQ(main->exStyle, WS_EX_TOOLWINDOW | WS_EX_APPWINDOW);
    // 284 x 139 dialog units at 6 x 13 base units, centred on the 1280 x 1024 work area.
    EXPECT_EQ(main->rect.right - main->rect.left, 426);
    EXPECT_EQ(main->rect.bottom - main->rect.top, 226);
    EXPECT_EQ(main->rect.left, (1280 - 426) / 2);
    EXPECT_EQ(main->rect.top, (1024 - 226) / 2);

    EXPECT_EQ(GetFocus(), GetDlgItem(s.MainWindow(), IDC_DISCONNECT));
    EXPECT_TRUE(main->bigIcon);
    EXPECT_EQ(main->bigIcon, main->smallIcon);
    EXPECT_EQ(win::DescribeIcon(main->bigIcon).width, 32);
    EXPECT_EQ(SendMessageA(s.MainWindow(), WM_QUERYDRAGICON, 0, 0), static_cast<LRESULT>(main->bigIcon.value));
    EXPECT_EQ(g_nTimerId, 1u);
}

TEST(MainWindow, HiddenButtonsAndTabOrder) {
    Session s;
    s.Start();
    for (int hidden : {IDOK, IDCANCEL, IDC_REFRESH}) EXPECT_FALSE(win::Describe(GetDlgItem(s.MainWindow(), hidden))->visible) << hidden;

    EXPECT_EQ(s.TabOrder(5), (std::vector<int>{IDC_DISCONNECT, IDC_SETTINGS, IDC_ABOUT, IDC_OPEN_DIAL, IDC_HIDE, IDC_DISCONNECT}));

    win::input::Key(GetFocus(), VK_TAB, true);  // Shift+Tab goes back
    s.Advance(0ms);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_HIDE);
}

TEST(MainWindow, StartSwitchesTheIdleRuleOff) {
    Session s;
    MonitorSettings.bIdleRule = 1;
    s.Start();
    EXPECT_EQ(MonitorSettings.bIdleRule, 0);
}

TEST(MainWindow, EveryTimerMessageSamplesWhateverItsId) {
    Session s;
    s.Start();
    PostMessageA(s.MainWindow(), WM_TIMER, 7, 0);
    s.Advance(0ms);
    EXPECT_EQ(s.ras().Enumerations(), 1);
    EXPECT_EQ(s.Text(IDC_NAME), "Нет подключения");
}

TEST(MainWindow, TheHiddenButton1SamplesAtOnce) {
    Session s;
    s.Start();
    SendMessageA(s.MainWindow(), WM_COMMAND, MAKEWPARAM(IDC_REFRESH, BN_CLICKED), 0);
    EXPECT_EQ(s.ras().Enumerations(), 1);
    EXPECT_FALSE(s.Click(IDC_REFRESH));  // hidden: the user cannot reach it
}

// Minimized, the window has no client area left: the icon is drawn at
// (0 - 32 + 1) / 2 = -15, the division dropping its remainder toward zero.
TEST(MainWindow, AMinimizedWindowPaintsItsIcon) {
    Session s;
    s.Start();
    s.Minimize(true);
    const auto main = win::Describe(s.MainWindow());
    EXPECT_EQ(main->paintedIcon, main->bigIcon);
    EXPECT_EQ(main->paintedIconAt.x, -15);
    EXPECT_EQ(main->paintedIconAt.y, -15);
    s.Minimize(false);
    EXPECT_EQ(win::Describe(s.MainWindow())->paintedIcon, nullptr);
}

TEST(MainWindow, EndsOnEscapeTheCloseBoxOrOk) {
    struct Case {
        const char* how;
        std::function<void(Session&)> end;
    };
    const Case cases[] = {
        {"Escape", [](Session& s) { s.Press(VK_ESCAPE); }},
        {"close box", [](Session& s) { s.CloseBox(); }},
        {"Enter on the hidden default button",
         [](Session& s) {
             SetFocus(GetDlgItem(s.MainWindow(), IDC_NAME));  // an edit: Enter goes to the default button
             s.Press(VK_RETURN);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Session s;
        s.Start();
        s.Advance(1500ms);
        c.end(s);
        ASSERT_TRUE(s.Finished());
        EXPECT_EQ(s.ExitStatus(), 0);
        EXPECT_TRUE(win::TopLevelWindows().empty());
        EXPECT_EQ(s.ras().Enumerations(), 1);  // no tick after the end
    }
}

TEST(MainWindow, EnterOnTheFocusedButtonPressesIt) {
    Session s;
    s.Start();
    s.Press(VK_RETURN);  // the focus is on "Отключиться"
    EXPECT_FALSE(s.Finished());
    EXPECT_EQ(s.ras().HangUps().size(), 1u);
}

TEST(MainWindow, TheHelpCommandReachesTheApplication) {
    Session s;
    s.Start();
    PostMessageA(s.MainWindow(), WM_COMMAND, ID_HELP, 0);
    s.Advance(0ms);
    const auto box = s.OpenMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, Cp1251("Справка не установлена."));
}

// The About box names the program with the version the package carries, and its maker.
TEST(MainWindow, AboutBoxNamesTheProgramItsVersionAndItsMaker) {
    Session s;
    s.Start();
    s.Click(IDC_ABOUT);
    const auto box = s.OpenMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->owner, nullptr);
    EXPECT_EQ(box->caption, Cp1251("О программе"));
    EXPECT_EQ(box->style, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(box->text.rfind(Cp1251("Telvarin " TELVARIN_VERSION " — "), 0), 0u) << box->text;
    EXPECT_NE(box->text.find("Brindova"), std::string::npos);
    EXPECT_NE(box->text.find("https://"), std::string::npos);
    s.CloseMessageBox();
}
