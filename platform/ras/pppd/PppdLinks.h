// The table of live pppds: every pppd this user may call a link of theirs gets a handle,
// kept for as long as it lives; the ended are forgotten, and their handles never given out
// again. A process named pppd that is no such link is passed over, and remembered only
// while it runs.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ras/ras.h"
#include "ras/pppd/DialReports.h"
#include "ras/pppd/PppdProcess.h"
#include "ras/pppd/PppdProgram.h"
#include "ras/pppd/PppdService.h"
#include "ras/pppd/PppdTree.h"
#include "ras/pppd/PppoeDevice.h"

namespace ras {

struct PppdLink {
    pid_t pid = 0;
    std::uint64_t startTime = 0;
    PppdArguments arguments;  // report: a file name in our directory, or empty
    uid_t realUser = 0;       // who started it
    KeptFile stat;            // <proc>/PID/stat
    KeptFile pidFile;         // <run>/IF.pid or ppp-NAME.pid, once pppd has written one
    std::string interface;
    std::string fileLinkname;  // the NAME of a ppp-NAME.pid
    KeptFile operstate, rxBytes, txBytes;
    bool linked = false;       // had a pid file: the modem had connected
    std::optional<DWORD> bps;  // once learnt, with the link up
    bool dialedHere = false;   // a dial of this service's left it: its pppd is our child
    bool hungUpHere = false;   // this service has asked it to end
    std::optional<std::optional<PppoeDevice>> pppoe;  // once looked for: its PPPoE device, if any

    // Whether its pppd still runs: the same process, still named pppd.
    bool Alive();
    // The name it is listed by: its entry, its linkname, its ipparam (unless a path), what
    // its plugins, pty program or tty carry it over, its interface, or pppd.
    std::string Name() const;
};

class PppdLinks {
public:
    // `pppd`, `proc`, `run` and `net` as the service reads them; `reports`: the dials' reports.
    PppdLinks(const PppdServiceOptions& options, DialReports& reports);

    using Handle = std::uint32_t;
    const std::map<Handle, PppdLink>& All() const { return links_; }
    bool Empty() const { return links_.empty(); }
    PppdLink* Find(Handle handle);

    // The machine's pppd program, found anew: installed, upgraded or removed since.
    const std::optional<PppdProgram>& FindProgram();

    // The link of a pppd, made when it is new; null when the process is not the machine's
    // pppd, or another user's, or one more that no pid file `named` and there are enough
    // already.
    PppdLink* Adopt(pid_t pid, bool named);
    // Forgets the processes passed over that no longer run; `running`: the ids, sorted.
    void ForgetPassedOver(const std::vector<pid_t>& running);

    // Forgets the links whose pppd has ended. True when one had a pid file, which may now
    // name the pppd it left behind: pppd writes them again, in place, for the pppd that goes
    // on when it detaches.
    bool ForgetEnded();
    // Which pid files in <run> are whose: a linkname's tells the name, and either tells the
    // interface. Adopts the pppds they name.
    void Relist();

    // A link dialed here that has ended, and how its pppd ended.
    struct LinkEnd {
        std::string name;  // as it was listed
        bool hungUpHere = false;
        PppdRun run;
    };
    // The ends of the links dialed here whose pppds have ended since, each once, reaped.
    std::vector<LinkEnd> TakeEnds();

    // Whether some link's pppd carries the report.
    bool Carries(const std::string& report) const;

    // Forgets every link and everything passed over.
    void Clear();

private:
    std::size_t CountUnnamed() const;

    std::filesystem::path pppdPath_, proc_, run_, net_;
    std::optional<PppdProgram> pppd_;
    DialReports& reports_;
    std::map<Handle, PppdLink> links_;
    std::map<std::pair<pid_t, std::uint64_t>, Handle> handles_;
    std::set<std::pair<pid_t, std::uint64_t>> passedOver_;  // processes named pppd that are no link of ours
    // The links dialed here that have gone, by the pppd each waits to be reaped from: a
    // zombie of ours keeps its id until then.
    std::map<pid_t, LinkEnd> ending_;
    Handle nextHandle_;
};

}  // namespace ras
