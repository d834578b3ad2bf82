/*
 * Checks which directory the simulated line picks for its files, and when it refuses one. Some
 * tests hand a set of candidate places to the choosing function and compare paths; others go on to
 * dial on a line in such a directory and read the modes, names and bytes left on disk. Folders are
 * built under fresh temporary directories, and the lines run on a fake clock, so a dial that fails
 * without waiting shows as time standing still. Environment variables belong to the whole process,
 * so the tests that change them hold a guard that puts the old values back.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "LineTestSupport.h"
#include "ras/LineDirectory.h"
#include "ras/simulated/SimulatedLine.h"

namespace {

namespace fs = std::filesystem;

// A user of no account, for homes that are not the test's.
constexpr uid_t kOtherUser = 4242;

// Sets variables of the environment, or unsets them (null), until it goes.
class ScopedEnvironment {
public:
    // The names and new values are read only here, but the names are kept as pointers for the
    // destructor, so they must outlive this object; string literals do.
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            const char* was = std::getenv(name);
            // The old value is copied before the variable is set, because the pointer getenv gives
            // may not survive a later setenv or unsetenv of the same name. A variable that was
            // unset is saved as nullopt, apart from one set to an empty string.
            saved_.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
            value ? setenv(name, value, 1) : unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        // Goes backwards so that a name listed twice ends with its first saved value: set from A
        // to B, then to C, the saved values are A and B, and A is put back last.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            it->second ? setenv(it->first, it->second->c_str(), 1) : unsetenv(it->first);
        }
    }
    // A copy would put the old values back a second time, perhaps over a change made in between.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// Everything under `directory`, links not followed.
std::set<fs::path> Everything(const fs::path& directory) {
    std::set<fs::path> found;
    // The iterator does not enter directories reached by links unless told to, so a link counts as
    // one entry. The set makes two listings comparable whatever order the file system gives; it
    // holds paths alone, so changed contents or modes do not show in it.
    for (const auto& entry : fs::recursive_directory_iterator(directory)) found.insert(entry.path());
    return found;
}

// Never in /tmp, where any user could take the name first, but for a user with no home of
// its own; only in places of the user's own; in a home, apart for each machine.
TEST(LineDirectory, IsTheRuntimeDirectoryElseTheStateDirectoryInTheHome) {
    TemporaryDirectory places;
    for (const char* name : {"run", "home/.state", "account"}) fs::create_directories(places / name);
    // The places just made belong to the user running the test, so asking on behalf of the next
    // user id turns them all into somebody else's. Run as 1000, the last two rows ask for 1001 and
    // expect /tmp/telvarin-1001.
    const uid_t me = geteuid(), other = me + 1;
    const std::string mine = "/tmp/telvarin-" + std::to_string(me);
    struct Case {
        const char* runtimeDirectory;  // "@" stands for the places made above
        const char* stateHome;
        const char* home;
        const char* accountHome;
        const char* machine;
        uid_t user;
        std::string expected;
    };
    // The rows go down the order of choice: runtime directory, state home, home, the account's
    // home, then /tmp. A relative, empty or missing runtime directory is passed over, as "run", ""
    // and "@/gone" show, yet a state home still to be made is accepted. With no machine id, null
    // or empty, the homes are passed over too, while the runtime directory needs none.
    const Case cases[] = {
        {"@/run", "@/home/.state", "@/home", "@/account", "m1", me, "@/run/telvarin"},
        {"@/run/", nullptr, nullptr, nullptr, nullptr, me, "@/run/telvarin"},
        {nullptr, "@/home/.state", "@/home", "@/account", "m1", me, "@/home/.state/telvarin/m1"},
        {"", "@/home/.state", "@/home", nullptr, "m1", me, "@/home/.state/telvarin/m1"},
        {"@/gone", "@/home/new/state", "@/home", nullptr, "m1", me, "@/home/new/state/telvarin/m1"},
        {"run", nullptr, "@/home", "@/account", "m1", me, "@/home/.local/state/telvarin/m1"},
        {nullptr, "state", "@/home/", nullptr, "m2", me, "@/home/.local/state/telvarin/m2"},
        {nullptr, nullptr, nullptr, "@/account", "m1", me, "@/account/.local/state/telvarin/m1"},
        {nullptr, nullptr, "@/gone", "@/account", "m1", me, "@/account/.local/state/telvarin/m1"},
        {nullptr, nullptr, "home", "@/account", "m1", me, "@/account/.local/state/telvarin/m1"},
        {nullptr, "@/home/.state", "@/home", "@/account", "", me, mine},
        {nullptr, nullptr, "@/home", nullptr, nullptr, me, mine},
        {nullptr, nullptr, nullptr, nullptr, "m1", me, mine},
        {"./run", "", "home", nullptr, "m1", me, mine},
        {"@/run", "@/home/.state", "@/home", "@/account", "m1", other, "/tmp/telvarin-" + std::to_string(other)},
        {nullptr, "@/home/new/state", nullptr, nullptr, "m1", other, "/tmp/telvarin-" + std::to_string(other)},
    };
    // Only the '@' is dropped and its slash stays: "@/run" becomes the temporary path followed by
    // "/run". Null stays apart from "", since an unset place and an empty one are separate cases.
    const auto at = [&](const char* path) -> std::optional<std::string> {
        if (path == nullptr) return std::nullopt;
        return path[0] == '@' ? places.Path().string() + (path + 1) : std::string(path);
    };
    // The pointer leads into the optional passed in, so that optional must be a named variable
    // that lives until the choice is made; a temporary would leave it dangling.
    const auto text = [](const std::optional<std::string>& path) { return path ? path->c_str() : nullptr; };
    for (const Case& c : cases) {
        const auto runtime = at(c.runtimeDirectory), state = at(c.stateHome), home = at(c.home), account = at(c.accountHome);
        SCOPED_TRACE(runtime.value_or("(unset)") + " " + state.value_or("(unset)") + " " + home.value_or("(unset)") +
                     " " + account.value_or("(unset)") + " on " + (c.machine ? c.machine : "(none)") + " for " +
                     std::to_string(c.user));
        const ras::UserPlaces userPlaces{.runtimeDirectory = text(runtime),
                                         .stateHome = text(state),
                                         .home = text(home),
                                         .accountHome = text(account),
                                         .machine = c.machine,
                                         .user = c.user};
        // Normalising keeps a doubled slash or a "." from counting as a difference, as might come
        // of "@/run/". The expected text goes through the same '@' step, which leaves the /tmp
        // paths as they are.
        EXPECT_EQ(ras::DefaultLineDirectory(userPlaces).lexically_normal(), fs::path(*at(c.expected.c_str())));
    }
}

// Without a runtime directory the line is kept in the home, apart for this machine.
TEST(LineDirectory, IsKeptUnderThisMachinesIdInTheHome) {
    TemporaryDirectory home;
    // Declared after the temporary home, so the variables are put back before that home is
    // removed.
    const ScopedEnvironment environment(
        {{"XDG_RUNTIME_DIR", nullptr}, {"XDG_STATE_HOME", nullptr}, {"HOME", home.Path().c_str()}});
    const std::string machine = ras::ThisMachine();
    ASSERT_FALSE(machine.empty());
    EXPECT_EQ(ras::UsersLineDirectory(), home / ".local/state/telvarin" / machine.c_str());
    // A file of 33 bytes is an id of 32 characters and its newline, hence the newline added for
    // the comparison. Where the file is missing, ReadBytes gives an empty string and this check is
    // passed over.
    if (const std::string id = ReadBytes("/etc/machine-id"); id.size() == 33) {
        EXPECT_EQ(machine + "\n", id);
    }
}

// A home two machines share (NFS) holds a line for each: a look from one never takes the
// other's line, written in a boot not its own, for a stale one; nor the line an older copy
// keeps in the directory above.
TEST(LineDirectory, KeepsTheLinesOfMachinesSharingAHomeApart) {
    TemporaryDirectory home;
    const auto on = [&](const char* machine) {
        return ras::DefaultLineDirectory({.home = home.Path().c_str(), .machine = machine, .user = geteuid()});
    };
    // Same home and same user: only the machine id differs, so it alone must part the two paths.
    const fs::path first = on("0123456789abcdef0123456789abcdef"), second = on("fedcba9876543210fedcba9876543210");
    const auto clock = std::make_shared<FakeLineClock>(kBootedForMs);
    HRASCONN handle(nullptr);
    ASSERT_EQ(ras::MakeSimulatedLine({.directory = first, .clock = clock, .seed = 1})->Dial(MakeDialParams({}), &handle),
              ERROR_SUCCESS);
    std::string live = ReadBytes(first / "line");
    // Puts a "0" in front of the stored boot id, so that "boot-id ab12" would become "boot-id
    // 0ab12". The state then looks written in another boot than the present one, as a second
    // machine's would.
    live.insert(live.find("boot-id ") + std::strlen("boot-id "), "0");
    WriteBytes(first / "line", live);
    const fs::path older = home / ".local/state/telvarin/line";
    // The directory above is there already, made on the way to the first line's own when that line
    // dialled.
    WriteBytes(older, live);

    const auto line = ras::MakeSimulatedLine({.directory = second, .clock = clock, .seed = 2});
    EXPECT_TRUE(line->Connections().empty());
    HRASCONN own(nullptr);
    EXPECT_EQ(line->Dial(MakeDialParams({}), &own), ERROR_SUCCESS);
    EXPECT_EQ(line->HangUp(own), ERROR_SUCCESS);
    // Compared byte for byte after the second line has looked, dialled and hung up, so any rewrite
    // or clearing of either file would show.
    EXPECT_EQ(ReadBytes(first / "line"), live);
    EXPECT_EQ(ReadBytes(older), live);
}

// Root run with a user's environment (sudo -E) keeps to places of its own, even where its
// earlier runs left a directory of root's in the user's home.
TEST(LineDirectory, IsRootsOwnWithAnotherUsersEnvironment) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can hand a home to another user";
    TemporaryDirectory places;
    const fs::path theirs = places / "theirs", mine = places / "mine";
    fs::create_directories(theirs / "run");
    fs::create_directories(theirs / ".local/state");  // root's, as an earlier run made it
    fs::create_directory(mine);
    // The empty part stands for the home itself. The state directory is left out on purpose and
    // stays root's, so looking at the owner of the last directory alone would wrongly accept it;
    // the owners above it must count.
    for (const char* part : {"", "/run", "/.local"}) ASSERT_EQ(chown((theirs.string() + part).c_str(), kOtherUser, kOtherUser), 0);
    const std::string runtime = theirs / "run", state = theirs / ".local/state";
    const fs::path chosen = ras::DefaultLineDirectory({.runtimeDirectory = runtime.c_str(),
                                                       .stateHome = state.c_str(),
                                                       .home = theirs.c_str(),
                                                       .accountHome = mine.c_str(),
                                                       .machine = "m1",
                                                       .user = 0});
    EXPECT_EQ(chosen, mine / ".local/state/telvarin/m1");
    HRASCONN handle(nullptr);
    // The path chosen must also be usable: the dial makes the missing directories under a home
    // that root owns.
    EXPECT_EQ(ras::MakeSimulatedLine({.directory = chosen, .clock = std::make_shared<FakeLineClock>(kBootedForMs), .seed = 1})
                  ->Dial(MakeDialParams({}), &handle),
              ERROR_SUCCESS);
}

// Nothing is ever made under a directory of another user's, nor where a link of theirs
// leads: a line told to live there says why it cannot, once, and dials nothing, at once.
TEST(LineDirectory, IsNeverMadeUnderAnotherUsersDirectory) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can hand a home to another user";
    TemporaryDirectory places;
    const fs::path theirs = places / "theirs", mine = places / "mine";
    fs::create_directories(theirs / "run");
    fs::create_directory(mine);
    fs::create_directory_symlink(mine, theirs / ".local");
    // lchown changes the link itself, where chown would follow it and give away the directory it
    // leads to. Thus a link owned by the other user leads to a place of root's.
    for (const char* part : {"", "/run", "/.local"}) ASSERT_EQ(lchown((theirs.string() + part).c_str(), kOtherUser, kOtherUser), 0);
    const auto before = Everything(places.Path());
    // Three ways in: a parent that is missing, a parent that exists and is theirs, and a path
    // through their link into root's own directory.
    for (const fs::path& directory : {theirs / ".state/telvarin", theirs / "run/telvarin", theirs / ".local/state/telvarin"}) {
        SCOPED_TRACE(directory);
        const auto clock = std::make_shared<FakeLineClock>(kBootedForMs);
        const auto line = ras::MakeSimulatedLine({.directory = directory, .clock = clock, .seed = 1});
        testing::internal::CaptureStderr();
        HRASCONN handle(nullptr);
        EXPECT_EQ(line->Dial(MakeDialParams({}), &handle), ERROR_PORT_NOT_AVAILABLE);
        EXPECT_TRUE(line->Connections().empty());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(clock->NowMs(), kBootedForMs);
        // The directory named is the other user's home in all three cases, even where the nearer
        // "run" or the link is theirs as well.
        EXPECT_NE(said.find(directory.string() + ": it is under " + theirs.string() + ", which belongs to user " +
                            std::to_string(kOtherUser) + ", not to 0"),
                  std::string::npos)
            << said;
        // The first and last places found are equal when the words occur once, but also when they
        // do not occur at all; the check above is what shows that something was said.
        EXPECT_EQ(said.find("cannot be used"), said.rfind("cannot be used")) << "said more than once: " << said;
        // The listing covers root's directory too, so anything made through the link would be
        // seen.
        EXPECT_EQ(Everything(places.Path()), before);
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
        // The mode must be exactly 0700 at each level made, not just at the last; symlink_status
        // looks at the entry itself, so a link to a private directory would not pass for one.
        EXPECT_EQ(fs::symlink_status(made).permissions(), fs::perms::owner_all);
    }
}

// A service given no directory finds the runtime directory itself, and keeps its files
// from everyone else.
TEST(LineDirectory, IsMadeInTheRuntimeDirectoryForTheUserAlone) {
    TemporaryDirectory runtime;
    // The variable is put back as soon as the line is built, before the dial. The line must
    // therefore settle on its directory while it is being made, not look it up again at first use.
    const auto line = [&] {
        const ScopedEnvironment environment({{"XDG_RUNTIME_DIR", runtime.Path().c_str()}});
        return ras::MakeSimulatedLine({.directory = {}, .clock = std::make_shared<FakeLineClock>(kBootedForMs), .seed = 1});
    }();

    HRASCONN handle(nullptr);
    ASSERT_EQ(line->Dial(MakeDialParams({}), &handle), ERROR_SUCCESS);
    const fs::path directory = runtime / "telvarin";
    EXPECT_EQ(fs::symlink_status(directory).permissions(), fs::perms::owner_all);
    for (const char* name : {"line", "line.lock"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fs::symlink_status(directory / name).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    // No file of this name may be left beside the state once the dial has returned.
    EXPECT_FALSE(fs::exists(directory / "line.new"));
}

// A line whose directory others can reach, or that is not a directory of ours, cannot be
// used: it has no connections and dials nothing, and says so once.
TEST(LineDirectory, RefusesOneThatIsNotTheUsersAlone) {
    struct Case {
        const char* what;
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    const auto withMode = [](mode_t mode) {
        // The mode is set by chmod after the directory is made, since the process's umask could
        // take bits away from a mode given at creation. A failed assertion here leaves only this
        // lambda, not the test.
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
             // The target is relative, so it is looked up beside the link, in the same temporary
             // directory.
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

        testing::internal::CaptureStderr();
        EXPECT_TRUE(line->Connections().empty());
        // A value no dial here hands out, so a refused dial that wrote to the caller's handle
        // would be noticed.
        const HRASCONN untouched(0xC0FFEE);
        HRASCONN handle = untouched;
        EXPECT_EQ(line->Dial(MakeDialParams({}), &handle), ERROR_PORT_NOT_AVAILABLE);
        // The second refusal must give the same error without a second message, which the count of
        // "telvarin:" below checks.
        EXPECT_EQ(line->Dial(MakeDialParams({}), &handle), ERROR_PORT_NOT_AVAILABLE);
        EXPECT_EQ(handle, untouched);
        EXPECT_EQ(clock->NowMs(), kBootedForMs);
        // With no usable state, a handle is simply unknown: state and statistics give nothing, and
        // hanging up reports an invalid handle rather than an unavailable port.
        EXPECT_FALSE(line->State(HRASCONN(1)));
        EXPECT_FALSE(line->Statistics(HRASCONN(1)));
        EXPECT_EQ(line->HangUp(HRASCONN(1)), ERROR_INVALID_HANDLE);
        const std::string said = testing::internal::GetCapturedStderr();

        EXPECT_NE(said.find(directory.string()), std::string::npos) << said;
        EXPECT_EQ(said.find("telvarin:"), said.rfind("telvarin:")) << "said more than once: " << said;
        EXPECT_FALSE(fs::exists(fs::symlink_status(directory / "line")));
        // Matters for the link case: nothing may have been written through the link into its
        // target.
        EXPECT_FALSE(fs::exists(outer / "good" / "line"));
    }
}

// Asking for the connections is enough: with no dial made, the directory and its state file must
// both exist once that look has returned, and the directory must have mode 0700.
TEST(LineDirectory, IsMadeWhenMissing) {
    TemporaryDirectory outer;
    const fs::path directory = outer / "line-dir";
    const auto line = ras::MakeSimulatedLine(
        {.directory = directory, .clock = std::make_shared<FakeLineClock>(kBootedForMs), .seed = 1});
    EXPECT_TRUE(line->Connections().empty());
    EXPECT_EQ(fs::symlink_status(directory).permissions(), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_regular_file(directory / "line"));
}

}  // namespace
