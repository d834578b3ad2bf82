// Dialing through pppd: the command it is run with, the password on its pipe and nowhere
// else, what each way of failing comes to, what is refused before anything runs, a pppd
// that never answers, and a dial the process is asked to end in the middle of.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <ios>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "PppdTestSupport.h"
#include "ras/pppd/PppdService.h"

namespace {

using namespace std::chrono_literals;

// The tail after "connect-" differs from run to run, so only its length is checked: the value must
// go on for exactly 16 characters past the prefix. A test that also needs the path itself takes it
// from the recorded argument.
bool IsReportPath(const std::string& value, const FakeSystem& system) {
    const std::string prefix = "TELVARIN_REPORT=" + (system / "state").string() + "/connect-";
    return value.starts_with(prefix) && value.size() == prefix.size() + 16;
}

// Lets a test look through all a fake system left on disk, whatever it is called. Links are left
// out, since reading one would read its target, perhaps outside the tree. Pipes and sockets are no
// regular files and drop out too, so that opening one cannot block the test.
std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && !entry.is_symlink()) files.push_back(entry.path());
    }
    return files;
}

// The processes this one is the parent of, zombies included.
std::vector<pid_t> OurChildren() {
    std::vector<pid_t> children;
    const std::string self = std::to_string(getpid());
    // /proc also holds entries such as "self" and "sys"; a process is a directory named by its
    // number, and no such number starts with 0.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.empty() || name[0] < '1' || name[0] > '9') continue;
        // Any process of the machine may end while it is read: the kernel then fails the read.
        std::string stat;
        try {
            // A process gone before its file is opened gives no exception but an empty string,
            // which the search for the bracket below then skips.
            stat = ReadBytes(entry.path() / "stat");
        } catch (const std::ios_base::failure&) {
            continue;
        }
        // The second field is the program's name in brackets, and that name may itself hold spaces
        // and brackets, so the fields are counted from the last ") ". From "12 (a) b) S 7 1" what
        // is left is "S 7 1": state S, parent 7. Splitting at spaces from the start would take the
        // wrong word for the parent.
        const auto close = stat.rfind(") ");
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state, parent;
        fields >> state >> parent;
        if (parent == self) children.push_back(std::atoi(name.c_str()));
    }
    return children;
}

// The numbers open now, to be compared before and after a dial. Reading the directory takes a
// descriptor itself, which shows in the set both times. With 0, 1 and 2 open the set is 0 to 3;
// had a dial leaked one, the second set would be 0 to 4. Another thread opening files meanwhile
// would upset the comparison.
std::set<std::string> OpenDescriptors() {
    std::set<std::string> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) fds.insert(entry.path().filename());
    return fds;
}

// Each test gets its own fake system and a service set up on it. Tests that go through a table of
// cases make a new pair for each case where the records or the state directory of one case would
// blur the next.
class PppdDial : public ::testing::Test {
protected:
    // Fields left out take the defaults of DialFields and are not empty: Dial({.entry = "isp"},
    // ...) still sends a number, a login and a password. A test that wants one missing must give
    // it as "". The dial goes through the member, so a service a test puts there is the one used.
    DWORD Dial(const DialFields& fields, HRASCONN* handle) { return service->Dial(MakeDialParams(fields), handle); }

    // Only the one pppd this dial ran.
    PppdRecord OnlyRecord() {
        // More or fewer runs than one throw, which GoogleTest reports as a failure of the test. An
        // assertion would not do here, as ASSERT macros need a function that returns nothing.
        const auto records = system.Records();
        if (records.size() != 1) throw std::runtime_error(std::to_string(records.size()) + " pppd runs, not one");
        return records[0];
    }

    // Must stay declared before the service: members are set up in this order, and the service
    // takes its options from the system. In reverse order at the end, the service goes while the
    // system's tree is still there.
    FakeSystem system;
    std::shared_ptr<ras::RemoteAccessService> service = ras::MakePppdService(system.Options());
};

TEST_F(PppdDial, RunsPppdCallWithTheLoginAndWaitsForTheLink) {
    system.AddPeer("isp");
    system.Behave("isp", "report chat:  Mar 03 10:00:00 CONNECT 33600/ARQ/V34\ninterface ppp4\n");
    // Left open across exec by someone careless: pppd must not get it.
    const int stray = open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);

    HRASCONN handle(nullptr);
    const DWORD result = Dial({.entry = "isp", .phone = "8 (095) 555-12-34", .user = "guest", .password = "secret"}, &handle);
    close(stray);
    ASSERT_EQ(result, ERROR_SUCCESS);

    const PppdRecord run = OnlyRecord();
    ASSERT_EQ(run.argv.size(), 12u);
    const std::vector<std::string> expected = {(system / "usr/sbin/pppd").string(), "call", "isp", "passwordfd", "3",
                                               "file", "/proc/self/fd/4", "set", run.argv[8], "maxfail", "1", "updetach"};
    EXPECT_EQ(run.argv, expected);
    EXPECT_TRUE(IsReportPath(run.argv[8], system)) << run.argv[8];
    EXPECT_EQ(run.env, std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
    EXPECT_EQ(run.fds, "0 1 2 3 4 ");
    EXPECT_EQ(run.password, "secret");
    EXPECT_EQ(run.options, "user \"guest\"\nset \"TELVARIN_PHONE=8 (095) 555-12-34\"\n");
    EXPECT_EQ(run.settings, (std::map<std::string, std::string>{{"user", "guest"},
                                                                {"TELVARIN_PHONE", "8 (095) 555-12-34"},
                                                                {"TELVARIN_REPORT", run.argv[8].substr(16)}}));

    // The handle names the pppd left running once the first one detached.
    const pid_t daemon = system.DaemonOf(run.pid);
    ASSERT_GT(daemon, 0);
    EXPECT_FALSE(FakeSystem::Running(run.pid));
    const auto connections = service->Connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].handle, handle);
    EXPECT_EQ(connections[0].entryName, "isp");
    EXPECT_EQ(service->State(handle), RASCS_Connected);
    const auto stats = service->Statistics(handle);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->dwBps, 33600u);

    EXPECT_EQ(service->HangUp(handle), ERROR_SUCCESS);
    EXPECT_TRUE(Eventually([&] { return system.Record(run.pid).events.find("terminated") != std::string::npos; }));
    EXPECT_TRUE(Eventually([&] { return service->Connections().empty(); }));
    // The report went with the link.
    EXPECT_TRUE(std::filesystem::is_empty(system / "state"));
}

TEST_F(PppdDial, CallsTheDefaultEntryAndLeavesOutWhatIsNotGiven) {
    system.AddPeer("provider");
    HRASCONN handle(nullptr);
    ASSERT_EQ(Dial({.entry = "", .phone = "", .user = "", .password = ""}, &handle), ERROR_SUCCESS);
    const PppdRecord run = OnlyRecord();
    ASSERT_EQ(run.argv.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(run.argv.begin() + 1, run.argv.begin() + 4),
              (std::vector<std::string>{"call", "provider", "set"}));
    EXPECT_TRUE(IsReportPath(run.argv[4], system));
    EXPECT_EQ(std::vector<std::string>(run.argv.begin() + 5, run.argv.end()), (std::vector<std::string>{"maxfail", "1", "updetach"}));
    EXPECT_FALSE(run.password);
    EXPECT_FALSE(run.options);
    EXPECT_EQ(service->Connections().at(0).entryName, "provider");
}

// Names are Windows-1251 in the program and UTF-8 on the machine.
TEST_F(PppdDial, SpellsNamesAsTheFileSystemDoes) {
    const std::string utf8 = "\xD0\x9C\xD0\xBE\xD0\xB9 \xD0\xBF\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB0\xD0\xB9\xD0\xB4\xD0\xB5\xD1\x80";
    const std::string cp1251 = "\xCC\xEE\xE9 \xEF\xF0\xEE\xE2\xE0\xE9\xE4\xE5\xF0";  // "Мой провайдер"
    // 255 bytes is the longest file name Linux file systems commonly take. The test of refused
    // names uses 256, so the two together pin the limit from both sides.
    const std::string longest(255, 'n');
    for (const std::string& name : {utf8, longest}) system.AddPeer(name);
    HRASCONN handle(nullptr);
    ASSERT_EQ(Dial({.entry = cp1251, .user = "\xEB\xEE\xE3\xE8\xED"}, &handle), ERROR_SUCCESS);  // "логин"
    EXPECT_EQ(OnlyRecord().argv[2], utf8);
    EXPECT_EQ(OnlyRecord().settings.at("user"), "\xD0\xBB\xD0\xBE\xD0\xB3\xD0\xB8\xD0\xBD");
    // The conversion runs both ways: pppd was given the UTF-8 spelling, while the program gets
    // back the bytes it dialed with.
    EXPECT_EQ(service->Connections().at(0).entryName, cp1251);
    ASSERT_EQ(service->HangUp(handle), ERROR_SUCCESS);
    // The second dial waits until the first connection has gone, so that the connection at index 0
    // below can only be the new one.
    ASSERT_TRUE(Eventually([&] { return service->Connections().empty(); }));

    ASSERT_EQ(Dial({.entry = longest}, &handle), ERROR_SUCCESS);
    EXPECT_EQ(service->Connections().at(0).entryName, longest);
}

// A command line is there for every user of the machine to read: the login and the number
// reach pppd in an options file on a pipe instead, written so that pppd reads back exactly
// what was typed, whatever it holds.
TEST_F(PppdDial, KeepsTheLoginAndTheNumberOffTheCommandLine) {
    struct Case {
        const char* what;
        const char* user;
        const char* phone;
    };
    // The characters that would end or change a quoted word in an options file: quotes, a
    // backslash, a comment sign, spaces. The trailing backslash matters most, since unescaped it
    // would swallow the closing quote. The last case has no login but a number, so the options
    // must be written without a user line.
    const Case cases[] = {
        {"plain", "guest", "5551234"},
        {"quotes, a backslash, a comment sign, spaces", R"(a "quoted" \name\ #not a comment)", "8 (095) 555-12-34"},
        {"a trailing backslash", "name\\", "*99#"},
        {"quotes alone", "\"\"", "0,,555 w 1234 p 99!@"},
        {"only a number", "", "5551234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new system for each case, so that the record at index 0 is that of this case's dial.
        FakeSystem fresh;
        const auto line = ras::MakePppdService(fresh.Options());
        fresh.AddPeer("isp");
        HRASCONN handle(nullptr);
        ASSERT_EQ(line->Dial(MakeDialParams({.entry = "isp", .phone = c.phone, .user = c.user}), &handle), ERROR_SUCCESS);
        const PppdRecord run = fresh.Records().at(0);
        if (*c.user != '\0') {
            // Compared as pppd read it back and not as it was written, so the quoting may change
            // so long as the value survives it.
            EXPECT_EQ(run.settings.at("user"), c.user);
        } else {
            EXPECT_FALSE(run.settings.contains("user"));
        }
        EXPECT_EQ(run.settings.at("TELVARIN_PHONE"), c.phone);
        for (const std::string& word : run.argv) {
            // An empty string is found at position 0 of any word, so without this condition the
            // last case would fail on its first argument.
            if (*c.user != '\0') {
                EXPECT_EQ(word.find(c.user), std::string::npos) << word;
            }
            EXPECT_EQ(word.find(c.phone), std::string::npos) << word;
            EXPECT_NE(word, "user");
        }
    }
}

TEST_F(PppdDial, PassesThePasswordOnItsPipeAndNowhereElse) {
    const std::string password = "Zq7-unlikely-elsewhere";
    system.AddPeer("isp");
    system.Behave("isp", "report CONNECT 33600\n");
    testing::internal::CaptureStderr();
    HRASCONN handle(nullptr);
    const DWORD result = Dial({.entry = "isp", .password = password}, &handle);
    // Called for what it might print and not for its answer: the capture is still on, so its
    // messages are searched for the password as well.
    service->Statistics(handle);
    // The capture is ended before the first ASSERT. Were the test left with it on, the next test
    // to capture standard error would run into it.
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(result, ERROR_SUCCESS);

    const PppdRecord run = OnlyRecord();
    EXPECT_EQ(run.password, password);
    const auto holds = [&](const std::string& text) { return text.find(password) != std::string::npos; };
    // Both the arguments and the environment of a process can be read through /proc, so neither
    // may hold the password, not even as part of a word.
    for (const auto& words : {run.argv, run.env}) EXPECT_FALSE(std::any_of(words.begin(), words.end(), holds));
    EXPECT_FALSE(holds(said));
    const auto passwordRecord = system / "records" / std::to_string(run.pid).c_str() / "password";
    // The link has not been hung up, so the files of a live connection are searched too. The fake
    // pppd's own record of what came through the pipe is the one file excused.
    for (const auto& file : FilesUnder(system.Root())) {
        if (file == passwordRecord) continue;
        EXPECT_FALSE(holds(ReadBytes(file))) << file;
        EXPECT_FALSE(holds(file.string())) << file;
    }
}

TEST_F(PppdDial, EndsEachWayOfFailingWithItsError) {
    struct Case {
        const char* what;
        std::string behaviour;
        DWORD expected;
        // What the entry's file holds. One case replaces it with a file that names just a device,
        // and the expected error there comes from that file, as its script is empty and sets no
        // failure.
        std::string_view entry = kPeerEntry;
    };
    // The exit status gives the error, and two statuses are refined by what was said. For 8 the
    // modem's last answer decides: BUSY alone is a busy line, but BUSY followed by CONNECT 9600 is
    // no answer, and words inside the file names of chat's Opening and Closing lines do not count.
    // For 16 a refusal of our own login counts for more than the hang-up after it, while one we
    // refused the peer does not. The long case logs 200 * 1024 = 204800 bytes, beyond the usual
    // 65536 of a Linux pipe, so a dial that read the output only after pppd's end would hang.
    const Case cases[] = {
        {"a fatal error", "outcome exit 1\n", ERROR_UNKNOWN},
        {"an entry without the password plugin", "", ERROR_CORRUPT_PHONEBOOK, "/dev/ttyS0\n"},
        {"pppd not setuid root", "outcome exit 3\n", ERROR_ACCESS_DENIED},
        {"no PPP in the kernel", "outcome exit 4\n", ERROR_DEVICE_DOES_NOT_EXIST},
        {"ended by a signal", "outcome exit 5\n", ERROR_USER_DISCONNECTION},
        {"the port is locked", "outcome exit 6\n", ERROR_PORT_NOT_AVAILABLE},
        {"the port cannot be opened", "outcome exit 7\n", ERROR_PORT_OR_DEVICE},
        {"no answer", "outcome exit 8\n", ERROR_NO_ANSWER},
        {"a busy line", "report chat:  Mar 03 10:00:00 BUSY\noutcome exit 8\n", ERROR_LINE_BUSY},
        {"no carrier", "report NO CARRIER\noutcome exit 8\n", ERROR_NO_CARRIER},
        {"no dial tone", "report NO DIALTONE\noutcome exit 8\n", ERROR_NO_DIALTONE},
        {"busy, then the script gave up", "report BUSY\nreport CONNECT 9600\noutcome exit 8\n", ERROR_NO_ANSWER},
        // chat -v frames its report, and a file's name may hold anything.
        {"busy, as chat -v reports it",
         "report Opening \"/home/NO CARRIER/connect-1\"...\nreport chat:  Dec 15 16:23:18 BUSY\n"
         "report Closing \"/home/NO CARRIER/connect-1\".\noutcome exit 8\n",
         ERROR_LINE_BUSY},
        {"no carrier, as chat -v reports it",
         "report Opening \"/r/connect-1\"...\nreport chat:  Dec 15 16:23:18 NO CARRIER\nreport Closing \"/r/connect-1\".\n"
         "outcome exit 8\n",
         ERROR_NO_CARRIER},
        {"no dial tone, as chat -v reports it",
         "report Opening \"/r/connect-1\"...\nreport chat:  Dec 15 16:23:18 NO DIAL TONE\nreport Closing \"/r/connect-1\".\n"
         "outcome exit 8\n",
         ERROR_NO_DIALTONE},
        {"nothing the modem said, as chat -v reports it",
         "report Opening \"/r/BUSY\"...\nreport Closing \"/r/BUSY\".\noutcome exit 8\n", ERROR_NO_ANSWER},
        {"the pty command", "outcome exit 9\n", ERROR_PORT_OR_DEVICE},
        {"no network protocol", "outcome exit 10\n", ERROR_PPP_NO_PROTOCOLS_CONFIGURED},
        {"the peer did not authenticate", "outcome exit 11\n", ERROR_AUTHENTICATION_FAILURE},
        {"idle", "outcome exit 12\n", ERROR_PORT_DISCONNECTED},
        {"connect time limit", "outcome exit 13\n", ERROR_PORT_DISCONNECTED},
        {"callback", "outcome exit 14\n", ERROR_PORT_DISCONNECTED},
        {"the peer stopped answering", "outcome exit 15\n", ERROR_PPP_TIMEOUT},
        {"the modem hung up", "outcome exit 16\n", ERROR_NO_CARRIER},
        {"a looped-back line", "outcome exit 17\n", ERROR_PPP_LOOPBACK_DETECTED},
        {"the init script", "outcome exit 18\n", ERROR_FROM_DEVICE},
        {"our login refused", "outcome exit 19\n", ERROR_AUTHENTICATION_FAILURE},
        // A provider hangs up once it has refused a login, and pppd exits as for a lost carrier.
        {"our login refused, then the modem hung up", "say PAP authentication failed\nsay Modem hangup\noutcome exit 16\n",
         ERROR_AUTHENTICATION_FAILURE},
        {"our CHAP login refused, then the modem hung up",
         "say CHAP authentication failed: E=691 R=1\nsay Connection terminated.\nsay Modem hangup\noutcome exit 16\n",
         ERROR_AUTHENTICATION_FAILURE},
        {"the peer's login refused by us, then the modem hung up",
         "say PAP peer authentication failed for isp\nsay Modem hangup\noutcome exit 16\n", ERROR_NO_CARRIER},
        // More than a pipe holds is read as it comes, and its end kept.
        {"much logged, then our login refused, then the modem hung up",
         "say " + std::string(std::size_t{200} * 1024, 'x') + "\nsay PAP authentication failed\noutcome exit 16\n", ERROR_AUTHENTICATION_FAILURE},
        {"a status pppd does not give", "outcome exit 42\n", ERROR_UNKNOWN},
        {"detached, and nothing left running", "outcome vanish\n", ERROR_PORT_DISCONNECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem fresh;
        const auto line = ras::MakePppdService(fresh.Options());
        fresh.AddPeer("isp", c.entry);
        fresh.Behave("isp", c.behaviour);
        HRASCONN handle(nullptr);
        EXPECT_EQ(line->Dial(MakeDialParams({.entry = "isp"}), &handle), c.expected);
        // One run also means that a failed dial is not tried again behind the caller's back.
        EXPECT_EQ(fresh.Records().size(), 1u);
        EXPECT_TRUE(line->Connections().empty());
        // The report is removed after a failure too, even where pppd vanished without an exit
        // status that says so.
        EXPECT_TRUE(std::filesystem::is_empty(fresh / "state"));
    }
}

// Why a dial failed, beyond its code: what pppd's exit status says, for the line the
// library writes on standard error.
TEST_F(PppdDial, TellsWhatPppdsExitStatusSays) {
    system.AddPeer("isp");
    HRASCONN handle(nullptr);
    // The detail is that of the latest dial. The four dials go from one failure to another, to a
    // refusal before anything ran, to a success, so a text left over from the dial before would
    // show at the last two.
    system.Behave("isp", "report chat:  Mar 03 10:00:00 BUSY\noutcome exit 8\n");
    EXPECT_EQ(Dial({.entry = "isp"}, &handle), ERROR_LINE_BUSY);
    EXPECT_EQ(service->LastDialDetail(),
              "pppd ended with status 8, the connect script failed (journalctl -t pppd -t chat tells more)");
    system.Behave("isp", "say PAP authentication failed\nsay Modem hangup\noutcome exit 16\n");
    EXPECT_EQ(Dial({.entry = "isp"}, &handle), ERROR_AUTHENTICATION_FAILURE);
    EXPECT_EQ(service->LastDialDetail(),
              "pppd ended with status 16, the modem hung up once the peer had refused our login (journalctl -t pppd -t chat "
              "tells more)");
    EXPECT_EQ(Dial({.entry = "nosuch"}, &handle), ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
    EXPECT_EQ(service->LastDialDetail(), "");  // nothing ran
    system.Behave("isp", "");
    EXPECT_EQ(Dial({.entry = "isp"}, &handle), ERROR_SUCCESS);
    EXPECT_EQ(service->LastDialDetail(), "");
}

// Whether a process has ended: gone, or a zombie waiting for its parent.
bool HasEnded(pid_t pid) {
    std::string stat;
    try {
        stat = ReadBytes("/proc/" + std::to_string(pid) + "/stat");
    } catch (const std::ios_base::failure&) {
        return true;
    }
    const auto close = stat.rfind(") ");
    return close == std::string::npos || stat[close + 2] == 'Z';
}

// A link dialed here that ends by no hang-up of ours says why on standard error, as a
// failed dial does, with pppd's exit status: the pppd it left behind is the service's
// child. The user's own hang-up is no news, and of a link dialed elsewhere no status can be
// known.
TEST(PppdLinkEnd, TellsWhyALinkDialedHereEnded) {
    struct Case {
        const char* what;
        const char* behaviour;
        int signal;          // sent to the pppd left running; 0: hung up through the service
        const char* said;    // how the line begins; empty: nothing said
    };
    const Case cases[] = {
        {"the modem hangs up", "", SIGHUP,
         "telvarin: link isp ended: 679, no carrier; pppd ended with status 16, the modem hung up ("},
        {"the peer stops answering", "on-hangup exit 15\n", SIGHUP,
         "telvarin: link isp ended: 718, the provider stopped answering; pppd ended with status 15, the peer stopped "
         "answering ("},
        {"the peer ends it as agreed", "on-hangup exit 0\n", SIGHUP,
         "telvarin: link isp ended: 668, no connection; pppd ended with status 0 ("},
        {"poff in a terminal", "", SIGTERM, "telvarin: link isp ended: 631, the dial was ended by a signal; pppd ended with status 5, "},
        {"killed outright", "", SIGKILL, "telvarin: link isp ended: 631, the dial was ended by a signal; pppd was ended by signal 9\n"},
        {"the user hangs up here", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem system;
        const auto service = ras::MakePppdService(system.Options());
        system.AddPeer("isp");
        system.Behave("isp", c.behaviour);
        HRASCONN handle(nullptr);
        ASSERT_EQ(service->Dial(MakeDialParams({.entry = "isp"}), &handle), ERROR_SUCCESS);
        const pid_t daemon = system.DaemonOf(system.Records().at(0).pid);
        ASSERT_GT(daemon, 0);

        testing::internal::CaptureStderr();
        if (c.signal == 0) EXPECT_EQ(service->HangUp(handle), ERROR_SUCCESS);
        else EXPECT_TRUE(FakeSystem::Signal(daemon, c.signal));
        EXPECT_TRUE(Eventually([&] { return HasEnded(daemon); }));
        if (c.signal == SIGKILL) {
            // The kernel shows a zombie as one; the fake /proc, which no kill reaches, as gone.
            const auto entry = system / "proc" / std::to_string(daemon).c_str();
            WriteBytes(entry / "stat", "");
            std::filesystem::remove_all(entry);
        }
        EXPECT_TRUE(Eventually([&] { return service->Connections().empty(); }));
        service->Connections();  // a look once it has surely ended
        const std::string said = testing::internal::GetCapturedStderr();
        if (std::string_view(c.said).empty()) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_TRUE(said.starts_with(c.said)) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        }
        EXPECT_TRUE(std::filesystem::is_empty(system / "state"));
    }
}

TEST(PppdLinkEnd, SaysNothingOfALinkDialedElsewhere) {
    FakeSystem system;
    const auto service = ras::MakePppdService(system.Options());
    system.AddPeer("isp");
    // A dial of this service's first, so that it takes the pppds left behind.
    HRASCONN dialed(nullptr);
    ASSERT_EQ(service->Dial(MakeDialParams({.entry = "isp"}), &dialed), ERROR_SUCCESS);
    ASSERT_EQ(service->HangUp(dialed), ERROR_SUCCESS);
    ASSERT_TRUE(Eventually([&] { return service->Connections().empty(); }));

    // pon's: it detaches too, and its pppd is left to this process as well.
    const pid_t pon = system.StartElsewhere({"call", "isp", "updetach"});
    ASSERT_GT(pon, 0);
    const pid_t daemon = system.DaemonOf(pon);
    ASSERT_GT(daemon, 0);
    ASSERT_TRUE(Eventually([&] { return service->Connections().size() == 1; }));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(FakeSystem::Signal(daemon, SIGHUP));
    EXPECT_TRUE(Eventually([&] { return HasEnded(daemon) && service->Connections().empty(); }));
    service->Connections();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// At once, with nothing left behind: no handle, no descriptor, no process.
TEST_F(PppdDial, FailsWhenPppdCannotRun) {
    struct Case {
        const char* what;
        const char* pppd;  // within the tree
        bool entry;
        DWORD expected;
        // Empty for the cases that use a path already in the tree or one that must be missing.
        std::string program = {};  // put at `pppd`, executable
    };
    // The entry's own file stands in for a pppd that exists but may not be executed, which is why
    // that case needs the entry added. The last three are executable and fail only in exec itself.
    // A text with no #! must not be run through a shell, as execvp would do, and for a missing
    // interpreter exec reports "no such file" although the script is there.
    const Case cases[] = {
        {"no such entry", "usr/sbin/pppd", false, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY},
        {"pppd not installed", "usr/sbin/nothing", true, ERROR_DEVICE_DOES_NOT_EXIST},
        {"pppd not ours to run", "etc/ppp/peers/isp", true, ERROR_ACCESS_DENIED},
        {"pppd a directory", "usr/sbin", true, ERROR_ACCESS_DENIED},
        {"pppd a text with no #!", "usr/sbin/text", true, ERROR_DEVICE_DOES_NOT_EXIST, "exec pppd \"$@\"\n"},
        {"pppd cut short", "usr/sbin/cut", true, ERROR_DEVICE_DOES_NOT_EXIST, ReadBytes(FAKE_PPPD_PATH).substr(0, 64)},
        {"pppd a script for no interpreter", "usr/sbin/script", true, ERROR_DEVICE_DOES_NOT_EXIST,
         "#!/nonexistent/sh\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem fresh;
        auto options = fresh.Options();
        options.pppd = fresh / c.pppd;
        if (!c.program.empty()) {
            WriteBytes(options.pppd, c.program);
            // Without the execute bits these cases would end in ERROR_ACCESS_DENIED, before the
            // contents of the file mattered.
            std::filesystem::permissions(options.pppd, std::filesystem::perms(0755));
        }
        const auto line = ras::MakePppdService(options);
        if (c.entry) fresh.AddPeer("isp");
        // Taken once the system and the service are set up, so that whatever they hold open is in
        // both sets and only the dial is measured.
        const auto fdsBefore = OpenDescriptors();
        // A value that is neither null nor likely to be a real handle, so a failed dial that
        // cleared the handle would be noticed as well as one that filled it.
        const HRASCONN untouched(0xC0FFEE);
        HRASCONN handle = untouched;
        EXPECT_EQ(line->Dial(MakeDialParams({.entry = "isp"}), &handle), c.expected);
        EXPECT_EQ(handle, untouched);
        EXPECT_EQ(OpenDescriptors(), fdsBefore);
        // A child that failed in exec and was never waited for would still be listed here as a
        // zombie.
        EXPECT_TRUE(OurChildren().empty());
        EXPECT_TRUE(fresh.Records().empty());
        EXPECT_TRUE(std::filesystem::is_empty(fresh / "state"));
        EXPECT_TRUE(line->Connections().empty());
    }
}

// Killed by someone else while it dials: the dial ends with an error, the pppd is reaped,
// and the line dials again.
TEST_F(PppdDial, EndsADialWhosePppdIsKilledAndDialsAgain) {
    auto options = system.Options();
    // Should the kill go unnoticed, the test fails in seconds rather than minutes.
    options.dialLimit = 10s;
    options.endGrace = 500ms;
    service = ras::MakePppdService(options);
    system.AddPeer("isp");
    system.Behave("isp", "outcome hang\n");

    const auto fdsBefore = OpenDescriptors();  // before the killer, whose reads open files of their own
    pid_t killed = 0;
    // Dial blocks until pppd is up or has failed, so the kill has to come from another thread.
    std::thread killer([&] {
        Eventually([&] {
            const auto records = system.Records();
            // Waits until the record says that pppd is dialing, so that the signal strikes in the
            // middle of the dial and not while the program is still starting.
            if (records.size() != 1 || records[0].events.find("dialing") == std::string::npos) return false;
            killed = records[0].pid;
            return true;
        });
        FakeSystem::Signal(killed, SIGKILL);
    });
    const HRASCONN untouched(0xC0FFEE);
    HRASCONN handle = untouched;
    const DWORD result = Dial({.entry = "isp", .password = "secret"}, &handle);
    // Joined before `killed` is read, as the other thread writes it without a lock. The
    // descriptors are compared after this too, when that thread no longer opens files.
    killer.join();
    ASSERT_GT(killed, 0);
    // The same error as for pppd's own status 5, ended by a signal. Had the death gone unnoticed,
    // the dial would have run into its limit and given ERROR_REQUEST_TIMEOUT.
    EXPECT_EQ(result, ERROR_USER_DISCONNECTION);
    EXPECT_EQ(handle, untouched);
    EXPECT_TRUE(OurChildren().empty()) << "the killed pppd was not reaped";
    EXPECT_EQ(OpenDescriptors(), fdsBefore);
    EXPECT_TRUE(std::filesystem::is_empty(system / "state"));
    // SIGKILL cannot be caught, so a pppd ended by it records nothing. The word would mean that
    // the service had asked it to end first.
    EXPECT_EQ(system.Record(killed).events.find("terminated"), std::string::npos);

    // The kernel drops a process's entry once it is reaped; the fake /proc, as the kernel.
    const auto entry = system / "proc" / std::to_string(killed).c_str();
    WriteBytes(entry / "stat", "");
    std::filesystem::remove_all(entry);
    EXPECT_TRUE(service->Connections().empty());

    system.Behave("isp", "");
    ASSERT_EQ(Dial({.entry = "isp", .password = "secret"}, &handle), ERROR_SUCCESS);
    const auto connections = service->Connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].handle, handle);
    EXPECT_EQ(service->State(handle), RASCS_Connected);
}

// Refused as a failed dial is: an error, and nothing run.
TEST_F(PppdDial, RefusesWhatCannotBeAnEntryANumberOrALogin) {
    struct Case {
        DialFields fields;
        DWORD expected;
    };
    // Declared before the table and kept as a variable, because DialFields holds views and does
    // not keep the characters alive.
    const std::string tooLong(256, 'n');
    // Each row has one thing wrong and is otherwise fit to dial. A name with a slash or ".."
    // anywhere, a leading dash or a control character is no entry; a number may hold no shell,
    // quote or line-end characters; a login may not start with a dash or hold a control character.
    // "gu\test" is "gu", a tab and "est".
    const Case cases[] = {
        {{.entry = "../isp"}, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY},
        {{.entry = "peers/isp"}, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY},
        {{.entry = ".."}, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY},
        {{.entry = "i..sp"}, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY},
        {{.entry = "-isp"}, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY},
        {{.entry = "is\np"}, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY},
        {{.entry = "is\x7Fp"}, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY},
        {{.entry = tooLong}, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY},
        {{.entry = "isp", .phone = "555;reboot"}, ERROR_INVALID_PARAMETER},
        {{.entry = "isp", .phone = "555\r\nATH"}, ERROR_INVALID_PARAMETER},
        {{.entry = "isp", .phone = "$(id)"}, ERROR_INVALID_PARAMETER},
        {{.entry = "isp", .phone = "555\"x"}, ERROR_INVALID_PARAMETER},
        {{.entry = "isp", .phone = "5551234\\T"}, ERROR_INVALID_PARAMETER},
        {{.entry = "isp", .user = "-guest"}, ERROR_INVALID_PARAMETER},
        {{.entry = "isp", .user = "gu\test"}, ERROR_INVALID_PARAMETER},
        {{.entry = "isp", .user = "guest\n"}, ERROR_INVALID_PARAMETER},
    };
    // Every name that can be a file is one, so only the check stands in the way.
    for (const char* name : {"isp", "i..sp", "-isp", "is\np", "is\x7Fp"}) system.AddPeer(name);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fields.entry) + " | " + std::string(c.fields.phone) + " | " + std::string(c.fields.user));
        HRASCONN handle(nullptr);
        EXPECT_EQ(Dial(c.fields, &handle), c.expected);
        EXPECT_FALSE(handle);
    }
    // All the cases share one system, so this covers the whole table: had any of them started
    // pppd, its record would be here.
    EXPECT_TRUE(system.Records().empty());
    EXPECT_TRUE(std::filesystem::is_empty(system / "state"));

    // What a modem's dial string may hold passes.
    HRASCONN handle(nullptr);
    // The other side of the rule, against a check grown too strict: a dash and a space inside a
    // login are fine, though a dash in front is not.
    EXPECT_EQ(Dial({.entry = "isp", .phone = "P8W,*70#+7(095)555-12-34T!@w", .user = "guest-1 x"}, &handle), ERROR_SUCCESS);
}

// A pppd that dials for ever, and whether it ends when asked to (else it is killed).
struct NeverAnswers {
    const char* behaviour;
    bool endsWhenAsked;
};
constexpr NeverAnswers kNeverAnswers[] = {{"outcome hang\n", true}, {"outcome hang-hard\n", false}};

TEST_F(PppdDial, GivesUpOnAPppdThatNeverAnswers) {
    for (const NeverAnswers& c : kNeverAnswers) {
        SCOPED_TRACE(c.behaviour);
        FakeSystem fresh;
        auto options = fresh.Options();
        // Time enough for the fake pppd to start on a loaded machine.
        options.dialLimit = 1500ms;
        options.endGrace = 500ms;
        const auto line = ras::MakePppdService(options);
        fresh.AddPeer("isp");
        fresh.Behave("isp", c.behaviour);
        HRASCONN handle(nullptr);
        EXPECT_EQ(line->Dial(MakeDialParams({.entry = "isp"}), &handle), ERROR_REQUEST_TIMEOUT);
        const auto records = fresh.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_NE(records[0].events.find("dialing"), std::string::npos);
        // Asked to end first; killed when it would not.
        EXPECT_EQ(records[0].events.find("terminated") != std::string::npos, c.endsWhenAsked);
        EXPECT_FALSE(FakeSystem::Running(records[0].pid));
        EXPECT_TRUE(std::filesystem::is_empty(fresh / "state"));
    }
}

// The process is asked to end while pppd dials: the dial ends at once, pppd is ended as a
// hang-up ends it (killed when it would not end), and nothing of the dial is left. Asked
// before the dial, nothing runs.
TEST_F(PppdDial, EndsADialAtOnceWhenTheProcessIsAskedToEnd) {
    DialEnding ending;
    for (const NeverAnswers& c : kNeverAnswers) {
        SCOPED_TRACE(c.behaviour);
        FakeSystem fresh;
        auto options = fresh.Options();
        options.endGrace = 500ms;
        const auto line = ras::MakePppdService(options);
        fresh.AddPeer("isp");
        fresh.Behave("isp", c.behaviour);
        HRASCONN handle(nullptr);
        auto dial = std::async(std::launch::async, [&] { return line->Dial(MakeDialParams({.entry = "isp"}), &handle); });
        ASSERT_TRUE(Eventually([&] {
            const auto records = fresh.Records();
            return records.size() == 1 && records[0].events.find("dialing") != std::string::npos;
        }));
        ending.Ask();
        EXPECT_EQ(dial.get(), ERROR_USER_DISCONNECTION);
        EXPECT_NE(line->LastDialDetail().find("asked to end"), std::string::npos) << line->LastDialDetail();
        const auto records = fresh.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].events.find("terminated") != std::string::npos, c.endsWhenAsked);
        EXPECT_FALSE(FakeSystem::Running(records[0].pid));
        EXPECT_TRUE(std::filesystem::is_empty(fresh / "state"));
        EXPECT_TRUE(OurChildren().empty());

        // Still asked: the next dial runs nothing.
        EXPECT_EQ(line->Dial(MakeDialParams({.entry = "isp"}), &handle), ERROR_USER_DISCONNECTION);
        EXPECT_EQ(fresh.Records().size(), 1u);
        ending.Take();
    }
}

}  // namespace
