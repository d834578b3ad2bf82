// The real pppd takes the options a dial of ours gives it, with our example entry, run as a
// member of dip who is not root. With no PPP in the kernel pppd stops at /dev/ppp (exit
// status 4) once every option is read; an option it refused would end it with status 2
// first. Nothing is dialed: pppd never gets as far as the port or the connect script.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "LineTestSupport.h"
#include "ras/pppd/PppdService.h"

namespace {

constexpr char kPppd[] = "/usr/sbin/pppd";
constexpr char kEntry[] = "telvarin-check";

enum ChildFailure { kNoNamespace = 10, kNoPrivateRoot = 11, kNoMount = 12, kNoUser = 13 };

TEST(RealPppd, TakesTheOptionsOfADial) {
    if (access(kPppd, F_OK) != 0) GTEST_SKIP() << kPppd << " is not installed (the package ppp)";
    if (access("/dev/ppp", F_OK) == 0) {
        GTEST_SKIP() << "this kernel has PPP: pppd would go on past /dev/ppp, so it is not run here";
    }
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give pppd our entry in a private /etc/ppp/peers";
    const group* dip = getgrnam("dip");
    const passwd* nobody = getpwnam("nobody");
    if (dip == nullptr || nobody == nullptr) GTEST_SKIP() << "no group dip or no user nobody";

    // Our example entry, but on /dev/null: no serial port is ever opened, whatever happens.
    std::string entry = ReadBytes(TELVARIN_EXAMPLES "/peers/telvarin");
    const auto device = entry.find("\n/dev/ttyS0\n");
    ASSERT_NE(device, std::string::npos);
    entry.replace(device + 1, 10, "/dev/null");
    TemporaryDirectory peers;
    WriteBytes(peers / kEntry, entry);
    std::filesystem::permissions(peers.Path(), std::filesystem::perms(0755));
    std::filesystem::permissions(peers / kEntry, std::filesystem::perms(0644));

    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(answer[0]);
        // Our entry is seen by this process and pppd alone, as the machine's own phone book.
        if (unshare(CLONE_NEWNS) != 0) _exit(kNoNamespace);
        // Private, or the entry would show through to the machine's own namespace.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(kNoPrivateRoot);
        if (mount(peers.Path().c_str(), "/etc/ppp/peers", nullptr, MS_BIND, nullptr) != 0) _exit(kNoMount);
        const gid_t groups[] = {dip->gr_gid};
        if (setgroups(1, groups) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(kNoUser);
        char state[] = "/tmp/telvarin-pppd-check-XXXXXX";
        if (mkdtemp(state) == nullptr) _exit(kNoUser);
        ras::PppdServiceOptions options;
        options.stateDirectory = state;
        const auto service = ras::MakePppdService(options);
        HRASCONN handle(nullptr);
        const DWORD result = service->Dial(
            MakeDialParams({.entry = kEntry, .phone = "8 (095) 555-12-34", .user = "guest", .password = "secret"}), &handle);
        rmdir(state);
        (void)!write(answer[1], &result, sizeof result);
        _exit(0);
    }
    close(answer[1]);
    DWORD result = 0;
    const bool answered = read(answer[0], &result, sizeof result) == sizeof result;
    close(answer[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!answered && WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) {
        GTEST_SKIP() << "no private mount namespace here (CAP_SYS_ADMIN)";
    }
    if (!answered && WIFEXITED(status) && WEXITSTATUS(status) == kNoPrivateRoot) {
        GTEST_SKIP() << "/ is not a mount point here (a chroot?), so the entry could not be kept private";
    }
    ASSERT_TRUE(answered) << "the checking process ended with status " << status;
    EXPECT_EQ(result, ERROR_DEVICE_DOES_NOT_EXIST) << "pppd's exit status 4, at /dev/ppp; 625 is status 2, an option refused";
}

}  // namespace
