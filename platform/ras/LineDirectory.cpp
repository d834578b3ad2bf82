/*
 * Finds the user's line directory and opens it, refusing one that is a link, has another owner or
 * is open to other users. UsersLineDirectory collects the candidate places and
 * DefaultLineDirectory picks a path from them without touching the disk. OpenLineDirectory then
 * creates, examines and opens that path in this order; on failure it returns an empty UniqueFd and
 * puts the reason in `why`.
 */
#include "ras/LineDirectory.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace ras {
namespace {

std::string Reason(std::string_view what, int error) {
    return std::string(what) + ": " + std::generic_category().message(error);
}

std::string OctalMode(mode_t mode) {
    // The mask leaves at most four octal digits, so the text and its terminator fit; a directory's
    // 040755 comes out as "0755".
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The directories a fresh home lacks (~/.local/state), from the top down, for the user alone
// as the XDG base directory rules ask. What cannot be made shows when the directory
// itself cannot be.
void MakeMissing(const std::filesystem::path& path) {
    struct stat seen {};
    // The climb stops at the first ancestor that exists, at an empty path, or at an error other
    // than ENOENT. The directories are then made as the recursion unwinds, each parent before its
    // child.
    if (path.empty() || lstat(path.c_str(), &seen) == 0 || errno != ENOENT) return;
    MakeMissing(path.parent_path());
    mkdir(path.c_str(), 0700);
}

}  // namespace

std::filesystem::path DefaultLineDirectory(const UserPlaces& places) {
    // Relative places are no places, as the XDG base directory rules say.
    const auto absolute = [](const char* path) { return path != nullptr && path[0] == '/'; };
    if (absolute(places.runtimeDirectory)) return std::filesystem::path(places.runtimeDirectory) / "telvarin";
    if (absolute(places.stateHome)) return std::filesystem::path(places.stateHome) / "telvarin";
    if (absolute(places.home)) return std::filesystem::path(places.home) / ".local/state/telvarin";
    // The user id keeps users apart in the shared /tmp: user 1000 gets /tmp/telvarin-1000.
    return "/tmp/telvarin-" + std::to_string(places.user);
}

std::filesystem::path UsersLineDirectory() {
    UserPlaces places{.runtimeDirectory = std::getenv("XDG_RUNTIME_DIR"),
                      .stateHome = std::getenv("XDG_STATE_HOME"),
                      .home = std::getenv("HOME"),
                      .user = getuid()};
    passwd entry{};
    passwd* found = nullptr;
    // pw_dir points into this buffer, so it has to outlive the call to DefaultLineDirectory and is
    // declared outside the branch.
    std::vector<char> buffer(16384);
    if (places.home == nullptr || places.home[0] == '\0') {
        if (getpwuid_r(places.user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
            places.home = found->pw_dir;
        }
    }
    return DefaultLineDirectory(places);
}

UniqueFd OpenLineDirectory(const std::filesystem::path& directory, std::string& why) {
    MakeMissing(directory.parent_path());
    // A directory that already exists is not an error, but it must pass the same checks below as a
    // new one.
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        why = Reason("it cannot be created", errno);
        return {};
    }
    struct stat seen {};
    // lstat reports on a link itself, where stat would follow it and hide it from the next test.
    if (lstat(directory.c_str(), &seen) != 0) {
        why = Reason("it cannot be examined", errno);
        return {};
    }
    if (S_ISLNK(seen.st_mode)) {
        why = "it is a symbolic link";
        return {};
    }
    if (!S_ISDIR(seen.st_mode)) {
        why = "it is not a directory";
        return {};
    }
    if (seen.st_uid != getuid()) {
        why = "it belongs to user " + std::to_string(seen.st_uid) + ", not to " + std::to_string(getuid());
        return {};
    }
    // Any group or other bit is enough to refuse: 0750 leaves 050, while 0700 leaves 0.
    if ((seen.st_mode & 077) != 0) {
        why = "it has mode " + OctalMode(seen.st_mode) + ", which lets other users in; it must be 0700";
        return {};
    }

    // O_NOFOLLOW makes the open fail if a link has taken the directory's place since lstat, and
    // O_CLOEXEC keeps the descriptor out of programs this process executes.
    UniqueFd fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        why = Reason("it cannot be opened", errno);
        return {};
    }
    // What was opened must be what was examined, not something put in its place since.
    struct stat opened {};
    // Device and inode together identify the directory, so a match carries the owner and mode
    // checks over to the descriptor.
    if (fstat(fd.Get(), &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
        why = "it was replaced while being opened";
        return {};
    }
    return fd;
}

}  // namespace ras
