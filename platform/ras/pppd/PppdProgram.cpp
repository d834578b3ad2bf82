#include "ras/pppd/PppdProgram.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <system_error>

namespace ras {

std::optional<PppdProgram> FindPppdProgram(const std::filesystem::path& pppd) {
    struct stat st {};
    std::error_code error;
    const auto path = std::filesystem::canonical(pppd, error);
    if (error || stat(path.c_str(), &st) != 0) return std::nullopt;
    return PppdProgram{.device = st.st_dev, .inode = st.st_ino, .path = path.string(), .group = st.st_gid, .mode = st.st_mode};
}

bool RunsPppd(const std::filesystem::path& proc, pid_t pid, const PppdProgram& pppd, const ProcessCredentials& who) {
    const auto exe = proc / std::to_string(pid) / "exe";
    struct stat st {};
    if (stat(exe.c_str(), &st) == 0) {
        if (st.st_dev == pppd.device && st.st_ino == pppd.inode) return true;
        char target[4096];
        const ssize_t n = readlink(exe.c_str(), target, sizeof target - 1);
        return n > 0 && std::string_view(target, static_cast<std::size_t>(n)) == pppd.path + " (deleted)";
    }
    if (who.effectiveUser != 0) return false;
    if (who.realUser == 0 || (pppd.mode & S_IXOTH) != 0) return true;
    return (pppd.mode & S_IXGRP) != 0 && std::find(who.groups.begin(), who.groups.end(), pppd.group) != who.groups.end();
}

PppdVerdict JudgePppd(const std::filesystem::path& proc, pid_t pid, const std::optional<PppdProgram>& pppd,
                      const ProcessCredentials& who, uid_t user) {
    if (who.realUser != user && who.realUser != 0) return PppdVerdict::AnotherUsers;
    if (!pppd) return PppdVerdict::NotInstalled;
    if (!RunsPppd(proc, pid, *pppd, who)) return PppdVerdict::AnotherProgram;
    return PppdVerdict::Ours;
}

const char* Describe(PppdVerdict verdict) {
    switch (verdict) {
        case PppdVerdict::Ours: return "the machine's pppd, run for this user or root";
        case PppdVerdict::AnotherUsers: return "another user's";
        case PppdVerdict::NotInstalled: return "no pppd program installed";
        case PppdVerdict::AnotherProgram: return "not the machine's pppd program";
    }
    return "?";
}

}  // namespace ras
