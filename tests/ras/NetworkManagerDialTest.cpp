// A dial whose entry names a NetworkManager profile, against python3-dbusmock's
// NetworkManager on a private system bus (NetworkManagerMock.py, NetworkManagerDials.py):
// the profile activated, a typed password handed over by a secret agent that lives as long
// as the dial and answers NetworkManager alone, and each way of failing its own code.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "NetworkManagerMock.h"
#include "PppdTestSupport.h"
#include "debug/DebugChannels.h"
#include "ras/nm/NmReasons.h"
#include "ras/pppd/PppdService.h"
#include "text/Cp1251.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kProviderPassword = "s3cret-пароль";
constexpr const char* kAgent = "org.telvarin.dial";

std::vector<std::string> g_debugLines;
void KeepDebugLine(const char* line) { g_debugLines.emplace_back(line); }

struct Seen {
    std::string registered;  // the agents registered now
    std::string intruder;    // what another peer asking the agent got
    std::string ever;        // every agent that ever registered
    int activations = 0;     // asked for
};

class NetworkManagerDial : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mock.Ask("nm"), "ok");
        // Profiles that keep no password of their own, and one that does.
        for (const char* profile : {"profile\tДом.ру\tpppoe\tveth1\t", "profile\tБилайн\tgsm\tttyUSB5\t",
                                    "profile\tOffice PPTP\tvpn\tppp12\t", "profile\tДача\tpppoe\tveth2\tstored-one",
                                    "profile\tWired 2\t802-3-ethernet\teth7\t"})
            ASSERT_EQ(mock.Ask(profile), "ok");
        Provider(kProviderPassword);
        // The links NetworkManager runs already, which a dial adds to.
        before = mock.Ask("links");
    }

    void Provider(const std::string& password, const std::string& mode = "") {
        ASSERT_EQ(mock.Ask(("dialing\t" + password + "\t" + mode).c_str()), "ok");
    }

    ras::PppdServiceOptions Options() {
        auto options = system.Options();
        options.systemBus = mock.Address();
        return options;
    }

    Seen Look() {
        const std::string line = mock.Ask("seen");
        const auto first = line.find('\t');
        const auto second = line.find('\t', first + 1);
        const auto third = line.rfind('\t');
        return {line.substr(0, first), line.substr(first + 1, second - first - 1),
                line.substr(second + 1, third - second - 1), std::stoi(line.substr(third + 1))};
    }

    DWORD Dial(ras::RemoteAccessService& service, const std::string& entryUtf8, const std::string& password,
               HRASCONN* handle) {
        const std::string entry = text::FromUtf8(entryUtf8);
        const std::string typed = text::FromUtf8(password);
        return service.Dial(MakeDialParams({.entry = entry, .phone = "", .user = "bob", .password = typed}), handle);
    }

    NetworkManagerMock mock;
    FakeSystem system;
    std::string before;
};

bool Lists(ras::RemoteAccessService& service, const std::string& nameUtf8) {
    const auto connections = service.Connections();
    return std::any_of(connections.begin(), connections.end(),
                       [&](const auto& entry) { return text::ToUtf8(entry.entryName) == nameUtf8; });
}

TEST_F(NetworkManagerDial, ATypedPasswordActivatesTheProfileThroughAnAgentThatGoesWithTheDial) {
    for (const char* entry : {"Дом.ру", "Билайн", "Office PPTP"}) {
        SCOPED_TRACE(entry);
        const auto service = ras::MakePppdService(Options());
        HRASCONN handle(nullptr);
        ASSERT_EQ(Dial(*service, entry, kProviderPassword, &handle), static_cast<DWORD>(ERROR_SUCCESS))
            << service->LastDialDetail();
        // Listed by its name, as the links NetworkManager runs are, and the handle is its.
        const auto connections = service->Connections();
        const auto it = std::find_if(connections.begin(), connections.end(),
                                     [&](const auto& each) { return text::ToUtf8(each.entryName) == entry; });
        ASSERT_NE(it, connections.end());
        EXPECT_EQ(it->handle, handle);
        EXPECT_EQ(service->State(handle), RASCS_Connected);
        const Seen seen = Look();
        EXPECT_EQ(seen.registered, "");
        EXPECT_NE(seen.ever.find(kAgent), std::string::npos) << seen.ever;
    }
}

struct Failing {
    const char* entry;
    const char* typed;
    DWORD expected;
    const char* detail;  // what the dial's detail says
    const char* mode = "";  // how the mock's NetworkManager tells a pppd's end
};

// pppd under NetworkManager tells a refused login only by failing once it was given the
// password (as a failure, or at times as a disconnect); a VPN's service tells it outright.
// Given none, a VPN lacks secrets, and pppd fails before any password was handed over: no
// refused login can be told.
constexpr Failing kFailing[] = {
    {"Дом.ру", "wrong", ERROR_AUTHENTICATION_FAILURE, "the PPP link failed (device reason 14)"},
    {"Билайн", "wrong", ERROR_AUTHENTICATION_FAILURE, "the PPP link failed (device reason 14)"},
    {"Дом.ру", "wrong", ERROR_AUTHENTICATION_FAILURE, "the PPP link disconnected (device reason 13)", "disconnect"},
    {"Office PPTP", "wrong", ERROR_AUTHENTICATION_FAILURE, "NetworkManager: the login failed (reason 10)"},
    {"Office PPTP", "", ERROR_AUTHENTICATION_FAILURE, "NetworkManager: no valid secrets (reason 9)"},
    {"Дом.ру", "", ERROR_UNKNOWN, "NetworkManager: the PPP link failed (device reason 14)"},
};

TEST_F(NetworkManagerDial, EachFailureHasItsCodeAndNetworkManagersReason) {
    for (const Failing& c : kFailing) {
        SCOPED_TRACE(std::string(c.entry) + " typed \"" + c.typed + "\", " + c.mode);
        Provider(kProviderPassword, c.mode);
        const auto service = ras::MakePppdService(Options());
        HRASCONN handle(nullptr);
        EXPECT_EQ(Dial(*service, c.entry, c.typed, &handle), c.expected);
        EXPECT_NE(service->LastDialDetail().find(c.detail), std::string::npos) << service->LastDialDetail();
        EXPECT_EQ(Look().registered, "");
        EXPECT_TRUE(Eventually([&] { return mock.Ask("links") == before; }));
        EXPECT_FALSE(Lists(*service, c.entry));
    }
}

TEST_F(NetworkManagerDial, NoPasswordTypedLeavesTheProfilesOwnAndRegistersNoAgent) {
    Provider("stored-one");
    const auto service = ras::MakePppdService(Options());
    HRASCONN handle(nullptr);
    ASSERT_EQ(Dial(*service, "Дача", "", &handle), static_cast<DWORD>(ERROR_SUCCESS)) << service->LastDialDetail();
    EXPECT_TRUE(Lists(*service, "Дача"));
    EXPECT_EQ(Look().ever, "");
}

TEST_F(NetworkManagerDial, TheAgentAnswersNoOneButNetworkManager) {
    Provider(kProviderPassword, "intruder");
    const auto service = ras::MakePppdService(Options());
    HRASCONN handle(nullptr);
    ASSERT_EQ(Dial(*service, "Дом.ру", kProviderPassword, &handle), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(Look().intruder, "org.freedesktop.NetworkManager.SecretAgent.PermissionDenied");
}

TEST_F(NetworkManagerDial, OurEntryWinsAndWhatIsNoDialUpProfileIsNoEntry) {
    const auto service = ras::MakePppdService(Options());
    HRASCONN handle(nullptr);
    // Not a dial-up kind, or no profile at all: no such entry, as without NetworkManager.
    EXPECT_EQ(Dial(*service, "Wired 2", "", &handle), static_cast<DWORD>(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));
    EXPECT_EQ(Dial(*service, "Нет такого", "", &handle), static_cast<DWORD>(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));
    EXPECT_EQ(Look().activations, 0);

    // A peers entry of a profile's name is dialed by pppd, and NetworkManager is not asked.
    system.AddPeer("Дом.ру");
    system.Behave("Дом.ру", "interface ppp0\n");
    ASSERT_EQ(Dial(*service, "Дом.ру", kProviderPassword, &handle), static_cast<DWORD>(ERROR_SUCCESS))
        << service->LastDialDetail();
    EXPECT_EQ(system.Records().size(), 1U);
    EXPECT_EQ(Look().activations, 0);
    EXPECT_EQ(Look().ever, "");
}

TEST_F(NetworkManagerDial, WithoutNetworkManagerOnTheBusAMissingEntryIsAsToday) {
    ASSERT_EQ(mock.Ask("gone"), "ok");
    const auto service = ras::MakePppdService(Options());
    HRASCONN handle(nullptr);
    EXPECT_EQ(Dial(*service, "Дом.ру", kProviderPassword, &handle), static_cast<DWORD>(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));
}

TEST_F(NetworkManagerDial, AnActivationThatDoesNotEndIsDeactivatedAtTheLimitOrWhenTheProcessEnds) {
    Provider(kProviderPassword, "hang");
    auto options = Options();
    options.dialLimit = 1500ms;
    const auto service = ras::MakePppdService(options);
    HRASCONN handle(nullptr);
    EXPECT_EQ(Dial(*service, "Дом.ру", kProviderPassword, &handle), static_cast<DWORD>(ERROR_REQUEST_TIMEOUT));
    EXPECT_EQ(mock.Ask("links"), before);
    EXPECT_EQ(Look().registered, "");

    options.dialLimit = ras::kPppdDialLimit;
    const auto patient = ras::MakePppdService(options);
    DialEnding ending;
    auto dial = std::async(std::launch::async, [&] { return Dial(*patient, "Билайн", "", &handle); });
    ASSERT_TRUE(Eventually([&] { return mock.Ask("links") == before + "\tБилайн"; }));
    ending.Ask();
    EXPECT_EQ(dial.get(), static_cast<DWORD>(ERROR_USER_DISCONNECTION));
    EXPECT_EQ(mock.Ask("links"), before);
    // Still asked: the next dial activates nothing.
    const int activations = Look().activations;
    EXPECT_EQ(Dial(*patient, "Билайн", "", &handle), static_cast<DWORD>(ERROR_USER_DISCONNECTION));
    EXPECT_EQ(Look().activations, activations);
    ending.Take();
}

TEST_F(NetworkManagerDial, DebugLinesNeverShowThePassword) {
    g_debugLines.clear();
    debug::SetChannels(~0U);
    debug::SetSink(KeepDebugLine);
    Provider(kProviderPassword, "intruder");
    {
        const auto service = ras::MakePppdService(Options());
        HRASCONN handle(nullptr);
        EXPECT_EQ(Dial(*service, "Дом.ру", kProviderPassword, &handle), static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_EQ(Dial(*service, "Office PPTP", "wrong-пароль", &handle), static_cast<DWORD>(ERROR_AUTHENTICATION_FAILURE));
    }
    debug::SetChannels(0);
    debug::SetSink(nullptr);
    const auto said = [](const std::string& words) {
        return std::any_of(g_debugLines.begin(), g_debugLines.end(),
                           [&](const std::string& line) { return line.find(words) != std::string::npos; });
    };
    EXPECT_TRUE(said("secret agent: registered"));
    EXPECT_TRUE(said("secret agent: NetworkManager asks for the pppoe secrets"));
    EXPECT_FALSE(said("s3cret"));
    EXPECT_FALSE(said("wrong"));
}

// The reasons NetworkManager gives, as the codes a dial or a link's end is told with.
struct ReasonCase {
    std::optional<std::uint32_t> active;
    std::optional<std::uint32_t> device;
    DWORD expected;
};

constexpr ReasonCase kReasons[] = {
    {10, std::nullopt, ERROR_AUTHENTICATION_FAILURE},  // a VPN's login failed
    {9, std::nullopt, ERROR_AUTHENTICATION_FAILURE},   // no secrets
    {3, 7, ERROR_AUTHENTICATION_FAILURE},              // the device lacked secrets
    {3, 23, ERROR_LINE_BUSY},
    {3, 24, ERROR_NO_DIALTONE},
    {3, 25, ERROR_NO_CARRIER},
    {3, 26, ERROR_NO_ANSWER},
    {3, 13, ERROR_NO_CONNECTION},          // the PPP link ended
    {3, 14, ERROR_UNKNOWN},                // pppd failed, NetworkManager tells no more
    {3, 40, ERROR_PORT_NOT_CONNECTED},     // the cable
    {3, 36, ERROR_DEVICE_DOES_NOT_EXIST},  // the device was removed
    {6, std::nullopt, ERROR_REQUEST_TIMEOUT},
    {2, 39, ERROR_USER_DISCONNECTION},  // the user's own: the active connection's reason tells it
    {4, 13, ERROR_NO_CONNECTION},       // a VPN's service stopped
    {std::nullopt, 25, ERROR_NO_CARRIER},
    {std::nullopt, std::nullopt, ERROR_NO_CONNECTION},
    {3, 9999, ERROR_UNKNOWN},
    {9999, std::nullopt, ERROR_UNKNOWN},
};

TEST(NetworkManagerReasons, AreToldAsTheNearestRemoteAccessCode) {
    for (const ReasonCase& c : kReasons) {
        SCOPED_TRACE(testing::Message() << "active " << c.active.value_or(~0U) << ", device " << c.device.value_or(~0U));
        EXPECT_EQ(ras::NmReasonError({.active = c.active, .device = c.device}), c.expected);
    }
    EXPECT_EQ(ras::NmReasonDetail({.active = 3, .device = 25}), "NetworkManager: no carrier (device reason 25)");
    EXPECT_EQ(ras::NmReasonDetail({.active = 10, .device = 14}), "NetworkManager: the login failed (reason 10)");
    EXPECT_EQ(ras::NmReasonDetail({}), "NetworkManager told no reason");
}

}  // namespace
