// The pppd service's operations, behind the one lock: what the client library asks of the
// links (the list, a link's state and figures, a hang-up, a dial) answered from the table of
// links, kept up to date at each call by the scan schedule and the watches.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ras/RemoteAccessService.h"
#include "ras/UniqueFd.h"
#include "ras/nm/NmDial.h"
#include "ras/nm/NmLinks.h"
#include "ras/pppd/DialReports.h"
#include "ras/pppd/FolderWatch.h"
#include "ras/pppd/PppdDialRules.h"
#include "ras/pppd/PppdLinks.h"
#include "ras/pppd/PppdService.h"
#include "ras/pppd/ProgramRunWatch.h"
#include "ras/pppd/ScanSchedule.h"
#include "ras/pppd/PppoeDevice.h"

namespace ras {

class PppdFacade final : public RemoteAccessService {
public:
    // `options` as MakePppdService has completed them.
    explicit PppdFacade(PppdServiceOptions options);

    std::vector<ConnectionEntry> Connections() override;
    std::optional<RASCONNSTATE> State(HRASCONN connection) override;
    std::optional<RAS_STATS> Statistics(HRASCONN connection) override;
    DWORD HangUp(HRASCONN connection) override;
    DWORD Dial(const RASDIALPARAMS& params, HRASCONN* connection) override;
    std::string LastDialDetail() override;
    // A PPPoE link's: "PPPoE", and its plugin and Ethernet interface; a modem's: nothing.
    std::optional<LinkDevice> Device(HRASCONN connection) override;

    // Forgets every link and when it last looked, as a new service knows nothing, and keeps
    // its watches, whose news so far is taken as news: for a caller that starts over on a
    // new tree in the same places (a fuzz target), without the kernel's wait to end watches.
    void StartOver();

private:
    struct Observed {
        bool mapped = false;  // its pid file names it
        bool up = false;      // and the interface is up
    };

    // `invocation` is left holding what pppd was given, for the caller to wipe.
    DWORD DialChecked(const PppdRequest& request, PppdInvocation& invocation, HRASCONN* connection);
    // A NetworkManager dial's end: up, its link as the list now has it.
    DWORD TakeNmDial(const NmDialEnd& end, HRASCONN* connection);
    void Tell(std::string detail);
    // Said once: a dial goes on without what the directory would have kept.
    void Complain(const std::string& why);

    // The links brought up to date; `everywhere`: every process is looked at now, not only
    // when the schedule says so.
    void Refresh(bool everywhere);
    void Scan(ScanSchedule::Reason reason);
    // A line on standard error for each link dialed here that has ended by no hang-up of
    // ours, in the form of a failed dial's, with pppd's exit status; and for each link
    // NetworkManager ran that it ended, with its reason.
    void TellEnds();
    // The program watched for runs, from before the scan, so that no run falls between.
    void WatchPppdProgram(const std::optional<PppdProgram>& pppd);
    std::optional<RASCONNSTATE> NmState(NmLinks::Handle handle);
    std::optional<RAS_STATS> NmStatistics(NmLinks::Handle handle);
    DWORD NmHangUp(NmLinks::Handle handle);
    // Nothing when the link's pppd has ended.
    std::optional<Observed> Observe(PppdLink& link);
    // The milliseconds a link has been up since then, by the service's clock; 0 for a time
    // still to come.
    DWORD UpSince(std::chrono::system_clock::time_point since) const;
    // A PPPoE link's Ethernet speed; else the modem's CONNECT speed when our chat script
    // reported it, else the serial speed of the entry; else nothing known (0).
    DWORD LearnSpeed(PppdLink& link);
    // The PPPoE device of a link, from its entry and its own command line (another program's
    // pppd names its plugin there), looked for once.
    const std::optional<PppoeDevice>& PppoeOf(PppdLink& link);
    // The PPPoE device of an entry; nothing for a modem's.
    std::optional<PppoeDevice> PeerPppoe(const std::string& peer) const;

    PppdServiceOptions options_;
    UniqueFd driverSocket_;
    std::mutex mutex_;
    DialReports reports_;
    PppdLinks links_;
    NmLinks networkManager_;
    ScanSchedule schedule_;
    ProgramRunWatch programWatch_;
    FolderWatch runWatch_;  // the pid files in <run>
    UniqueFd procDirectory_;
    std::atomic<bool> complained_{false};
    std::mutex detailMutex_;
    std::string lastDetail_;  // of the last failed dial
};

}  // namespace ras
