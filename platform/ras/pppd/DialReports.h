// A dial's report: the file in the user's directory where chat writes the modem's answers
// for one dial of ours, from its name to its removal. A dial makes it; the pppd it runs
// carries it on its command line, which is how the link table adopts it; once the link has
// come up no dial waits to read it, and it goes with the last pppd that carries it. Reports
// left by links that ended while no copy of Telvarin looked are swept.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "ras/UniqueFd.h"

namespace ras {

// Only the names we give report files (connect- and 16 hexadecimal digits), so that a name
// taken from a command line cannot lead anywhere else.
bool IsReportName(std::string_view name);

class DialReports {
public:
    // `directory`: the user's own, absolute; `oldest`: how long a dial and its end may take.
    DialReports(std::filesystem::path directory, std::chrono::milliseconds oldest);

    // Made, for a dial: a new empty report in the open `directory` (the user's own, as
    // checked), by its name; empty, with `why`, when none can be made.
    static std::string Make(int directory, std::string& why);
    // Removed by the dial that made it, once it has read what it needs; empty: none.
    static void Remove(int directory, const std::string& report);
    // What pppd is told to have chat write to: the report's path.
    std::string PathOf(const std::string& report) const;
    // What chat wrote, for a dial that failed.
    std::optional<std::string> Read(const std::string& report) const;

    // Adopted: the report a pppd's command line names, when it is one of ours in our own
    // directory and the pppd runs for this user; else empty.
    std::string Adopt(const std::string& named, bool usersOwn) const;
    // Marked linked: its pppd had a pid file, the modem had connected.
    void MarkLinked(const std::string& report);
    bool Linked(const std::string& report) const { return linked_.contains(report); }
    // Released: a pppd that carried it has ended. Kept while the dial that made it may still
    // read why it failed, or another pppd carries it (a dial's pppd and the one it leaves
    // behind, or the children a pppd forks to run its scripts); else removed.
    void Release(const std::string& report, bool carriedStill);
    // Swept: the reports no pppd carries that are older than any dial can be.
    void Sweep(const std::function<bool(const std::string&)>& carried) const;

private:
    std::filesystem::path directory_;
    std::string prefix_;  // <state>/
    std::chrono::milliseconds oldest_;
    std::set<std::string> linked_;  // of links that came up: no dial waits to read them
};

}  // namespace ras
