/*
 * Creates, finds again and removes the files that hold a dial's modem answers. Make returns a bare
 * name, PathOf turns it into a path, and Adopt turns such a path back into the name the other
 * methods take. Release removes only reports that MarkLinked put in linked_; for the others there
 * is Remove, and Sweep deletes by age what is left over.
 */
#include "ras/pppd/DialReports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>

#include "debug/DebugChannels.h"
#include "ras/pppd/PppdTree.h"

namespace ras {
namespace {

constexpr std::string_view kReportPrefix = "connect-";
constexpr std::size_t kNonceDigits = 16;
// A directory changed this recently may change again within the same tick of its clock.
constexpr auto kRecentChange = std::chrono::seconds(1);

std::string Nonce() {
    std::random_device device;
    // Two 32-bit draws make one 64-bit value, zero-padded to the fixed width IsReportName demands:
    // 0xab becomes 00000000000000ab.
    const std::uint64_t value = std::uint64_t{device()} << 32 | device();
    char text[kNonceDigits + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

bool IsReportName(std::string_view name) {
    // The prefix has 8 characters, so a valid name has exactly 24. Upper-case digits, slashes and
    // dots all fail the test below.
    if (!name.starts_with(kReportPrefix) || name.size() != kReportPrefix.size() + kNonceDigits) return false;
    return std::all_of(name.begin() + kReportPrefix.size(), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

DialReports::DialReports(std::filesystem::path directory, std::chrono::milliseconds oldest)
    : directory_(std::move(directory)), prefix_(directory_.string() + "/"), oldest_(oldest) {}

std::string DialReports::Make(int directory, std::string& why) {
    std::string report = std::string(kReportPrefix) + Nonce();
    // O_EXCL makes an existing name an error, so no other file is ever reused. The descriptor is
    // not kept, since only the file itself is needed.
    if (!UniqueFd(openat(directory, report.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600))) {
        why = "a report file cannot be made in it: " + std::generic_category().message(errno);
        return {};
    }
    return report;
}

void DialReports::Remove(int directory, const std::string& report) {
    if (!report.empty()) unlinkat(directory, report.c_str(), 0);
}

std::string DialReports::PathOf(const std::string& report) const { return prefix_ + report; }

std::optional<std::string> DialReports::Read(const std::string& report) const { return ReadSmallFile(directory_ / report); }

std::string DialReports::Adopt(const std::string& named, bool usersOwn) const {
    // With prefix_ "/s/", "/s/connect-0123456789abcdef" yields the bare name and "/s/../x" yields
    // nothing. The comparison is textual, so another spelling of the same directory is not
    // adopted.
    const bool ours = usersOwn && named.starts_with(prefix_) && IsReportName(named.substr(prefix_.size()));
    return ours ? named.substr(prefix_.size()) : std::string();
}

void DialReports::MarkLinked(const std::string& report) {
    if (!report.empty()) linked_.insert(report);
}

void DialReports::Release(const std::string& report, bool carriedStill) {
    if (report.empty() || !linked_.contains(report) || carriedStill) return;
    unlink((directory_ / report).c_str());
    // Forgotten even if the unlink failed; Sweep can still remove the file later.
    linked_.erase(report);
    DEBUG_SAY(Pppd, "report %s removed: its last pppd ended", report.c_str());
}

void DialReports::Sweep(const std::function<bool(const std::string&)>& carried) const {
    const UniqueFd directory(open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!directory) return;
    // With an `oldest_` of 120 seconds, only files last written more than 121 seconds ago are
    // removed.
    const auto oldest = std::chrono::system_clock::now() - oldest_ - kRecentChange;
    for (const std::string& name : ListNames(directory.Get())) {
        if (!IsReportName(name) || carried(name)) continue;
        struct stat st {};
        // A report removed since the listing fails here and is skipped.
        if (fstatat(directory.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const auto written = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
        if (written < oldest) {
            unlinkat(directory.Get(), name.c_str(), 0);
            DEBUG_SAY(Pppd, "report %s swept: older than any dial", name.c_str());
        }
    }
}

}  // namespace ras
