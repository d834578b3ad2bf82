#include "ras/LineDirectory.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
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

// Whether `path` is a directory of the user's, following links as every use of it will.
bool IsUsersDirectory(const std::filesystem::path& path, uid_t user) {
    struct stat seen {};
    return stat(path.c_str(), &seen) == 0 && S_ISDIR(seen.st_mode) && seen.st_uid == user;
}

// The part of a path that is there, and the names still missing below it.
struct Way {
    std::filesystem::path there;
    std::vector<std::filesystem::path> missing;
};

// The way to `path`, when it is root's and the user's alone: each part of it that is there,
// as it stands (a link too), is one of theirs, so that no one else can lead the path
// elsewhere. Nothing, with why in `why`, when a part is another user's.
std::optional<Way> WayTo(const std::filesystem::path& path, uid_t user, std::string& why) {
    Way way{.there = path.is_absolute() ? "/" : ".", .missing = {}};
    for (const auto& part : path.relative_path()) {
        if (part.empty()) continue;
        struct stat seen {};
        if (!way.missing.empty() || lstat((way.there / part).c_str(), &seen) != 0) {
            way.missing.push_back(part);
            continue;
        }
        if (seen.st_uid != 0 && seen.st_uid != user) {
            why = "it is under " + (way.there / part).string() + ", which belongs to user " +
                  std::to_string(seen.st_uid) + ", not to " + std::to_string(user);
            return std::nullopt;
        }
        way.there /= part;
    }
    return way;
}

// Whether a directory that may still have to be made would be made in one of the user's.
bool WouldBeUsers(const std::filesystem::path& path, uid_t user) {
    std::string ignored;
    const auto way = WayTo(path, user, ignored);
    return way && IsUsersDirectory(way->there, user);
}

// A directory is made in one of the user's own, or in one like /tmp: root's, with the
// sticky bit, where no one can take away or replace another's names.
bool MayMakeIn(const struct stat& place, uid_t user) {
    return S_ISDIR(place.st_mode) && (place.st_uid == user || (place.st_uid == 0 && (place.st_mode & S_ISVTX) != 0));
}

// The directories missing from `directory` (a fresh home lacks ~/.local/state), from the top
// down, for the user alone as the XDG base directory rules ask. Each is made in the one
// above it as opened and checked, and opened without following a link, so that no one can
// lead the making elsewhere; none is made under a directory of another user's, such as the
// home of the user whose environment root was started with. What is there already is
// examined by the caller.
bool MakeMissing(const std::filesystem::path& directory, std::string& why) {
    const uid_t user = geteuid();
    auto way = WayTo(directory, user, why);
    if (!way) return false;
    if (way->missing.empty()) return true;

    UniqueFd parent(open(way->there.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const std::filesystem::path& name : way->missing) {
        struct stat opened {};
        if (!parent || fstat(parent.Get(), &opened) != 0) {
            why = Reason("it cannot be created, as " + way->there.string() + " cannot be opened", errno);
            return false;
        }
        if (!MayMakeIn(opened, user)) {
            why = "it would be made in " + way->there.string() + ", which belongs to user " +
                  std::to_string(opened.st_uid) + ", not to " + std::to_string(user);
            return false;
        }
        if (mkdirat(parent.Get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
            why = Reason("it cannot be created", errno);
            return false;
        }
        way->there /= name;
        parent = UniqueFd(openat(parent.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return true;
}

// The machine's id as systemd and D-Bus keep it: 32 hexadecimal digits and a newline. A
// fresh image's empty file, or systemd's "uninitialized", is none.
std::optional<std::string> MachineIdIn(const char* file) {
    constexpr ssize_t kDigits = 32;
    const UniqueFd fd(open(file, O_RDONLY | O_CLOEXEC));
    char text[kDigits + 2];
    ssize_t n = -1;
    if (fd) {
        do n = read(fd.Get(), text, sizeof text);
        while (n < 0 && errno == EINTR);
    }
    if (n != kDigits + 1 || text[kDigits] != '\n') return std::nullopt;
    std::string id(text, static_cast<std::size_t>(kDigits));
    const bool hex = std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    if (!hex) return std::nullopt;
    return id;
}

}  // namespace

std::string ThisMachine() {
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        if (auto id = MachineIdIn(file)) return *id;
    }
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    const std::string_view host(name);
    const bool fit = !host.empty() && host[0] != '.' && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    });
    return fit ? std::string(host) : std::string();
}

std::filesystem::path DefaultLineDirectory(const UserPlaces& places) {
    // Relative places are no places, as the XDG base directory rules say.
    const auto absolute = [](const char* path) { return path != nullptr && path[0] == '/'; };
    // The runtime directory is the session's, on this machine alone.
    if (absolute(places.runtimeDirectory) && IsUsersDirectory(places.runtimeDirectory, places.user)) {
        return std::filesystem::path(places.runtimeDirectory) / "telvarin";
    }
    if (places.machine != nullptr && places.machine[0] != '\0') {
        const auto line = std::filesystem::path("telvarin") / places.machine;
        if (absolute(places.stateHome) && WouldBeUsers(places.stateHome, places.user)) {
            return std::filesystem::path(places.stateHome) / line;
        }
        for (const char* home : {places.home, places.accountHome}) {
            if (absolute(home) && IsUsersDirectory(home, places.user)) {
                return std::filesystem::path(home) / ".local/state" / line;
            }
        }
    }
    return "/tmp/telvarin-" + std::to_string(places.user);
}

std::filesystem::path UsersLineDirectory() {
    const std::string machine = ThisMachine();
    UserPlaces places{.runtimeDirectory = std::getenv("XDG_RUNTIME_DIR"),
                      .stateHome = std::getenv("XDG_STATE_HOME"),
                      .home = std::getenv("HOME"),
                      .machine = machine.c_str(),
                      .user = geteuid()};
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(places.user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        places.accountHome = found->pw_dir;
    }
    return DefaultLineDirectory(places);
}

UniqueFd OpenLineDirectory(const std::filesystem::path& directory, std::string& why) {
    if (!MakeMissing(directory, why)) return {};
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
    if (seen.st_uid != geteuid()) {
        why = "it belongs to user " + std::to_string(seen.st_uid) + ", not to " + std::to_string(geteuid());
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
