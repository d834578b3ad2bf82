// The real telvarin on a pseudo-terminal that is its standard error too, as in a terminal
// with nothing redirected: what it writes there while it draws (a failed dial's reason,
// TELVARIN_DEBUG's lines) stays off the drawn screen and is shown once the screen is given
// back; Ctrl+L draws the whole screen again.
#include "TelvarinOnPty.h"

namespace {

using pty_run::EndOf;
using pty_run::ReadToTheEnd;
using pty_run::ReadUntil;
using pty_run::Send;
using TuiStandardErrorTest = pty_run::TelvarinOnPty;

// xterm's sequences: the screen given back (rmcup), and the screen cleared (clear).
constexpr std::string_view kScreenGivenBack = "\x1b[?1049l";
constexpr std::string_view kClear = "\x1b[H\x1b[2J";

TEST_F(TuiStandardErrorTest, WhatIsWrittenOnStandardErrorIsShownOnceTheScreenIsGivenBack) {
    int master = -1;
    const pid_t pid = Start({false, {{"TELVARIN_DEBUG", "ras"}}}, master);
    ASSERT_GT(pid, 0);
    std::string sent;
    // The dial dialog (Tab from Отключиться to Дозвон); then from Close a Tab to Phone, a
    // number and no login: the simulated line refuses the dial, and the box says so.
    const bool failed = ReadUntil(master, "Нет подключения", sent) && Send(master, "\t\t\t\r") &&
                        ReadUntil(master, "Phone", sent) && Send(master, "\t123\r") &&
                        ReadUntil(master, "Ошибка подключения", sent);
    EXPECT_TRUE(failed) << "no failed dial; it sent:\n" << sent;
    // The box, the dial dialog and the main window closed in turn: Escape counts once no
    // sequence followed it for half a second.
    Send(master, "\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Send(master, "\x1b");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Send(master, "\x1b");
    ReadToTheEnd(master, sent);
    close(master);
    EXPECT_EQ(EndOf(pid), "exit 0");

    const std::size_t givenBack = sent.rfind(kScreenGivenBack);
    ASSERT_NE(givenBack, std::string::npos) << "the screen was never given back; it sent:\n" << sent;
    const std::string drawn = sent.substr(0, givenBack), after = sent.substr(givenBack);
    for (const char* line : {"telvarin: dialing", "telvarin[ras]"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(drawn.find(line), std::string::npos) << "written over the drawn screen";
        EXPECT_NE(after.find(line), std::string::npos) << "never shown; after the screen it sent:\n" << after;
    }
    // In the order written: the dial's report, its reason, and the ticks after.
    const std::size_t dial = after.find("telvarin[ras]: RasDial: 691"),
                      reason = after.find("telvarin: dialing the default entry failed: 691, the login or the password was refused"),
                      hangUp = after.find("telvarin[ras]: RasHangUp");
    EXPECT_LT(dial, reason);
    EXPECT_LT(reason, hangUp);
    EXPECT_NE(hangUp, std::string::npos);
}

TEST_F(TuiStandardErrorTest, CtrlLDrawsTheWholeScreenAgain) {
    int master = -1;
    const pid_t pid = Start({}, master);
    ASSERT_GT(pid, 0);
    std::string sent;
    ASSERT_TRUE(ReadUntil(master, "Нет подключения", sent)) << sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string again;
    const bool drawn = Send(master, "\x0c") && ReadUntil(master, kClear, again) && ReadUntil(master, "Нет подключения", again);
    EXPECT_TRUE(drawn) << "after Ctrl+L it sent:\n" << again;
    Send(master, "\x1b");
    ReadToTheEnd(master, sent);
    close(master);
    EXPECT_EQ(EndOf(pid), "exit 0");
}

}  // namespace
