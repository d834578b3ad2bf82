// The real telvarin on a pseudo-terminal whose other side closes, as a dropped ssh connection
// closes it: it ends as the terminal's hang-up ends it, through the program's own end, with
// the shell's status for SIGHUP; also when SIGHUP is ignored (nohup), where the hang-up
// sends nothing it hears and only the terminal tells.
#include "TelvarinOnPty.h"

namespace {

using pty_run::EndOf;
using pty_run::ReadUntil;
using TuiTerminalGoneTest = pty_run::TelvarinOnPty;

TEST_F(TuiTerminalGoneTest, ATerminalThatGoesEndsTelvarinAsItsHangUpDoes) {
    struct Case {
        const char* what;
        bool hangUpIgnored;
        std::string_view typed;  // before the terminal goes
        std::string_view shows;  // what it shows then
    };
    const Case cases[] = {
        {"the panel", true, "", "Telvarin"},
        // Tab from Отключиться to Дозвон, which opens the dial dialog: its modal loop ends too.
        {"the dial dialog", true, "\t\t\t\r", "Phone"},
        {"SIGHUP heard", false, "", "Telvarin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int master = -1;
        const pid_t pid = Start({c.hangUpIgnored, {}}, master);
        ASSERT_GT(pid, 0);
        std::string sent;
        const bool shown = ReadUntil(master, "Telvarin", sent) &&
                           write(master, c.typed.data(), c.typed.size()) == static_cast<ssize_t>(c.typed.size()) &&
                           ReadUntil(master, c.shows, sent);
        close(master);
        EXPECT_TRUE(shown) << "it never showed " << c.shows << "; it sent:\n" << sent;
        EXPECT_EQ(EndOf(pid), "exit " + std::to_string(128 + SIGHUP));
    }
}

}  // namespace
