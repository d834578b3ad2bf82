// The line as separate programs share it: each process here has its own service object and
// nothing in common with the others but the directory.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "LineTestSupport.h"
#include "ras/simulated/SimulatedLine.h"

namespace {

enum ChildExit { kConnected = 0, kPortBusy = 1, kSomethingElse = 2 };

int ExitStatusOf(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Real time, real processes: they are all let go at once, and the line must take one.
TEST(SimulatedLineProcesses, OnlyOneOfManyDialingAtOnceGetsTheLine) {
    TemporaryDirectory directory;
    int barrier[2];
    ASSERT_EQ(pipe(barrier), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(barrier[1]);
            char ignored;
            // Blocks until the parent closes its end: the start for everyone at once.
            while (read(barrier[0], &ignored, 1) < 0) {
            }
            const auto line =
                ras::MakeSimulatedLine({.directory = directory.Path(), .clock = nullptr, .seed = 100u + i});
            HRASCONN handle(nullptr);
            const DWORD result = line->Dial(MakeDialParams({}), &handle);
            if (result == ERROR_SUCCESS) _exit(kConnected);
            _exit(result == ERROR_PORT_NOT_AVAILABLE ? kPortBusy : kSomethingElse);
        }
        children.push_back(child);
    }
    close(barrier[0]);
    close(barrier[1]);

    std::vector<int> exits;
    exits.reserve(children.size());
    for (const pid_t child : children) exits.push_back(ExitStatusOf(child));
    EXPECT_EQ(std::count(exits.begin(), exits.end(), kConnected), 1);
    EXPECT_EQ(std::count(exits.begin(), exits.end(), kPortBusy), 3);

    const auto line = ras::MakeSimulatedLine({.directory = directory.Path(), .clock = nullptr, .seed = 1});
    const auto connections = line->Connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(line->State(connections[0].handle), RASCS_Connected);
}

// A program killed while it dials leaves the attempt to run its course: others see the
// dial, then what it came to, and can always take the line again.
TEST(SimulatedLineProcesses, ADialOutlivesItsKilledProcess) {
    struct Case {
        const char* what;
        DialFields fields;
        bool connects;
    };
    for (const Case& c : {Case{"connecting", {}, true}, Case{"failing", {.password = ""}, false}}) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory directory;
        // Both processes start from the same moment on clocks of their own.
        const auto clock = std::make_shared<FakeLineClock>(kBootedForMs);
        int midDial[2];
        ASSERT_EQ(pipe(midDial), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(midDial[0]);
            clock->OnNextSleep([&] {
                const char ready = 1;
                (void)!write(midDial[1], &ready, 1);
                for (;;) pause();
            });
            const auto line = ras::MakeSimulatedLine({.directory = directory.Path(), .clock = clock, .seed = 1});
            HRASCONN handle(nullptr);
            line->Dial(MakeDialParams(c.fields), &handle);
            _exit(kSomethingElse);
        }
        close(midDial[1]);
        char ready = 0;
        const bool dialing = read(midDial[0], &ready, 1) == 1;
        close(midDial[0]);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(dialing);
        ASSERT_TRUE(WIFSIGNALED(status));

        const auto line = ras::MakeSimulatedLine({.directory = directory.Path(), .clock = clock, .seed = 2});
        const auto whileDialing = line->Connections();
        ASSERT_EQ(whileDialing.size(), 1u);
        const HRASCONN orphan = whileDialing[0].handle;
        EXPECT_EQ(line->State(orphan), RASCS_ConnectDevice);
        HRASCONN handle(nullptr);
        EXPECT_EQ(line->Dial(MakeDialParams({}), &handle), ERROR_PORT_NOT_AVAILABLE);

        clock->Advance(ras::kToneDialMs);
        EXPECT_EQ(line->State(orphan), c.connects ? RASCS_Connected : RASCS_Disconnected);
        EXPECT_EQ(line->Connections().size(), c.connects ? 1u : 0u);
        if (c.connects) {
            EXPECT_EQ(line->HangUp(orphan), ERROR_SUCCESS);
        }
        EXPECT_EQ(line->Dial(MakeDialParams({}), &handle), ERROR_SUCCESS);
    }
}

}  // namespace
