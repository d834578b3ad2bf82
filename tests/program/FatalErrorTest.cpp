// A tick that cannot reach the statistics operation reports it once and ends the
// process with status 1. These run as real process exits.
#include <gtest/gtest.h>

#include <cstdio>

#include "Session.h"
#include "win/modules.h"

namespace {

// Runs the program until its fatal box, describes what is on screen on stderr, lets more
// ticks pass and closes the box. The process must end there.
void RunUntilFatalBoxThenClose(const char* libraryPath) {
    Session s;
    win::modules::MapLibraryName("rasapi32.dll", libraryPath);
    s.Start();
    s.Advance(1s);
    const auto box = s.OpenMessageBox();
    if (!box) std::_Exit(10);
    std::fprintf(stderr, "box '%s' '%s' style %u owner %u references %d\n", box->text.c_str(), box->caption.c_str(),
                 box->style, box->owner.value, win::modules::LoadedLibraryReferences());
    s.Advance(5s);
    std::fprintf(stderr, "open boxes %d\n", s.OpenMessageBoxCount());
    s.CloseMessageBox();
    std::_Exit(11);  // not reached when closing the box ends the process
}

}  // namespace

TEST(FatalErrorDeathTest, LibraryThatCannotBeLoaded) {
    EXPECT_EXIT(RunUntilFatalBoxThenClose("/nonexistent/librasapi32.so"), testing::ExitedWithCode(1),
                "box 'err1' 'test' style 0 owner 0 references 0\nopen boxes 1\n");
}

// The library is released before the box opens.
TEST(FatalErrorDeathTest, LibraryWithoutTheStatisticsOperation) {
    EXPECT_EXIT(RunUntilFatalBoxThenClose(RASAPI32_NOSTATS_PATH), testing::ExitedWithCode(1),
                "box 'err2' 'test' style 0 owner 0 references 0\nopen boxes 1\n");
}
