// Whether a process is the machine's pppd: a process named pppd may be any user's program,
// so it is told by what no other user can fake.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "ras/pppd/PppdTree.h"

namespace ras {

// The machine's pppd program, as a process running it shows: the file, and who may run it.
struct PppdProgram {
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;  // with no link in it, as a process's exe names it
    gid_t group = 0;
    mode_t mode = 0;
};

// Nothing when `pppd` is not installed (or cannot be seen).
std::optional<PppdProgram> FindPppdProgram(const std::filesystem::path& pppd);

// Whether the process runs the machine's pppd. Where we may see what it runs, the very file
// (or the file an upgrade has since replaced); else what only pppd can be for a user: a
// process that runs as root for a user who may run pppd.
bool RunsPppd(const std::filesystem::path& proc, pid_t pid, const PppdProgram& pppd, const ProcessCredentials& who);

// Why a process named pppd is no link of `user`'s; Ours when it is one.
enum class PppdVerdict {
    Ours,
    AnotherUsers,   // another ordinary user's: their name and traffic, and nothing we may end
    NotInstalled,   // no pppd program to compare with
    AnotherProgram, // not the machine's pppd program
};
// Root's pppds are the machine's (pon run by root, a boot script, NetworkManager), and
// so this user's as well.
PppdVerdict JudgePppd(const std::filesystem::path& proc, pid_t pid, const std::optional<PppdProgram>& pppd,
                      const ProcessCredentials& who, uid_t user);
const char* Describe(PppdVerdict verdict);

}  // namespace ras
