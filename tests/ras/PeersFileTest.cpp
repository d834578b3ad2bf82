// The phone book looked up by entry name: only a file of the phone book itself is an entry,
// whatever the name says, and only such a file's speed is ever read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "LineTestSupport.h"
#include "ras/pppd/PeersFile.h"

namespace {

TEST(PeersFile, FindsOnlyFilesOfThePhoneBookItself) {
    TemporaryDirectory root;
    const auto peers = root / "peers";
    std::filesystem::create_directories(peers / "dir");
    WriteBytes(peers / "provider", "/dev/ttyS0\n115200\n");
    WriteBytes(peers / "dir/inner", "38400\n");
    WriteBytes(root / "outside", "9600\n");

    EXPECT_EQ(ras::CheckPeer(peers, "provider"), 0u);
    EXPECT_EQ(ras::PeerSerialSpeed(peers, "provider"), 115200u);

    const std::string names[] = {
        "../outside",                  // beside the phone book
        (root / "outside").string(),   // a whole path, which a path joined to it becomes
        "dir/inner",                   // under it
        "dir", "", ".", "..", "missing",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ras::CheckPeer(peers, name), ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
        EXPECT_FALSE(ras::PeerSerialSpeed(peers, name));
    }
}

}  // namespace
