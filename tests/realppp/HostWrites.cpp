// Runs a command and lists every change its processes make to this machine's files, for the
// real-line test, whose user-mode kernel has this machine's / for its root. Its hostfs works
// through the host's own system calls, made by the kernel's process: fanotify, watching each
// writable file system whole, reports each change with the pid that made it, so the guest's
// are told from what the rest of the machine changes meanwhile (other tests, builds, a
// desktop's session). Watching a whole file system needs CAP_SYS_ADMIN.
//   host_writes --check                                 exits 0 if the watch can be set up, else
//                                                       77, saying why
//   host_writes REPORT [--except PATH]... -- COMMAND...  runs COMMAND; REPORT gets a line for each
//       file changed outside the PATHs, "PATH: created, written", and a line if events were
//       lost; empty when there was nothing. Exits with the command's status (77 if the watch
//       cannot be set up, before running it).
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kCannotWatch = 77;
constexpr unsigned long long kChanges =
    FAN_MODIFY | FAN_ATTRIB | FAN_CREATE | FAN_DELETE | FAN_MOVED_FROM | FAN_MOVED_TO | FAN_ONDIR;

// A mount point as /proc/self/mountinfo writes it: space, tab, newline and backslash in octal.
std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            out.push_back(static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

struct FileSystem {
    std::string mountPoint;
    int fd;  // for opening the directories events name by their handles
    fsid_t fsid;
};

struct Watch {
    int fd = -1;
    std::vector<FileSystem> fileSystems;
    std::string notWatched;  // writable file systems fanotify refused, and why
    // The directories named so far, by their file systems' ids and handles: one removed by
    // the time the events of its files are read is still known.
    std::map<std::string, std::string> directories;
};

// Each writable file system mounted here, marked once: a read-only one cannot be changed.
bool SetUp(Watch& watch, std::string& why) {
    watch.fd = fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK | FAN_UNLIMITED_QUEUE | FAN_REPORT_DFID_NAME,
                             O_RDONLY | O_LARGEFILE);
    if (watch.fd < 0) {
        why = std::string("fanotify_init: ") + std::strerror(errno);
        return false;
    }
    std::ifstream mounts("/proc/self/mountinfo");
    std::set<std::string> devices;
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, options;
        fields >> id >> parent >> device >> root >> point >> options;
        if (options == "ro" || options.rfind("ro,", 0) == 0 || !devices.insert(device).second) continue;
        point = Unescape(point);
        if (fanotify_mark(watch.fd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, kChanges, AT_FDCWD, point.c_str()) != 0) {
            if (point == "/") {
                why = std::string("fanotify_mark /: ") + std::strerror(errno);
                return false;
            }
            // Named once, though a mount may hide another of the same kind there.
            if (watch.notWatched.find(" " + point + " (") == std::string::npos)
                watch.notWatched += " " + point + " (" + std::strerror(errno) + ")";
            continue;
        }
        FileSystem fileSystem{point, open(point.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), {}};
        struct statfs about {};
        if (fileSystem.fd >= 0 && fstatfs(fileSystem.fd, &about) == 0) {
            fileSystem.fsid = about.f_fsid;
            watch.fileSystems.push_back(fileSystem);
        }
    }
    return true;
}

// Whether `pid` is `root` or a process under it, while it still runs; the answers for the
// tree's processes are kept, as one may have ended by the time its last events are read.
bool Under(pid_t pid, pid_t root, std::set<pid_t>& tree) {
    for (pid_t at = pid; at > 1;) {
        if (at == root || tree.contains(at)) {
            tree.insert(pid);
            return true;
        }
        std::ifstream stat("/proc/" + std::to_string(at) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return false;
        // pid (comm) state ppid ...: the command may hold spaces and parentheses.
        std::istringstream after(line.substr(line.rfind(')') + 2));
        char state = 0;
        after >> state >> at;
    }
    return false;
}

std::string DirectoryOf(Watch& watch, const fsid_t& fsid, const file_handle& header, const unsigned char* bytes) {
    std::string key(reinterpret_cast<const char*>(&fsid), sizeof fsid);
    key.append(reinterpret_cast<const char*>(bytes), header.handle_bytes);
    if (const auto known = watch.directories.find(key); known != watch.directories.end()) return known->second;
    if (header.handle_bytes > MAX_HANDLE_SZ) return "(a directory not named)";
    alignas(file_handle) unsigned char storage[sizeof(file_handle) + MAX_HANDLE_SZ];
    auto* handle = reinterpret_cast<file_handle*>(storage);
    handle->handle_bytes = header.handle_bytes;
    handle->handle_type = header.handle_type;
    std::memcpy(handle->f_handle, bytes, header.handle_bytes);
    for (const FileSystem& fileSystem : watch.fileSystems) {
        if (std::memcmp(&fileSystem.fsid, &fsid, sizeof fsid) != 0) continue;
        const int directory = open_by_handle_at(fileSystem.fd, handle, O_PATH | O_CLOEXEC);
        if (directory < 0) break;
        char path[PATH_MAX];
        const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(directory)).c_str(), path, sizeof path);
        close(directory);
        if (length <= 0) break;
        return watch.directories[key] = std::string(path, static_cast<std::size_t>(length));
    }
    return "(a directory gone meanwhile)";
}

std::string KindsOf(unsigned long long mask) {
    static const std::pair<unsigned long long, const char*> kKinds[] = {
        {FAN_CREATE, "created"},    {FAN_MODIFY, "written"},    {FAN_ATTRIB, "attributes changed"},
        {FAN_MOVED_TO, "moved in"}, {FAN_MOVED_FROM, "moved out"}, {FAN_DELETE, "deleted"},
    };
    std::string kinds;
    for (const auto& [bit, kind] : kKinds)
        if (mask & bit) kinds += std::string(kinds.empty() ? "" : ", ") + kind;
    return kinds;
}

struct Changes {
    std::map<std::string, unsigned long long> byPath;
    bool lost = false;
};

bool Excepted(const std::string& path, const std::vector<std::string>& except) {
    return std::ranges::any_of(except, [&](const std::string& prefix) {
        return path.compare(0, prefix.size(), prefix) == 0 && (path.size() == prefix.size() || path[prefix.size()] == '/');
    });
}

// A record of the buffer read, copied out: the kernel packs events and their parts at
// offsets their types' alignment need not divide.
template <class Record>
Record At(const char* from) {
    Record record;
    std::memcpy(&record, from, sizeof record);
    return record;
}

// The changed file an event names: its directory's handle, then its name.
void Take(Watch& watch, const fanotify_event_metadata& event, const char* info, const char* end,
          const std::vector<std::string>& except, Changes& changes) {
    while (info + sizeof(fanotify_event_info_header) <= end) {
        const auto header = At<fanotify_event_info_header>(info);
        if (header.len == 0 || info + header.len > end) return;
        const char* handleAt = info + offsetof(fanotify_event_info_fid, handle);
        if (header.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME && handleAt + sizeof(file_handle) <= info + header.len) {
            const auto fsid = At<fsid_t>(info + offsetof(fanotify_event_info_fid, fsid));
            const auto handle = At<file_handle>(handleAt);
            const auto* bytes = reinterpret_cast<const unsigned char*>(handleAt + sizeof(file_handle));
            const char* name = handleAt + sizeof(file_handle) + handle.handle_bytes;
            std::string path = DirectoryOf(watch, fsid, handle, bytes);
            if (std::strcmp(name, ".") != 0) path += (path == "/" ? "" : "/") + std::string(name);
            if (!Excepted(path, except)) changes.byPath[path] |= event.mask;
        }
        info += header.len;
    }
}

// Takes every event waiting, keeping those of the command's processes.
void Drain(Watch& watch, pid_t command, std::set<pid_t>& tree, const std::vector<std::string>& except,
           Changes& changes) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = read(watch.fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) return;
        const char* end = buffer + length;
        for (const char* at = buffer; at + sizeof(fanotify_event_metadata) <= end;) {
            const auto event = At<fanotify_event_metadata>(at);
            if (event.event_len < sizeof event || at + event.event_len > end) break;
            if (event.mask & FAN_Q_OVERFLOW) changes.lost = true;
            if (Under(event.pid, command, tree)) Take(watch, event, at + event.metadata_len, at + event.event_len, except, changes);
            at += event.event_len;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Watch watch;
    std::string why;
    if (argc == 2 && std::strcmp(argv[1], "--check") == 0) {
        if (SetUp(watch, why)) return 0;
        std::printf("%s\n", why.c_str());
        return kCannotWatch;
    }
    std::vector<std::string> except;
    int at = 2;
    for (; at + 1 < argc && std::strcmp(argv[at], "--except") == 0; at += 2) {
        // As the events name it: the path through no symbolic link.
        char* real = realpath(argv[at + 1], nullptr);
        except.emplace_back(real ? real : argv[at + 1]);
        std::free(real);
    }
    if (argc < 2 || at >= argc || std::strcmp(argv[at], "--") != 0 || at + 1 >= argc) {
        std::fprintf(stderr, "usage: %s --check | REPORT [--except PATH]... -- COMMAND [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    if (!SetUp(watch, why)) {
        std::fprintf(stderr, "host_writes: %s\n", why.c_str());
        return kCannotWatch;
    }
    if (!watch.notWatched.empty()) std::fprintf(stderr, "host_writes: not watched:%s\n", watch.notWatched.c_str());

    const pid_t command = fork();
    if (command == 0) {
        close(watch.fd);
        execvp(argv[at + 1], argv + at + 1);
        std::fprintf(stderr, "host_writes: %s: %s\n", argv[at + 1], std::strerror(errno));
        _exit(127);
    }
    // Not reaped until its last events are read: its pid stays its own meanwhile.
    std::set<pid_t> tree;
    Changes changes;
    for (;;) {
        pollfd events{watch.fd, POLLIN, 0};
        poll(&events, 1, 200);
        Drain(watch, command, tree, except, changes);
        siginfo_t ended{};
        if (waitid(P_PID, static_cast<id_t>(command), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0) break;
    }
    Drain(watch, command, tree, except, changes);  // what it changed as it ended
    int status = 0;
    waitpid(command, &status, 0);

    FILE* report = std::fopen(argv[1], "w");
    if (!report) {
        std::fprintf(stderr, "host_writes: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    for (const auto& [path, mask] : changes.byPath) {
        // What is written to a device, a pipe or a socket changes no file.
        struct stat about {};
        if (mask == FAN_MODIFY && lstat(path.c_str(), &about) == 0 && !S_ISREG(about.st_mode) && !S_ISDIR(about.st_mode))
            continue;
        std::fprintf(report, "%s: %s\n", path.c_str(), KindsOf(mask).c_str());
    }
    if (changes.lost) std::fprintf(report, "(events were lost: not every change was seen)\n");
    std::fclose(report);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
