#include "LineDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace ras {
namespace {

std::string Reason(std::string_view what, int error) {
    return std::string(what) + ": " + std::generic_category().message(error);
}

std::string OctalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

std::filesystem::path DefaultLineDirectory(const char* runtimeDirectory, uid_t user) {
    if (runtimeDirectory != nullptr && runtimeDirectory[0] == '/') {
        return std::filesystem::path(runtimeDirectory) / "telvarin";
    }
    return "/tmp/telvarin-" + std::to_string(user);
}

UniqueFd OpenLineDirectory(const std::filesystem::path& directory, std::string& why) {
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        why = Reason("it cannot be created", errno);
        return {};
    }
    struct stat seen {};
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
    if ((seen.st_mode & 077) != 0) {
        why = "it has mode " + OctalMode(seen.st_mode) + ", which lets other users in; it must be 0700";
        return {};
    }

    UniqueFd fd(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        why = Reason("it cannot be opened", errno);
        return {};
    }
    // What was opened must be what was examined, not something put in its place since.
    struct stat opened {};
    if (fstat(fd.Get(), &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
        why = "it was replaced while being opened";
        return {};
    }
    return fd;
}

}  // namespace ras
