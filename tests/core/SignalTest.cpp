// The signals that ask the program to end: each becomes the quit message at the core's next
// turn, and a second one goes to the handler that was there before.
#include "CoreFixture.h"

#include <csignal>

#include "win/modal.h"
#include "win/signals.h"

namespace coretest {
namespace {

int g_previousCalls;
void RecordingHandler(int) { ++g_previousCalls; }

class Signals : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        g_previousCalls = 0;
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) std::signal(sig, RecordingHandler);
        win::EndOnSignals();
    }
    void TearDown() override {
        win::StopEndingOnSignals();
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) std::signal(sig, SIG_DFL);
        CoreTest::TearDown();
    }
};

TEST_F(Signals, EachEndsEveryModalLoopWithTheShellsStatusAndASecondGoesToThePreviousHandler) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        const HWND main = Create(kMainTemplate);
        const HWND outer = Create(kOwnedTemplate, main);
        const HWND inner = Create(kOwnedTemplate, outer);
        display.script.push_back([&] {
            display.script.push_back([&] {
                std::raise(sig);
                EXPECT_TRUE(win::InputPending()) << "a waiting driver must stop waiting";
                EXPECT_EQ(win::EndingSignal(), 0) << "taken at the core's next turn, not in the handler";
            });
            // NOLINTNEXTLINE(readability-suspicious-call-argument) the outer dialog owns the inner one
            EXPECT_EQ(win::RunModalDialog(outer, inner), -1);
        });
        EXPECT_EQ(win::RunModalDialog(main, outer), -1);
        EXPECT_TRUE(IsWindowEnabled(main));
        MSG quit;
        EXPECT_FALSE(GetMessageA(&quit, nullptr, 0, 0));
        EXPECT_EQ(quit.wParam, static_cast<WPARAM>(128 + sig));
        EXPECT_EQ(win::EndingSignal(), sig);
        EXPECT_EQ(g_previousCalls, 0);

        std::raise(sig);  // asked again while ending: at once, by whoever handled it before
        EXPECT_EQ(g_previousCalls, 1);

        for (HWND w : {inner, outer, main}) DestroyWindow(w);
        win::StopEndingOnSignals();
        g_previousCalls = 0;
        win::EndOnSignals();
    }
}

TEST_F(Signals, OneIgnoredWhenTheProgramStartedStaysIgnored) {
    win::StopEndingOnSignals();
    std::signal(SIGHUP, SIG_IGN);  // as nohup starts a program
    win::EndOnSignals();
    std::raise(SIGHUP);
    EXPECT_FALSE(win::InputPending());
    EXPECT_EQ(g_previousCalls, 0);
    std::raise(SIGTERM);
    EXPECT_TRUE(win::InputPending()) << "the others still end it";
    MSG quit;
    EXPECT_FALSE(GetMessageA(&quit, nullptr, 0, 0));
    EXPECT_EQ(win::EndingSignal(), SIGTERM);
}

TEST_F(Signals, AfterStoppingThePreviousHandlersAreBackAndNothingIsPending) {
    win::StopEndingOnSignals();
    std::raise(SIGHUP);
    EXPECT_EQ(g_previousCalls, 1);
    EXPECT_FALSE(win::InputPending());
    EXPECT_EQ(win::EndingSignal(), 0);
    EXPECT_EQ(win::SignalWakeFd(), -1);
}

}  // namespace
}  // namespace coretest
