// A link NetworkManager runs, as the program meets it through the pppd service and
// python3-dbusmock's NetworkManager: the panel names it by its connection, Отключиться
// and the idle rule end it by deactivating that connection, and the dial dialog starts one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "NetworkManagerMock.h"
#include "Session.h"
#include "ras/pppd/PppdService.h"
#include "res/resource.h"

namespace {

// A machine with no pppd: every file the pppd service reads, in an empty tree of its own.
class EmptyPppdTree {
public:
    EmptyPppdTree() {
        char directory[] = "/tmp/telvarin-nm-XXXXXX";
        if (mkdtemp(directory) != nullptr) root_ = directory;
        for (const char* path : {"proc", "run", "peers", "sys/class/net", "state"}) std::filesystem::create_directories(root_ / path);
        std::filesystem::permissions(root_ / "state", std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    }
    ~EmptyPppdTree() { std::filesystem::remove_all(root_); }
    EmptyPppdTree(const EmptyPppdTree&) = delete;
    EmptyPppdTree& operator=(const EmptyPppdTree&) = delete;

    ras::PppdServiceOptions Options(const std::string& bus) const {
        ras::PppdServiceOptions options;
        options.pppd = root_ / "no-pppd";
        options.peers = root_ / "peers";
        options.run = root_ / "run";
        options.net = root_ / "sys/class/net";
        options.proc = root_ / "proc";
        options.stateDirectory = root_ / "state";
        options.systemBus = bus;
        return options;
    }

private:
    std::filesystem::path root_;
};

// The rule as the user sets it: the Settings dialog, ended with OK.
void SetIdleRule(Session& s, const std::string& window) {
    ASSERT_TRUE(s.Click(IDC_SETTINGS));
    s.Clear(IDC_IDLE_THRESHOLD);
    s.Type(IDC_IDLE_THRESHOLD, "0");
    s.Clear(IDC_IDLE_WINDOW);
    s.Type(IDC_IDLE_WINDOW, window);
    if (!s.Checked(IDC_IDLE_RULE)) s.Click(IDC_IDLE_RULE);
    ASSERT_TRUE(s.Click(IDOK));
    ASSERT_EQ(s.FrontWindow(), s.MainWindow());
}

// What NetworkManager still has of the mock's connections, but for the one named.
std::string AllBut(const std::string& gone) {
    std::string left;
    for (const char* id : {"Ростелеком PPPoE", "МТС Интернет", "Skylink", "Office L2TP", "Office WireGuard",
                           "Wired connection 1"}) {
        if (id == gone) continue;
        if (!left.empty()) left += '\t';
        left += id;
    }
    return left;
}

class NetworkManagerLink : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mock.Ask("nm"), "ok");
        ras::UseService(ras::MakePppdService(tree.Options(mock.Address())));
        s.Start();
        s.Advance(1s);
        // The panel shows the last connected link, as it lists them: the VPN.
        ASSERT_EQ(s.Text(IDC_NAME), "Office L2TP");
    }

    NetworkManagerMock mock;
    EmptyPppdTree tree;
    Session s;
};

TEST_F(NetworkManagerLink, DisconnectDeactivatesItsConnection) {
    ASSERT_TRUE(s.Click(IDC_DISCONNECT));
    EXPECT_EQ(mock.Ask("links"), AllBut("Office L2TP"));
    s.Advance(1s);
    EXPECT_EQ(s.Text(IDC_NAME), "МТС Интернет");
}

TEST_F(NetworkManagerLink, TheIdleRuleDeactivatesItsConnection) {
    SetIdleRule(s, "1");
    s.Advance(59s);
    EXPECT_EQ(mock.Ask("links"), AllBut(""));
    s.Advance(2s);
    EXPECT_EQ(mock.Ask("links"), AllBut("Office L2TP"));
}

// The dial dialog's Provider naming a connection NetworkManager keeps: Dial activates it
// with the typed password, and the panel shows it by its name; a password the provider
// refuses is told as a refused login, on standard error as in the box.
TEST_F(NetworkManagerLink, TheDialDialogStartsANetworkManagerConnectionWithTheTypedPassword) {
    ASSERT_EQ(mock.Ask("profile\tДом.ру\tpppoe\tveth1\t"), "ok");
    ASSERT_EQ(mock.Ask("dialing\tпароль 1\t"), "ok");
    ASSERT_TRUE(s.Click(IDC_OPEN_DIAL));
    const HWND dialog = s.FrontWindow();
    ASSERT_NE(dialog, s.MainWindow());
    for (const auto& [id, text] : {std::pair{IDC_PROVIDER, "Дом.ру"}, {IDC_LOGIN, "bob"}, {IDC_PASSWORD, "неверный"}}) {
        s.Clear(id);
        s.Type(id, text);
    }
    testing::internal::CaptureStderr();
    s.Click(IDC_DIAL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "telvarin: dialing Дом.ру failed: 691, the login or the password was refused; NetworkManager's pppd failed "
              "once it had the typed password; NetworkManager: the PPP link failed (device reason 14)\n");
    ASSERT_EQ(s.OpenMessageBoxCount(), 1);
    s.CloseMessageBox();
    // NetworkManager lets the failed activation go a moment later.
    for (int i = 0; i < 200 && mock.Ask("links") != AllBut(""); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(mock.Ask("links"), AllBut(""));

    s.Clear(IDC_PASSWORD);
    s.Type(IDC_PASSWORD, "пароль 1");
    s.Click(IDC_DIAL);
    EXPECT_EQ(s.OpenMessageBoxCount(), 0);
    EXPECT_EQ(mock.Ask("links"), AllBut("") + "\tДом.ру");
    s.Advance(1s);
    EXPECT_EQ(s.Text(IDC_NAME), "Дом.ру");
}

}  // namespace
