// Where the keyboard is after a box or a dialog closes, and what becomes of input queued
// while a dialog opens: as on the desktop the program was written for.
#include <gtest/gtest.h>

#include <functional>

#include "Session.h"
#include "res/resource.h"

namespace {

// Tab from the first tab stop until `id` has the focus.
void TabTo(Session& s, int id) {
    for (int i = 0; i < 10 && s.FocusedId() != id; ++i) s.Press(VK_TAB);
    ASSERT_EQ(s.FocusedId(), id);
}

bool AboutBoxOpen(const Session& s) {
    const auto box = s.OpenMessageBox();
    return box && box->caption == Cp1251("О программе");
}

int OpenSettingsDialogs(const Session&) {
    int open = 0;
    for (HWND w : win::TopLevelWindows())
        if (IsWindowVisible(w) && win::Describe(w)->text == Cp1251("Настройки")) ++open;
    return open;
}

bool SettingsOpen(const Session& s) { return OpenSettingsDialogs(s) > 0; }


}  // namespace

// Enter pressed after the box or dialog closes presses the button that opened it again,
// not the main window's hidden OK, which would end the program.
TEST(Focus, ComesBackToTheButtonThatOpenedABoxOrADialog) {
    struct Case {
        const char* what;
        int button;
        std::function<bool(const Session&)> opened;
        std::function<void(Session&)> close;
    };
    const Case cases[] = {
        {"About box, OK", IDC_ABOUT, AboutBoxOpen, [](Session& s) { s.CloseMessageBox(); }},
        {"About box, Escape", IDC_ABOUT, AboutBoxOpen, [](Session& s) { s.Press(VK_ESCAPE); }},
        {"settings, Cancel", IDC_SETTINGS, SettingsOpen, [](Session& s) { s.Click(IDCANCEL); }},
        {"settings, Enter on OK", IDC_SETTINGS, SettingsOpen, [](Session& s) { s.Press(VK_RETURN); }},
        {"settings, close box", IDC_SETTINGS, SettingsOpen, [](Session& s) { s.CloseBox(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        s.Start();
        TabTo(s, c.button);
        s.Press(VK_RETURN);
        ASSERT_TRUE(c.opened(s));
        c.close(s);
        ASSERT_FALSE(c.opened(s));

        EXPECT_EQ(s.ActiveWindow(), s.MainWindow());
        EXPECT_EQ(s.FocusedId(), c.button);
        s.Press(VK_RETURN);
        EXPECT_FALSE(s.Finished());
        EXPECT_TRUE(c.opened(s));
    }
}

// The tick under an open dialog does not take the keyboard from it.
TEST(Focus, StaysInTheDialogWhileTicksRunUnderIt) {
    Session s;
    s.Start();
    s.Click(IDC_SETTINGS);
    TabTo(s, IDC_IDLE_WINDOW);
    s.Advance(3s);
    EXPECT_EQ(s.FocusedId(), IDC_IDLE_WINDOW);
    EXPECT_EQ(s.ActiveWindow(), s.FrontWindow());
}

// Two clicks the desktop reported together: the first opens the dialog, which disables
// the main window; the second finds it disabled and is dropped.
TEST(Modality, TwoQueuedClicksOnSettingsOpenOneDialog) {
    Session s;
    s.Start();
    const HWND settings = GetDlgItem(s.MainWindow(), IDC_SETTINGS);
    EXPECT_TRUE(win::input::Click(settings));
    EXPECT_TRUE(win::input::Click(settings));
    s.Advance(0ms);
    EXPECT_EQ(OpenSettingsDialogs(s), 1);

    s.Press(VK_ESCAPE);
    EXPECT_EQ(OpenSettingsDialogs(s), 0);
    EXPECT_TRUE(IsWindowEnabled(s.MainWindow()));
}

// An Escape pressed on the main window right after the click that opens a dialog reaches
// neither the dialog nor the main window, which would end when the dialog closed.
TEST(Modality, AnEscapeQueuedBehindTheOpeningClickIsDropped) {
    Session s;
    s.Start();
    const HWND settings = GetDlgItem(s.MainWindow(), IDC_SETTINGS);
    EXPECT_TRUE(win::input::Click(settings));
    EXPECT_TRUE(win::input::Key(settings, VK_ESCAPE));
    s.Advance(0ms);
    ASSERT_TRUE(SettingsOpen(s));

    s.Press(VK_ESCAPE);  // now for the dialog, which has the focus
    EXPECT_FALSE(SettingsOpen(s));
    s.Advance(2s);
    EXPECT_FALSE(s.Finished());
    EXPECT_EQ(s.FocusedId(), IDC_SETTINGS);
}

// The settings command reached while the dialog is open (as the tray menu will reach it)
// opens a second dialog owned by the pop-up last active over the main window: the first
// dialog, which is disabled under it and gets its focus back when it closes.
TEST(Modality, ADialogOpenedOverADialogIsOwnedByIt) {
    Session s;
    s.Start();
    s.Click(IDC_SETTINGS);
    const HWND first = s.FrontWindow();
    TabTo(s, IDC_COST_PER_MINUTE);

    PostMessageA(s.MainWindow(), WM_COMMAND, MAKEWPARAM(IDC_SETTINGS, BN_CLICKED), 0);
    s.Advance(0ms);
    const HWND second = s.FrontWindow();
    ASSERT_NE(second, first);
    EXPECT_EQ(win::Describe(second)->owner, first);
    EXPECT_FALSE(IsWindowEnabled(first));
    EXPECT_FALSE(IsWindowEnabled(s.MainWindow()));
    EXPECT_EQ(win::BlockingModal(s.MainWindow()), second);
    EXPECT_FALSE(win::input::Click(GetDlgItem(first, IDCANCEL)));  // the first takes no input now

    s.Press(VK_ESCAPE);
    EXPECT_FALSE(IsWindow(second));
    EXPECT_TRUE(IsWindowEnabled(first));
    EXPECT_FALSE(IsWindowEnabled(s.MainWindow()));
    EXPECT_EQ(s.ActiveWindow(), first);
    EXPECT_EQ(s.FocusedId(), IDC_COST_PER_MINUTE);
}

// The About box has no owner: the main window stays usable, and a click on it while the
// box is open activates it.
TEST(Modality, TheAboutBoxLeavesTheMainWindowUsable) {
    Session s;
    s.Start();
    s.Click(IDC_ABOUT);
    ASSERT_TRUE(AboutBoxOpen(s));
    EXPECT_TRUE(IsWindowEnabled(s.MainWindow()));
    EXPECT_EQ(win::BlockingModal(s.MainWindow()), nullptr);

    EXPECT_TRUE(win::input::Click(GetDlgItem(s.MainWindow(), IDC_DISCONNECT)));
    s.Advance(0ms);
    EXPECT_EQ(s.ras().HangUps().size(), 1u);
    EXPECT_EQ(s.ActiveWindow(), s.MainWindow());
    EXPECT_TRUE(AboutBoxOpen(s));
}
