// The links NetworkManager runs, against python3-dbusmock's NetworkManager on a private
// system bus (NetworkManagerMock.py): listed once, by their connections' names, with their
// interfaces' counters, and ended through NetworkManager.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "NetworkManagerMock.h"
#include "PppdTestSupport.h"
#include "ras/pppd/PppdService.h"
#include "text/Cp1251.h"

namespace {

std::map<std::string, HRASCONN> ByUtf8Name(ras::RemoteAccessService& service) {
    std::map<std::string, HRASCONN> links;
    for (const auto& entry : service.Connections()) links.emplace(text::ToUtf8(entry.entryName), entry.handle);
    return links;
}

std::set<std::string> Names(const std::map<std::string, HRASCONN>& links) {
    std::set<std::string> names;
    for (const auto& [name, handle] : links) names.insert(name);
    return names;
}

// What NetworkManager runs that is a dial-up link: PPPoE, mobile broadband, a pppd VPN.
const std::set<std::string> kDialUpLinks = {"Ростелеком PPPoE", "МТС Интернет", "Skylink", "Office L2TP"};

class NetworkManagerLinks : public ::testing::Test {
protected:
    NetworkManagerLinks() {
        // The interfaces NetworkManager's links are on, with counters of their own; ppp9 is
        // the NetworkManager pppd's, which writes its own.
        for (const auto& [interface, rx, tx] : {std::tuple{"wwan9", "48213", "9120"}, std::tuple{"ppp10", "5000001", "77"}}) {
            const auto device = system / "sys/class/net" / interface;
            std::filesystem::create_directories(device / "statistics");
            WriteBytes(device / "operstate", "unknown\n");
            WriteBytes(device / "statistics/rx_bytes", std::string(rx) + "\n");
            WriteBytes(device / "statistics/tx_bytes", std::string(tx) + "\n");
        }
    }

    // NetworkManager's own pppd for its PPPoE connection, with those of the arguments the
    // real NetworkManager 1.42 gives it (seen in the real-line test's guest) that say whose
    // it is, in its order: no call, no linkname, its plugin by its full path.
    pid_t StartNetworkManagersPppd() {
        system.Behave("nic-veth0", "interface ppp9\n");
        return system.StartElsewhere({"nodetach", "user", "bob", "plugin", "rp-pppoe.so", "nic-veth0", "ipparam",
                                      "/org/freedesktop/NetworkManager/PPP/3", "plugin",
                                      "/usr/lib/pppd/2.4.9/nm-pppd-plugin.so"});
    }

    ras::PppdServiceOptions Options() {
        auto options = system.Options();
        options.systemBus = mock.Address();
        return options;
    }

    NetworkManagerMock mock;
    FakeSystem system;
};

std::uint64_t CounterIn(const std::filesystem::path& file) { return std::stoull(ReadBytes(file)); }

TEST_F(NetworkManagerLinks, ListsEachLinkOnceByItsConnectionsNameWithItsInterfacesCounters) {
    ASSERT_FALSE(mock.Address().empty());
    ASSERT_GT(StartNetworkManagersPppd(), 0);
    const auto service = ras::MakePppdService(Options());
    // A bus with no NetworkManager on it: the pppd is listed as any other.
    EXPECT_EQ(Names(ByUtf8Name(*service)), std::set<std::string>{"PPPoE veth0"});

    // Its Ethernet port, at 1 Gb/s; its pid file written a minute and a half ago.
    const auto port = system / "sys/class/net/veth0";
    std::filesystem::create_directories(port);
    WriteBytes(port / "flags", "0x1003\n");
    WriteBytes(port / "speed", "1000\n");
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(system / "run/ppp9.pid"); }));
    std::filesystem::last_write_time(system / "run/ppp9.pid",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::seconds(90));

    ASSERT_EQ(mock.Ask("nm"), "ok");
    ASSERT_TRUE(Eventually([&] { return Names(ByUtf8Name(*service)) == kDialUpLinks; }));
    const auto links = ByUtf8Name(*service);
    const std::map<std::string, std::string> interfaces = {
        {"Ростелеком PPPoE", "ppp9"}, {"МТС Интернет", "wwan9"}, {"Office L2TP", "ppp10"}};
    for (const auto& [name, interface] : interfaces) {
        SCOPED_TRACE(name);
        EXPECT_EQ(service->State(links.at(name)), RASCS_Connected);
        const auto stats = service->Statistics(links.at(name));
        ASSERT_TRUE(stats);
        const auto device = system / "sys/class/net" / interface.c_str();
        EXPECT_EQ(stats->dwBytesRcved, CounterIn(device / "statistics/rx_bytes"));
        EXPECT_EQ(stats->dwBytesXmited, CounterIn(device / "statistics/tx_bytes"));
    }
    // The PPPoE link runs at its Ethernet port's speed, and has been up since its pppd wrote
    // its pid file, long before this service first saw it; a modem's link, with no pppd of
    // its own, tells no speed and counts from when it was first seen.
    const auto pppoe = service->Statistics(links.at("Ростелеком PPPoE"));
    const auto modem = service->Statistics(links.at("МТС Интернет"));
    ASSERT_TRUE(pppoe && modem);
    EXPECT_EQ(pppoe->dwBps, 1'000'000'000U);
    EXPECT_GE(pppoe->dwConnectDuration, 90'000U);
    EXPECT_LT(pppoe->dwConnectDuration, 120'000U);
    EXPECT_EQ(modem->dwBps, 0U);
    EXPECT_LT(modem->dwConnectDuration, 60'000U);
    // One still activating is dialing, with no counters yet.
    EXPECT_EQ(service->State(links.at("Skylink")), RASCS_ConnectDevice);
    EXPECT_FALSE(service->Statistics(links.at("Skylink")));
    // The same active connection keeps its handle.
    EXPECT_EQ(ByUtf8Name(*service), links);

    // Once NetworkManager has left the bus, its links go and its pppd is as any other again.
    ASSERT_EQ(mock.Ask("gone"), "ok");
    EXPECT_TRUE(Eventually([&] { return Names(ByUtf8Name(*service)) == std::set<std::string>{"PPPoE veth0"}; }));
}

TEST_F(NetworkManagerLinks, HangsUpByDeactivatingTheActiveConnection) {
    ASSERT_EQ(mock.Ask("nm"), "ok");
    const auto service = ras::MakePppdService(Options());
    const auto links = ByUtf8Name(*service);
    ASSERT_EQ(Names(links), kDialUpLinks);

    testing::internal::CaptureStderr();
    EXPECT_EQ(service->HangUp(links.at("МТС Интернет")), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(mock.Ask("links"), "Ростелеком PPPoE\tSkylink\tOffice L2TP\tOffice WireGuard\tWired connection 1");
    // Gone at the next look, and its handle with it; its end is the user's own, and no news.
    EXPECT_EQ(Names(ByUtf8Name(*service)), (std::set<std::string>{"Ростелеком PPPoE", "Skylink", "Office L2TP"}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(service->State(links.at("МТС Интернет")));
    EXPECT_EQ(service->HangUp(links.at("МТС Интернет")), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(NetworkManagerLinks, AHangUpNetworkManagerRefusesSaysWhyOnStandardError) {
    ASSERT_EQ(mock.Ask("nm"), "ok");
    ASSERT_EQ(mock.Ask("refuse"), "ok");
    const auto service = ras::MakePppdService(Options());
    const auto links = ByUtf8Name(*service);
    ASSERT_EQ(Names(links), kDialUpLinks);

    testing::internal::CaptureStderr();
    EXPECT_EQ(service->HangUp(links.at("Ростелеком PPPoE")), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "telvarin: hanging up Ростелеком PPPoE failed: 5; NetworkManager: Not authorized to deactivate "
              "connections (org.freedesktop.NetworkManager.PermissionDenied)\n");
    EXPECT_EQ(Names(ByUtf8Name(*service)), kDialUpLinks);
    EXPECT_EQ(service->State(links.at("Ростелеком PPPoE")), RASCS_Connected);
}

// What the program says on standard error while `step` runs.
std::string StderrOf(const std::function<void()>& step) {
    testing::internal::CaptureStderr();
    step();
    return testing::internal::GetCapturedStderr();
}

struct EndCase {
    const char* link;
    const char* deviceReason;  // 0: its device did not fail
    const char* activeReason;
    const char* line;  // said when it is gone; empty: nothing
};

// NetworkManager's reasons as 1.42 gives them: a link on a device is "device disconnected",
// and its device's failure tells why; a VPN's own reason tells it. One never up has not ended.
const EndCase kEnds[] = {
    {"Ростелеком PPPoE", "13", "3",
     "telvarin: link Ростелеком PPPoE ended: 668, no connection; NetworkManager: the PPP link disconnected (device "
     "reason 13)\n"},
    {"МТС Интернет", "40", "3",
     "telvarin: link МТС Интернет ended: 606, the network port is down (no cable, or not brought up); NetworkManager: "
     "the carrier of the network port is gone (no cable) (device reason 40)\n"},
    {"Office L2TP", "0", "4",
     "telvarin: link Office L2TP ended: 668, no connection; NetworkManager: the VPN service stopped (reason 4)\n"},
    {"Skylink", "25", "3", ""},
};

TEST_F(NetworkManagerLinks, ALinkNetworkManagerEndsSaysWhyOnStandardError) {
    ASSERT_EQ(mock.Ask("nm"), "ok");
    const auto service = ras::MakePppdService(Options());
    ASSERT_EQ(Names(ByUtf8Name(*service)), kDialUpLinks);
    for (const EndCase& c : kEnds) {
        SCOPED_TRACE(c.link);
        ASSERT_EQ(mock.Ask((std::string("end\t") + c.link + "\t" + c.deviceReason + "\t" + c.activeReason).c_str()), "ok");
        std::string said;
        EXPECT_TRUE(Eventually([&] {
            // The look that learns of the end is the one that says it: every look is heard.
            bool gone = false;
            said += StderrOf([&] { gone = !ByUtf8Name(*service).contains(c.link); });
            return gone;
        }));
        EXPECT_EQ(said, c.line);
    }
    // Once NetworkManager has left the bus, its links are no longer seen: none has ended.
    EXPECT_EQ(StderrOf([&] {
                  ASSERT_EQ(mock.Ask("gone"), "ok");
                  EXPECT_TRUE(Eventually([&] { return ByUtf8Name(*service).empty(); }));
              }),
              "");
}

}  // namespace
