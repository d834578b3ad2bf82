// A dial request of any bytes, unterminated fields included: what the pppd service accepts
// keeps the rules that make it safe to hand to pppd, the command never lets a value pass for
// an option, and the options file pppd reads gives back exactly the login and the number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "PppdOptionsWords.h"
#include "ras/pppd/PppdDialRules.h"

namespace {

bool HasControl(const std::string& s) {
    for (const unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RASDIALPARAMS params;
    std::memset(&params, 0, sizeof params);
    std::memcpy(&params, data, size < sizeof params ? size : sizeof params);
    params.dwSize = sizeof params;
    const auto request = ras::ReadPppdRequest(params);
    if (!std::holds_alternative<ras::PppdRequest>(request)) return 0;
    const ras::PppdRequest& r = std::get<ras::PppdRequest>(request);

    Require(!r.peer.empty() && r.peer.size() <= 255);
    Require(r.peer.find('/') == std::string::npos && r.peer.find("..") == std::string::npos);
    Require(r.peer.front() != '-' && !HasControl(r.peer));
    for (const char c : r.phone) Require(std::strchr("0123456789*#+,-() pPtTwW!@", c) != nullptr && c != '\0');
    Require(r.user.empty() || (r.user.front() != '-' && !HasControl(r.user)));

    // Every value stands right after the option it belongs to, never in an option's place,
    // and what the command line shows holds neither the login nor the number nor the
    // password. The password is marked so that no other field can hold it by chance.
    ras::PppdRequest marked = r;
    marked.password = "\x01password\x01";
    const auto invocation = ras::PppdCommand("/usr/sbin/pppd", marked, "/run/user/0/telvarin/connect-x");
    const auto& argv = invocation.arguments;
    Require(argv.size() >= 3 && argv[1] == "call" && argv[2] == r.peer);
    for (std::size_t i = 3; i < argv.size(); ++i) {
        const std::string& word = argv[i];
        if (word == "passwordfd" || word == "file" || word == "set" || word == "maxfail") {
            Require(i + 1 < argv.size());
            if (word == "maxfail") Require(argv[i + 1] == "1");
            if (word == "set") Require(argv[i + 1].rfind("TELVARIN_REPORT=", 0) == 0);
            if (word == "passwordfd") Require(argv[i + 1] == "3");
            if (word == "file") Require(argv[i + 1] == "/proc/self/fd/" + std::to_string(2 + invocation.inputs.size()));
            ++i;
        } else {
            Require(word == "updetach");
        }
    }
    for (const std::string& word : argv) Require(word.find("\x01password") == std::string::npos);
    Require(!invocation.inputs.empty() && invocation.inputs[0] == marked.password);

    // The options file reads back, as pppd reads it, as exactly the login and the number.
    std::vector<std::string> expected;
    if (!r.user.empty()) expected.insert(expected.end(), {"user", r.user});
    if (!r.phone.empty()) expected.insert(expected.end(), {"set", "TELVARIN_PHONE=" + r.phone});
    Require(invocation.inputs.size() == (expected.empty() ? 1u : 2u));
    if (!expected.empty()) Require(PppdOptionsWords(invocation.inputs[1]) == expected);
    return 0;
}
