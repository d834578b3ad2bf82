// Whether a process is the machine's pppd, by what no other user can fake: the very file it
// runs where that can be seen, else root's credentials for a user who may run pppd; and only
// this user's or root's pppd is a link of this user's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "LineTestSupport.h"
#include "ras/pppd/PppdProgram.h"

namespace {

namespace fs = std::filesystem;
using ras::PppdVerdict;

// Builds, for each row of a table, a small tree holding a program, a second file named pppd, and a
// proc directory for one process, then asks JudgePppd for its verdict. The program goes through
// FindPppdProgram first, and its result is passed on together with the process's credentials and
// the asking user's id. No real process or account is involved: the pid, users and groups are
// plain numbers.
constexpr pid_t kPid = 4242;
constexpr gid_t kDialout = 20;

// Hidden creates no exe link at all, so the verdict has to come from the credentials.
enum class Runs { Program, AnotherFile, Hidden };

struct Case {
    std::string what;
    Runs runs;
    uid_t realUser;
    // A real user of 1000 with an effective user of 0 is how a set-user-ID root program looks when
    // user 1000 starts it.
    uid_t effectiveUser;
    std::vector<gid_t> groups;
    fs::perms mode;  // of the program
    // When false the file is still written, but JudgePppd is handed an empty optional.
    bool installed;
    PppdVerdict verdict;
};

TEST(PppdProgram, TellsTheMachinesPppdAndWhose) {
    // Ordinary users, whoever runs the test.
    const uid_t us = 1000;
    const uid_t other = 1001;
    const auto all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                     fs::perms::others_exec;
    // Mode 0750: others may not execute, so a hidden process run for user 1000 counts only with
    // group 20 in its list; the row with group 21 gets AnotherProgram.
    const auto debians = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
    const std::vector<Case> cases = {
        {"runs the very file, for us", Runs::Program, us, us, {}, all, true, PppdVerdict::Ours},
        {"runs the very file, for root", Runs::Program, 0, 0, {}, all, true, PppdVerdict::Ours},
        {"runs the very file, for another user", Runs::Program, other, other, {}, all, true, PppdVerdict::AnotherUsers},
        {"runs another file named pppd, as root for us", Runs::AnotherFile, us, 0, {}, all, true,
         PppdVerdict::AnotherProgram},
        {"no pppd installed", Runs::Program, us, us, {}, all, false, PppdVerdict::NotInstalled},
        {"hidden, as root for us, pppd for everyone", Runs::Hidden, us, 0, {}, all, true, PppdVerdict::Ours},
        {"hidden, not as root", Runs::Hidden, us, us, {}, all, true, PppdVerdict::AnotherProgram},
        {"hidden, as root for root", Runs::Hidden, 0, 0, {}, debians, true, PppdVerdict::Ours},
        {"hidden, as root for us in pppd's group", Runs::Hidden, us, 0, {kDialout}, debians, true, PppdVerdict::Ours},
        {"hidden, as root for us outside pppd's group", Runs::Hidden, us, 0, {kDialout + 1}, debians, true,
         PppdVerdict::AnotherProgram},
        {"hidden, as root for another user in pppd's group", Runs::Hidden, other, 0, {kDialout}, debians, true,
         PppdVerdict::AnotherUsers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory root;
        const fs::path program = root.Path() / "usr/sbin/pppd";
        const fs::path another = root.Path() / "home/pppd";
        fs::create_directories(program.parent_path());
        fs::create_directories(another.parent_path());
        WriteBytes(program, "#!/bin/false\n");
        WriteBytes(another, "#!/bin/false\n");
        // Replace sets exactly the row's bits, whatever the umask left on the new file.
        fs::permissions(program, c.mode, fs::perm_options::replace);
        const fs::path process = root.Path() / "proc" / std::to_string(kPid);
        fs::create_directories(process);
        if (c.runs == Runs::Program) fs::create_symlink(program, process / "exe");
        if (c.runs == Runs::AnotherFile) fs::create_symlink(another, process / "exe");

        std::optional<ras::PppdProgram> pppd = c.installed ? ras::FindPppdProgram(program) : std::nullopt;
        ASSERT_EQ(pppd.has_value(), c.installed);
        // Overridden in the found record because giving the file itself to another group takes
        // privileges or membership the test's user may lack.
        if (pppd) pppd->group = kDialout;  // as Debian installs it: root's, and the dialout group's
        const ras::ProcessCredentials who{.realUser = c.realUser, .effectiveUser = c.effectiveUser, .groups = c.groups};
        EXPECT_EQ(ras::JudgePppd(root.Path() / "proc", kPid, pppd, who, us), c.verdict)
            << "said: " << ras::Describe(ras::JudgePppd(root.Path() / "proc", kPid, pppd, who, us));
    }
}

}  // namespace
