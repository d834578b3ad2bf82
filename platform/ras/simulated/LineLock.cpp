#include "ras/simulated/LineLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "ras/LineDirectory.h"

namespace ras {
namespace {

constexpr char kStateFile[] = "line";
constexpr char kNewStateFile[] = "line.new";
constexpr char kLockFile[] = "line.lock";
// Non-blocking opens: a pipe put in place of a file must not stop the caller.
constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

std::string Reason(std::string_view what, int error) {
    return std::string(what) + ": " + std::generic_category().message(error);
}

bool Lock(int fd, int operation) {
    while (flock(fd, operation) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool IsPlainFile(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

LineLock::LineLock(std::filesystem::path directory, UniqueFd directoryFd, UniqueFd lockFd)
    : directory_(std::move(directory)), directoryFd_(std::move(directoryFd)), lockFd_(std::move(lockFd)) {}

std::optional<LineLock> LineLock::Take(const std::filesystem::path& directory, Mode mode, std::string& why) {
    UniqueFd directoryFd = OpenLineDirectory(directory, why);
    if (!directoryFd) return std::nullopt;
    UniqueFd lockFd(openat(directoryFd.Get(), kLockFile, O_RDWR | O_CREAT | kOpenFlags, 0600));
    if (!lockFd) {
        why = Reason("its lock file cannot be opened", errno);
        return std::nullopt;
    }
    if (!IsPlainFile(lockFd.Get())) {
        why = "its lock file is not a plain file";
        return std::nullopt;
    }
    if (!Lock(lockFd.Get(), mode == Mode::Shared ? LOCK_SH : LOCK_EX)) {
        why = Reason("its lock file cannot be locked", errno);
        return std::nullopt;
    }
    return LineLock(directory, std::move(directoryFd), std::move(lockFd));
}

bool LineLock::MakeExclusive(std::string& why) {
    // flock converts a lock by dropping it first; doing so openly keeps that in view.
    if (!Lock(lockFd_.Get(), LOCK_UN) || !Lock(lockFd_.Get(), LOCK_EX)) {
        why = Reason("its lock file cannot be locked", errno);
        return false;
    }
    return true;
}

std::optional<std::string> LineLock::ReadState(UniqueFd* file) const {
    UniqueFd fd(openat(directoryFd_.Get(), kStateFile, O_RDONLY | kOpenFlags));
    if (!fd || !IsPlainFile(fd.Get())) return std::nullopt;
    std::string text(kLargestLineState + 1, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        const ssize_t n = read(fd.Get(), text.data() + size, text.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    if (size > kLargestLineState) return std::nullopt;
    text.resize(size);
    if (file) *file = std::move(fd);
    return text;
}

bool LineLock::WriteState(std::string_view text, std::string& why) const {
    const int dir = directoryFd_.Get();
    // Whatever an earlier writer left behind goes first, so the open below makes a new file
    // and never follows a link someone put there.
    if (!ClearAway(kNewStateFile)) {
        why = Reason("the new state file cannot be cleared away", errno);
        return false;
    }
    {
        const UniqueFd fd(openat(dir, kNewStateFile, O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0600));
        if (!fd || !WriteAll(fd.Get(), text)) {
            why = Reason("the new state cannot be written", errno);
            unlinkat(dir, kNewStateFile, 0);
            return false;
        }
    }
    if (renameat(dir, kNewStateFile, dir, kStateFile) == 0) return true;
    // A directory where the state file belongs: rename does not replace one.
    if ((errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST) && ClearAway(kStateFile) &&
        renameat(dir, kNewStateFile, dir, kStateFile) == 0) {
        return true;
    }
    why = Reason("the state file cannot be replaced", errno);
    unlinkat(dir, kNewStateFile, 0);
    return false;
}

// The directory is the user's own and no one else's, so whatever stands in a name of ours is
// a leftover of ours or a mistake of the user's, and goes with everything in it.
bool LineLock::ClearAway(const char* name) const {
    if (unlinkat(directoryFd_.Get(), name, 0) == 0 || errno == ENOENT) return true;
    if (errno != EISDIR) return false;
    std::error_code error;
    std::filesystem::remove_all(directory_ / name, error);
    if (error) errno = error.value();
    return !error;
}

}  // namespace ras
