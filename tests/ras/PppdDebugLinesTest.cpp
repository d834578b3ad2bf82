// With the pppd channel on, the service says what it saw: a scan and what made it, each pppd
// adopted or passed over and why; with the ras channel on, what the client's operations were
// asked and answered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PppdTestSupport.h"
#include "debug/DebugChannels.h"
#include "ras/CurrentService.h"
#include "ras/pppd/PppdService.h"

namespace {

namespace fs = std::filesystem;

// The sink is a plain function with no context to carry, so what it hears is kept in a global;
// each line is copied into a string as it arrives.
std::vector<std::string> g_lines;
void Keep(const char* line) { g_lines.emplace_back(line); }

class DebugLines : public testing::Test {
protected:
    // Each test starts with no kept lines and every channel off, and turns on only the channel it
    // checks.
    void SetUp() override {
        g_lines.clear();
        debug::SetChannels(0);
        debug::SetSink(Keep);
    }
    // Detaching the sink keeps later tests in the same process from adding to these lines.
    void TearDown() override {
        debug::SetChannels(0);
        debug::SetSink(nullptr);
    }

    static bool Said(const std::string& words) {
        return std::any_of(g_lines.begin(), g_lines.end(), [&](const std::string& line) { return line.find(words) != std::string::npos; });
    }
    static std::string All() {
        std::string all;
        for (const std::string& line : g_lines) all += line + "\n";
        return all;
    }
};

// A process of the fake /proc named pppd, run by `user`, running `exe`.
void AddPppd(const FakeSystem& system, pid_t pid, uid_t user, const fs::path& exe) {
    const auto dir = system / "proc" / std::to_string(pid).c_str();
    fs::create_directories(dir);
    // The 22nd field, the start time, is 777 for each process made here.
    WriteBytes(dir / "stat", std::to_string(pid) + " (pppd) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 777 0 0\n");
    WriteBytes(dir / "comm", "pppd\n");
    // Real, effective, saved and filesystem user IDs, all the same.
    const std::string uid = std::to_string(user) + "\t" + std::to_string(user) + "\t" + std::to_string(user) + "\t" + std::to_string(user);
    WriteBytes(dir / "status", "Name:\tpppd\nUid:\t" + uid + "\nGid:\t0\t0\t0\t0\nGroups:\t\n");
    // The length is given because the arguments are separated by NULs: 5 + 5 + 4 = 14 bytes.
    // Without it the view would end after "pppd".
    WriteBytes(dir / "cmdline", std::string_view("pppd\0call\0isp\0", 14));
    fs::create_symlink(exe, dir / "exe");
}

TEST_F(DebugLines, APppdAdoptedAndOnesPassedOverSayWhy) {
    FakeSystem system;
    // These process IDs lie above Linux's highest possible one, 4194304, so no real process can
    // share them.
    AddPppd(system, 6'000'001, getuid(), FAKE_PPPD_PATH);
    AddPppd(system, 6'000'002, getuid() + 1, FAKE_PPPD_PATH);
    // This one is also called pppd in comm and cmdline and has the right user; only its exe link
    // sets it apart.
    WriteBytes(system / "usr/sbin/pppdump", "#!/bin/false\n");
    AddPppd(system, 6'000'003, getuid(), system / "usr/sbin/pppdump");
    const auto service = ras::MakePppdService(system.Options());

    service->Connections();
    EXPECT_TRUE(g_lines.empty()) << "off, yet said:\n" << All();

    debug::SetChannels(static_cast<unsigned>(debug::Channel::Pppd));
    // A new service, because the first has already scanned and "first look" is expected below.
    const auto again = ras::MakePppdService(system.Options());
    ASSERT_EQ(again->Connections().size(), 1U);
    EXPECT_TRUE(Said("scan of ")) << All();
    EXPECT_TRUE(Said("first look")) << All();
    EXPECT_TRUE(Said("pppd 6000001 (user " + std::to_string(getuid()) + ") adopted as link")) << All();
    EXPECT_TRUE(Said("pppd 6000002 (user " + std::to_string(getuid() + 1) + ") passed over: another user's")) << All();
    EXPECT_TRUE(Said("pppd 6000003 (user " + std::to_string(getuid()) + ") passed over: not the machine's pppd program"))
        << All();
    // Searching backwards from position 0 matches only at the start, so a line from another
    // channel fails here.
    for (const std::string& line : g_lines) EXPECT_EQ(line.rfind("telvarin[pppd]: ", 0), 0U) << line;
}

TEST_F(DebugLines, TheClientsOperationsSayWhatTheyWereAskedAndAnswered) {
    FakeSystem system;
    AddPppd(system, 6'000'001, getuid(), FAKE_PPPD_PATH);
    // Turned on before the service is put in, since that step's own line is checked too.
    debug::SetChannels(static_cast<unsigned>(debug::Channel::Ras));
    ras::UseService(ras::MakePppdService(system.Options()));
    RASCONN connections[4]{};
    // Only the first element needs its size set; the buffer's size is that of all four, in bytes.
    connections[0].dwSize = sizeof(RASCONN);
    DWORD size = sizeof connections;
    DWORD count = 0;
    EXPECT_EQ(RasEnumConnectionsA(connections, &size, &count), ERROR_SUCCESS);
    RASCONNSTATUS status{};
    status.dwSize = sizeof status;
    EXPECT_EQ(RasGetConnectStatusA(HRASCONN(nullptr), &status), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RasHangUpA(HRASCONN(nullptr)), ERROR_INVALID_HANDLE);
    // The service works on this test's fake system, so it must not stay current after the test.
    ras::UseService(nullptr);
    EXPECT_TRUE(Said("telvarin[ras]: current service: one put in by the caller")) << All();
    EXPECT_TRUE(Said("telvarin[ras]: RasEnumConnections: room for " + std::to_string(sizeof connections) + " bytes, 1 links"))
        << All();
    EXPECT_TRUE(Said("telvarin[ras]: RasHangUp 0: " + std::to_string(ERROR_INVALID_HANDLE))) << All();
}

}  // namespace
