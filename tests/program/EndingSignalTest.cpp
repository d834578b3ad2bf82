// The system asking the program to end (SIGTERM, SIGINT, SIGHUP) while it is deep in its
// own work: hidden in the notification area, the dial dialog open from the tray menu, a
// failed dial's box over it. It ends as from its own Exit: the icon goes, nothing is left
// in the core, the link stays up and the settings stay as they were.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include "Session.h"
#include "app/MonitorSettings.h"
#include "res/resource.h"
#include "win/signals.h"

TEST(EndingSignal, EndsTheProgramFromDeepInsideAndLeavesNoIcon) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        Session s;
        const HRASCONN link = s.ras().Add("Provider");
        s.ras().ScriptDial(ERROR_NO_ANSWER);
        s.Start();
        s.Click(IDC_SETTINGS);
        s.Type(IDC_COST_PER_MINUTE, "30");
        s.Click(IDOK);
        const auto settings = MonitorSettings;

        ASSERT_TRUE(s.Click(IDC_HIDE));
        s.TrayMouse(WM_RBUTTONUP);
        s.ChooseMenuItem(ID_DIAL_HANG);
        s.Type(IDC_PHONE, "5551234");
        s.Click(IDC_DIAL);
        ASSERT_EQ(s.OpenMessageBoxCount(), 1);
        s.Advance(3s);

        s.Signal(sig);
        ASSERT_TRUE(s.Finished());
        EXPECT_EQ(win::EndingSignal(), sig);
        ASSERT_FALSE(s.ShellCalls().empty());
        EXPECT_EQ(s.ShellCalls().back().message, static_cast<DWORD>(NIM_DELETE));
        EXPECT_TRUE(s.ShellCalls().back().result) << "the icon is taken away";
        EXPECT_TRUE(win::TrayIcons().empty());
        EXPECT_TRUE(s.ras().Has(link));
        EXPECT_TRUE(s.ras().HangUps().empty()) << "ending is not hanging up";
        EXPECT_EQ(std::memcmp(&settings, &MonitorSettings, sizeof settings), 0);
    }
}
