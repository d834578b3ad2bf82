/*
 * Checks where a simulated line keeps its files and on what terms it will use that directory. The
 * first test gives plain values to DefaultLineDirectory; the others build a line with
 * MakeSimulatedLine under a temporary directory, make it act through Dial or Connections, and then
 * look at the modes and files left on disk. The directory is chosen when the line is built, while
 * files and complaints are looked for only after the first call on it. A fake clock supplies the
 * time, so a test can tell whether a dial spent any of it.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "LineTestSupport.h"
#include "ras/LineDirectory.h"
#include "ras/simulated/SimulatedLine.h"

namespace {

namespace fs = std::filesystem;

// Never in /tmp, where any user could take the name first, but for a user with no home.
TEST(LineDirectory, IsTheRuntimeDirectoryElseTheStateDirectoryInTheHome) {
    struct Case {
        const char* runtimeDirectory;
        const char* stateHome;
        const char* home;
        const char* expected;
    };
    // Only absolute paths count: the relative "run/user/1000" is passed over for the home, and a
    // relative state directory gives way to .local/state under the home. With nothing absolute
    // left, the name in /tmp carries the user's number, 1000 here, so that two users' lines do not
    // share a directory.
    const Case cases[] = {
        {"/run/user/1000", "/home/u/.state", "/home/u", "/run/user/1000/telvarin"},
        {"/run/user/1000/", nullptr, nullptr, "/run/user/1000/telvarin"},
        {nullptr, "/home/u/.state", "/home/u", "/home/u/.state/telvarin"},
        {"", "/home/u/.state", "/home/u", "/home/u/.state/telvarin"},
        {"run/user/1000", nullptr, "/home/u", "/home/u/.local/state/telvarin"},
        {nullptr, "state", "/home/u/", "/home/u/.local/state/telvarin"},
        {nullptr, nullptr, "/", "/.local/state/telvarin"},
        {nullptr, nullptr, nullptr, "/tmp/telvarin-1000"},
        {"./run", "", "home", "/tmp/telvarin-1000"},
    };
    for (const Case& c : cases) {
        // A std::string cannot be made from a null pointer, so unset places are named in words.
        SCOPED_TRACE(std::string(c.runtimeDirectory ? c.runtimeDirectory : "(unset)") + " " +
                     (c.stateHome ? c.stateHome : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        const ras::UserPlaces places{
            .runtimeDirectory = c.runtimeDirectory, .stateHome = c.stateHome, .home = c.home, .user = 1000};
        // Normalizing removes doubled separators, so a trailing slash, as in "/run/user/1000/",
        // makes no difference to the comparison.
        EXPECT_EQ(ras::DefaultLineDirectory(places).lexically_normal(), fs::path(c.expected));
    }
}

// A fresh home has no ~/.local/state: it is made, for the user alone.
TEST(LineDirectory, MakesTheMissingParentsForTheUserAlone) {
    TemporaryDirectory home;
    const fs::path directory = home / ".local/state/telvarin";
    const auto line = ras::MakeSimulatedLine(
        {.directory = directory, .clock = std::make_shared<FakeLineClock>(kBootedForMs), .seed = 1});
    HRASCONN handle(nullptr);
    ASSERT_EQ(line->Dial(MakeDialParams({}), &handle), ERROR_SUCCESS);
    EXPECT_TRUE(fs::is_regular_file(directory / "line"));
    for (const fs::path& made : {home / ".local", home / ".local/state", directory}) {
        SCOPED_TRACE(made);
        // The whole mode is compared, 0700 exactly, for the parents as well as the last directory;
        // one bit for the group or others on any of the three fails.
        EXPECT_EQ(fs::symlink_status(made).permissions(), fs::perms::owner_all);
    }
}

// A service given no directory finds the runtime directory itself, and keeps its files
// from everyone else.
TEST(LineDirectory, IsMadeInTheRuntimeDirectoryForTheUserAlone) {
    TemporaryDirectory runtime;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    const auto line = ras::MakeSimulatedLine(
        {.directory = {}, .clock = std::make_shared<FakeLineClock>(kBootedForMs), .seed = 1});
    // Put back before the first dial, so the line must have settled on its directory while it was
    // being built. It also keeps later tests in this process from seeing the temporary directory.
    previous ? setenv("XDG_RUNTIME_DIR", previous->c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");

    HRASCONN handle(nullptr);
    ASSERT_EQ(line->Dial(MakeDialParams({}), &handle), ERROR_SUCCESS);
    const fs::path directory = runtime / "telvarin";
    EXPECT_EQ(fs::symlink_status(directory).permissions(), fs::perms::owner_all);
    for (const char* name : {"line", "line.lock"}) {
        SCOPED_TRACE(name);
        // symlink_status does not follow links, so a link to a file with the right mode would not
        // pass for the file itself.
        EXPECT_EQ(fs::symlink_status(directory / name).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    // The name a new state is written under must be gone once the dial has returned.
    EXPECT_FALSE(fs::exists(directory / "line.new"));
}

// A line whose directory others can reach, or that is not a directory of ours, cannot be
// used: it has no connections and dials nothing, and says so once.
TEST(LineDirectory, RefusesOneThatIsNotTheUsersAlone) {
    struct Case {
        const char* what;
        const char* name;
        // Puts the unusable thing at the path the line will be given, or at its parent when the
        // parent is what is wrong.
        std::function<void(const fs::path&)> make;
    };
    const auto withMode = [](mode_t mode) {
        // The mode is set by chmod because the umask would take bits away from one given at
        // creation: with umask 022, 0777 would become 0755.
        return [mode](const fs::path& path) {
            fs::create_directory(path);
            ASSERT_EQ(chmod(path.c_str(), mode), 0);
        };
    };
    const Case cases[] = {
        {"group can read", "group-read", withMode(0750)},
        {"group can write", "group-write", withMode(0720)},
        {"others can enter", "others-enter", withMode(0701)},
        {"open to all", "open", withMode(0777)},
        {"sticky and open to all", "sticky", withMode(01777)},
        {"a link to a good directory", "link",
         [](const fs::path& path) {
             fs::create_directory(path.parent_path() / "good");
             // The target is relative, so it resolves beside the link, to the "good" directory
             // just made.
             fs::create_directory_symlink("good", path);
         }},
        {"a file", "file", [](const fs::path& path) { WriteBytes(path, ""); }},
        {"under a file", "file-parent/line-dir", [](const fs::path& path) { WriteBytes(path.parent_path(), ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory outer;
        const fs::path directory = outer / c.name;
        c.make(directory);
        const auto clock = std::make_shared<FakeLineClock>(kBootedForMs);
        const auto line = ras::MakeSimulatedLine({.directory = directory, .clock = clock, .seed = 1});

        // Capture starts after the line is built, so the complaint checked below has to come from
        // the first use, not from the construction.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(line->Connections().empty());
        // An arbitrary value that no dial here gives out, to show that a refused dial leaves the
        // caller's handle as it was.
        const HRASCONN untouched(0xC0FFEE);
        HRASCONN handle = untouched;
        EXPECT_EQ(line->Dial(MakeDialParams({}), &handle), ERROR_PORT_NOT_AVAILABLE);
        EXPECT_EQ(line->Dial(MakeDialParams({}), &handle), ERROR_PORT_NOT_AVAILABLE);
        EXPECT_EQ(handle, untouched);
        // A refused dial takes no time: the clock has not moved from where it started.
        EXPECT_EQ(clock->NowMs(), kBootedForMs);
        EXPECT_FALSE(line->State(HRASCONN(1)));
        EXPECT_FALSE(line->Statistics(HRASCONN(1)));
        EXPECT_EQ(line->HangUp(HRASCONN(1)), ERROR_INVALID_HANDLE);
        const std::string said = testing::internal::GetCapturedStderr();

        EXPECT_NE(said.find(directory.string()), std::string::npos) << said;
        // The first and last places of the prefix coincide only if it occurs once or not at all;
        // the check above has already ruled out silence. Three queries, two dials and a hang-up
        // together may thus complain only once.
        EXPECT_EQ(said.find("telvarin:"), said.rfind("telvarin:")) << "said more than once: " << said;
        EXPECT_FALSE(fs::exists(fs::symlink_status(directory / "line")));
        // For the link case this looks in the link's target, where a line that followed the link
        // would have left its state.
        EXPECT_FALSE(fs::exists(outer / "good" / "line"));
    }
}

TEST(LineDirectory, IsMadeWhenMissing) {
    TemporaryDirectory outer;
    const fs::path directory = outer / "line-dir";
    const auto line = ras::MakeSimulatedLine(
        {.directory = directory, .clock = std::make_shared<FakeLineClock>(kBootedForMs), .seed = 1});
    // Asking for the connections is enough to create the directory and a state file in it; no dial
    // is needed.
    EXPECT_TRUE(line->Connections().empty());
    EXPECT_EQ(fs::symlink_status(directory).permissions(), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_regular_file(directory / "line"));
}

}  // namespace
