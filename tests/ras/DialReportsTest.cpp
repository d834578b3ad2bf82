// A dial's report, from its making to its removal: only a name of ours in our own directory
// is ever adopted from a command line, a report goes once no dial waits for it and no pppd
// carries it, and only the old ones nobody carries are swept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "LineTestSupport.h"
#include "ras/UniqueFd.h"
#include "ras/pppd/DialReports.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kOldest = 3min;
const std::string kName = "connect-0123456789abcdef";

TEST(DialReports, AMadeReportIsNamedAsOursAndAdoptedOnlyFromOurDirectoryForUs) {
    TemporaryDirectory state;
    const ras::DialReports reports(state.Path(), kOldest);
    const ras::UniqueFd directory(open(state.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string why;
    const std::string made = ras::DialReports::Make(directory.Get(), why);
    ASSERT_TRUE(ras::IsReportName(made)) << why;
    EXPECT_TRUE(fs::exists(state.Path() / made));
    EXPECT_EQ(reports.Adopt(reports.PathOf(made), true), made);

    const struct {
        std::string named;
        bool usersOwn;
    } refused[] = {
        {reports.PathOf(made), false},                             // another user's pppd
        {"/tmp/" + made, true},                                    // another directory
        {(state.Path() / "sub" / made).string(), true},            // below ours
        {reports.PathOf("connect-0123456789ABCDEF"), true},        // not a name we give
        {reports.PathOf("connect-0123456789abcde"), true},         // a digit short
        {reports.PathOf("../" + state.Path().filename().string() + "/" + made), true},
        {reports.PathOf("connect-0123456789abcdef/../x"), true},
        {"", true},
    };
    for (const auto& r : refused) EXPECT_EQ(reports.Adopt(r.named, r.usersOwn), "") << r.named;
}

TEST(DialReports, AReportGoesOnceLinkedAndCarriedByNoPppd) {
    TemporaryDirectory state;
    ras::DialReports reports(state.Path(), kOldest);
    WriteBytes(state.Path() / kName, "CONNECT 28800\n");

    reports.Release(kName, false);  // never linked: the dial that made it may read it yet
    EXPECT_TRUE(fs::exists(state.Path() / kName));
    reports.MarkLinked(kName);
    EXPECT_TRUE(reports.Linked(kName));
    reports.Release(kName, true);  // the pppd it left behind carries it
    EXPECT_TRUE(fs::exists(state.Path() / kName));
    reports.Release(kName, false);
    EXPECT_FALSE(fs::exists(state.Path() / kName));
    EXPECT_FALSE(reports.Linked(kName));
}

TEST(DialReports, ASweepTakesTheOldReportsNoPppdCarries) {
    TemporaryDirectory state;
    const ras::DialReports reports(state.Path(), kOldest);
    const auto written = [&](const std::string& name, std::chrono::seconds ago) {
        WriteBytes(state.Path() / name, "");
        const timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
                                   {.tv_sec = time(nullptr) - static_cast<time_t>(ago.count()), .tv_nsec = 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (state.Path() / name).c_str(), times, 0), 0);
    };
    const std::string old = "connect-00000000000000a1", recent = "connect-00000000000000a2",
                      carried = "connect-00000000000000a3", notOurs = "connect-old";
    written(old, 1h);
    written(recent, 60s);
    written(carried, 1h);
    written(notOurs, 1h);
    reports.Sweep([&](const std::string& name) { return name == carried; });
    EXPECT_FALSE(fs::exists(state.Path() / old));
    EXPECT_TRUE(fs::exists(state.Path() / recent));
    EXPECT_TRUE(fs::exists(state.Path() / carried));
    EXPECT_TRUE(fs::exists(state.Path() / notOurs));
}

}  // namespace
