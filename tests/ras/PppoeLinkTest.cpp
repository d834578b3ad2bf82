// PPPoE links through pppd: the device found in the options, the Ethernet port's speed held
// to the record's field, the device's name in the records, and a PPPoE dial's failures told
// by its port and by the access concentrator that never answered.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "PppdTestSupport.h"
#include "ras/pppd/PppdService.h"
#include "ras/pppd/PppoeDevice.h"

namespace {

// Checks PPPoE support at two levels. The PppoeDevice tests call the parsing and port-reading
// functions directly, with option words and with small files laid out like the kernel's
// /sys/class/net. The PppoeLink tests dial through the whole service against the fake pppd, then
// look at the device, the statistics, the error code and the detail text. Both levels rest on a
// FakeSystem tree, where AddPort decides which ports exist, whether they are up and how fast they
// are.
constexpr std::string_view kPppoeEntry =
    "plugin passwordfd.so\nplugin rp-pppoe.so\nnic-veth0\nnoipdefault\npersist\nmaxfail 10\n";

// An Ethernet port in the tree's <net>: its flags (IFF_UP is 0x1) and, when given, its speed.
void AddPort(const FakeSystem& system, const char* name, std::string_view flags, std::optional<std::string_view> speed) {
    const auto port = system / "sys/class/net" / name;
    std::filesystem::create_directories(port);
    WriteBytes(port / "flags", flags);
    // With no speed given the file is left out, so reading it fails, as it does for a port without
    // carrier.
    if (speed) WriteBytes(port / "speed", *speed);
}

TEST(PppoeDevice, IsNamedByItsPluginAndItsInterface) {
    FakeSystem system;
    // The only port in this tree. A bare word such as enp3s0 is taken as an interface because it
    // exists here, while eth7 is not; the nic- form is accepted without such a port, as the veth0
    // row shows.
    AddPort(system, "enp3s0", "0x1003\n", "1000\n");
    const auto net = system / "sys/class/net";
    struct Case {
        const char* what;
        std::vector<std::string> words;
        std::optional<std::pair<std::string, std::string>> expected;  // plugin, interface
    };
    // Order matters in these rows: nic-eth0 ahead of the plugin yields nothing, and of two nic-
    // words the later wins. A word that is the value of another option, such as the login after
    // user, is not taken even when it equals an existing port's name.
    const Case cases[] = {
        {"nic-IF after the plugin", {"plugin", "rp-pppoe.so", "nic-veth0"}, {{"rp-pppoe.so", "veth0"}}},
        {"the plugin by its path", {"plugin", "/usr/lib/pppd/2.4.9/rp-pppoe.so", "nic-eth1"}, {{"rp-pppoe.so", "eth1"}}},
        {"pppd 2.5's plugin", {"plugin", "pppoe.so", "nic-eth0"}, {{"pppoe.so", "eth0"}}},
        {"a bare interface that exists", {"plugin", "rp-pppoe.so", "enp3s0", "persist"}, {{"rp-pppoe.so", "enp3s0"}}},
        {"a bare word that is no interface here", {"plugin", "rp-pppoe.so", "eth7"}, std::nullopt},
        {"the last one named", {"plugin", "rp-pppoe.so", "nic-eth0", "nic-eth1"}, {{"rp-pppoe.so", "eth1"}}},
        {"nic-IF before the plugin is loaded", {"nic-eth0", "plugin", "rp-pppoe.so"}, std::nullopt},
        {"a modem's entry", {"/dev/ttyS0", "115200", "plugin", "passwordfd.so"}, std::nullopt},
        {"another plugin's value is no interface", {"plugin", "rp-pppoe.so", "plugin", "enp3s0"}, std::nullopt},
        {"a login that is an interface's name", {"plugin", "rp-pppoe.so", "user", "enp3s0"}, std::nullopt},
        {"the plugin's own valued option", {"plugin", "rp-pppoe.so", "rp_pppoe_ac", "enp3s0", "nic-eth0"}, {{"rp-pppoe.so", "eth0"}}},
        {"nic- with no name", {"plugin", "rp-pppoe.so", "nic-"}, std::nullopt},
        {"nic- with a path", {"plugin", "rp-pppoe.so", "nic-../x"}, std::nullopt},
        {"the plugin's name with nothing after it", {"plugin"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto device = ras::PppoeDeviceOf(c.words, net);
        // Must stop the test on a mismatch: the lines below dereference c.expected, which is
        // undefined when it is empty.
        ASSERT_EQ(device.has_value(), c.expected.has_value());
        if (device) {
            EXPECT_EQ(device->plugin, c.expected->first);
            EXPECT_EQ(device->interface, c.expected->second);
        }
    }
}

TEST(PppoeDevice, SpeedIsThePortsInBitsAndHeldToTheField) {
    FakeSystem system;
    const auto net = system / "sys/class/net";
    // 4294967295 bits per second. A speed of 4294 Mb/s becomes 4294000000 and fits; 4295 would be
    // 4295000000, which is 32705 too many, so the largest value is expected instead of a wrapped
    // one.
    constexpr std::uint32_t kLargest = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        const char* what;
        std::optional<std::string_view> speed;  // nothing: the kernel fails the read
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"10 Mb/s", "10\n", 10'000'000},
        {"1 Gb/s", "1000\n", 1'000'000'000},
        {"the largest that fits", "4294\n", 4'294'000'000},
        {"just over", "4295\n", kLargest},
        {"a veth's 10 Gb/s", "10000\n", kLargest},
        {"400 Gb/s", "400000\n", kLargest},
        {"a driver that does not know", "-1\n", 0},
        {"no carrier (the read fails)", std::nullopt, 0},
        {"no number", "fast\n", 0},
        {"zero", "0\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // AddPort does not delete an old speed file, so without this the row with no speed would
        // read the -1 left by the row before it.
        std::filesystem::remove_all(net / "eth0");
        AddPort(system, "eth0", "0x1003\n", c.speed);
        EXPECT_EQ(ras::EthernetSpeed(net, "eth0"), c.expected);
    }
    EXPECT_EQ(ras::EthernetSpeed(net, "nosuch"), 0u);
    // A name that would climb out of the net directory gives 0, the same as an unknown port.
    EXPECT_EQ(ras::EthernetSpeed(net, ".."), 0u);
}

TEST(PppoeDevice, PortStateIsItsUpFlag) {
    FakeSystem system;
    const auto net = system / "sys/class/net";
    // Only the lowest bit decides: 0x1003 and 0x1 have it set, 0x1002 does not.
    AddPort(system, "up", "0x1003\n", std::nullopt);
    AddPort(system, "down", "0x1002\n", std::nullopt);
    AddPort(system, "odd", "0x1\n", std::nullopt);
    EXPECT_EQ(ras::ReadEthernetState(net, "up"), ras::EthernetState::Up);
    EXPECT_EQ(ras::ReadEthernetState(net, "down"), ras::EthernetState::Down);
    EXPECT_EQ(ras::ReadEthernetState(net, "odd"), ras::EthernetState::Up);
    EXPECT_EQ(ras::ReadEthernetState(net, "gone"), ras::EthernetState::Missing);
    // The path would lead back to the net directory, which exists, yet the answer is still
    // Missing.
    EXPECT_EQ(ras::ReadEthernetState(net, "../net"), ras::EthernetState::Missing);
}

class PppoeLink : public ::testing::Test {
protected:
    FakeSystem system;
    // Declared after system because its initializer uses system's paths; members are destroyed in
    // reverse order, so the fixture lets go of the service before the tree is torn down.
    std::shared_ptr<ras::RemoteAccessService> service = ras::MakePppdService(system.Options());
};

TEST_F(PppoeLink, ShowsItsDeviceAndThePortsSpeed) {
    system.AddPeer("dsl", kPppoeEntry);
    // 10000 Mb/s is more than the 32-bit field holds, so the statistics below must show the
    // field's largest value.
    AddPort(system, "veth0", "0x1003\n", "10000\n");
    HRASCONN handle(nullptr);
    ASSERT_EQ(service->Dial(MakeDialParams({.entry = "dsl", .phone = "", .user = "guest", .password = "secret"}), &handle),
              ERROR_SUCCESS);
    const auto device = service->Device(handle);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->type, "PPPoE");
    EXPECT_EQ(device->name, "rp-pppoe.so on veth0");
    const auto stats = service->Statistics(handle);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->dwBps, std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(service->HangUp(handle), ERROR_SUCCESS);
}

TEST_F(PppoeLink, AModemLinkKeepsTheModemsDevice) {
    system.AddPeer("isp");
    HRASCONN handle(nullptr);
    ASSERT_EQ(service->Dial(MakeDialParams({.entry = "isp", .phone = "5551234", .user = "guest", .password = "secret"}), &handle),
              ERROR_SUCCESS);
    // The default peers entry names a serial port and loads no PPPoE plugin, so the service
    // reports no device of its own.
    EXPECT_FALSE(service->Device(handle));
    EXPECT_EQ(service->HangUp(handle), ERROR_SUCCESS);
}

// The exit status alone does not settle the error. Status 8 occurs twice: with flags 0x1003 it
// means nobody answered, with 0x1002 it is reported as a port that is down.
TEST_F(PppoeLink, EachWayOfFailingHasItsCodeAndItsWords) {
    struct Case {
        const char* what;
        std::optional<std::string_view> flags;  // the port's; nothing: no such port
        int status;
        DWORD expected;
        std::string_view said;     // in the detail
        // Words from an explanation that does not fit the row, so a detail that names the right
        // cause but adds a wrong one still fails.
        std::string_view notSaid;  // nowhere in it
    };
    const Case cases[] = {
        {"no access concentrator answered", "0x1003\n", 8, ERROR_NO_ANSWER, "status 8, no access concentrator answered on veth0",
         "connect script"},
        {"the port is missing", std::nullopt, 2, ERROR_DEVICE_DOES_NOT_EXIST, "the network interface veth0 does not exist",
         "options"},
        {"the port is down", "0x1002\n", 8, ERROR_PORT_NOT_CONNECTED, "the network interface veth0 is down", "concentrator"},
        {"the login refused", "0x1003\n", 19, ERROR_AUTHENTICATION_FAILURE, "the peer refused our login", "chat"},
    };
    system.AddPeer("dsl", kPppoeEntry);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the port of the row before, so that a row without flags really has no veth0.
        std::filesystem::remove_all(system / "sys/class/net/veth0");
        if (c.flags) AddPort(system, "veth0", *c.flags, "1000\n");
        // Rewritten before each dial, so the fake pppd exits with this row's status.
        system.Behave("dsl", "outcome exit " + std::to_string(c.status) + "\n");
        HRASCONN handle(nullptr);
        EXPECT_EQ(service->Dial(MakeDialParams({.entry = "dsl", .phone = "", .user = "guest", .password = "secret"}), &handle),
                  c.expected);
        // Read before the next row dials, so the text belongs to this failure.
        const std::string detail = service->LastDialDetail();
        EXPECT_NE(detail.find(c.said), std::string::npos) << detail;
        EXPECT_EQ(detail.find(c.notSaid), std::string::npos) << detail;
    }
}

}  // namespace
