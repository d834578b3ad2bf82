// What a dial asks of pppd, and what pppd's answer means: the checks a request must pass,
// the command it becomes, and the error code each way of failing is reported as.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ras/ras.h"

namespace ras {

// A dial's fields in UTF-8, as pppd and the files take them, each checked.
struct PppdRequest {
    std::string peer;      // never empty: the default entry stands in for none
    std::string phone;     // empty: the entry's own number
    std::string user;      // empty: the entry's own login
    std::string password;  // empty: the entry's own secret
};

// The request, or the error code it is refused with. Refused: an entry name that is not a
// plain file name of at most 255 bytes (a `/`, `..`, a leading `-`, a control character), a
// number holding more than a modem's dial string may, a login beginning with `-` or holding
// a control character.
std::variant<PppdRequest, DWORD> ReadPppdRequest(const RASDIALPARAMS& params);

// How pppd is run for a dial: its arguments, and what it reads from descriptors 3, 4 and on,
// one pipe each, in order.
struct PppdInvocation {
    std::vector<std::string> arguments;
    std::vector<std::string> inputs;
};

// `pppd call PEER [passwordfd 3] [file /proc/self/fd/N] [set TELVARIN_REPORT=REPORT]
// updetach`. The password comes on its descriptor, and the login and the number in an
// options file read from the next one: a command line is there for every user of the
// machine to read. The number and the report file reach the entry's connect script through
// its environment. An empty `report`: none is asked for.
PppdInvocation PppdCommand(const std::string& pppd, const PppdRequest& request, const std::string& report);

// `user "LOGIN"` and `set "TELVARIN_PHONE=NUMBER"`, as an options file of pppd's holds
// them; empty when the entry's own login and number stand.
std::string PppdOptions(const PppdRequest& request);
// One word of an options file, whatever it holds: quoted, and `"` and `\` escaped.
std::string PppdOptionsWord(std::string_view text);

// What the modem said, as chat's REPORT lines hold it.
std::optional<std::uint32_t> ReportedSpeed(std::string_view report);

// The error a dial ends with when pppd exits with `status`; `report` is what the connect
// script reported, which tells a busy line from one that does not answer, and `said` what
// pppd logged on its output while it dialed, which tells a login the provider refused and
// then hung up on from a line that dropped.
DWORD PppdExitError(int status, std::string_view report, std::string_view said = {});
// Whether pppd's log says the peer refused our login. A provider hangs up once it has, and
// pppd then exits with the status of a lost carrier (16), not of a refused login (19).
bool PppdSaysLoginRefused(std::string_view said);
// What pppd(8) says an exit status means, in a few words; empty for one it does not give.
std::string_view PppdExitMeaning(int status);

}  // namespace ras
