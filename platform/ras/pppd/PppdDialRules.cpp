#include "ras/pppd/PppdDialRules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <utility>

#include "ras/pppd/PppdService.h"
#include "text/Cp1251.h"

namespace ras {
namespace {

// The longest file name the kernel takes.
constexpr std::size_t kLongestPeer = 255;

template <std::size_t N>
std::string Utf8Field(const char (&field)[N]) {
    return text::ToUtf8(std::string_view(field, strnlen(field, N)));
}

bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

bool IsPlainPeerName(std::string_view name) {
    return !name.empty() && name.size() <= kLongestPeer && name.find('/') == std::string_view::npos &&
           name.find("..") == std::string_view::npos && name.front() != '-' && !HasControl(name);
}

// What a modem's dial string is made of: digits, the tone keys, pauses and waits, hook
// flash, and what people write numbers with.
bool IsDialString(std::string_view number) {
    constexpr std::string_view kAllowed = "0123456789*#+,-() pPtTwW!@";
    return number.find_first_not_of(kAllowed) == std::string_view::npos;
}

bool IsLogin(std::string_view login) { return !login.starts_with('-') && !HasControl(login); }

// The words a modem answers a dial with, as our chat script reports them.
constexpr std::array<std::pair<std::string_view, DWORD>, 5> kModemResults = {{
    {"CONNECT", ERROR_NO_ANSWER},  // it connected, and then the script still gave up
    {"BUSY", ERROR_LINE_BUSY},
    {"NO CARRIER", ERROR_NO_CARRIER},
    {"NO DIALTONE", ERROR_NO_DIALTONE},
    {"NO DIAL TONE", ERROR_NO_DIALTONE},
}};

// A line without what it quotes: chat -v frames its report with `Opening "FILE"...` and
// `Closing "FILE".`, and a file's name is no modem's word.
std::string Unquoted(std::string_view line) {
    std::string text;
    bool quoted = false;
    for (const char c : line) {
        if (c == '"') quoted = !quoted;
        else if (!quoted) text.push_back(c);
    }
    return text;
}

// The error the modem's last answer in the report stands for, whatever else chat wrote
// around it; nothing when the report holds no answer.
std::optional<DWORD> LastModemResult(std::string_view report) {
    while (!report.empty()) {
        while (report.ends_with('\n')) report.remove_suffix(1);
        const auto newline = report.rfind('\n');
        const std::string_view line = newline == std::string_view::npos ? report : report.substr(newline + 1);
        report = newline == std::string_view::npos ? std::string_view() : report.substr(0, newline);
        const std::string text = Unquoted(line);
        // The answer written last on the line, should a line ever hold two.
        std::optional<std::pair<std::size_t, DWORD>> last;
        for (const auto& [word, error] : kModemResults) {
            const auto at = text.rfind(word);
            if (at != std::string::npos && (!last || at > last->first)) last = {at, error};
        }
        if (last) return last->second;
    }
    return std::nullopt;
}

// pppd's exit statuses, pppd(8) "EXIT STATUS".
constexpr std::array<std::pair<int, DWORD>, 19> kExitErrors = {{
    {1, ERROR_UNKNOWN},                       // a fatal error
    {2, ERROR_CORRUPT_PHONEBOOK},             // the options, the entry's included, do not agree
    {3, ERROR_ACCESS_DENIED},                 // pppd is not setuid root
    {4, ERROR_DEVICE_DOES_NOT_EXIST},         // the kernel has no PPP
    {5, ERROR_USER_DISCONNECTION},            // ended by a signal: hung up
    {6, ERROR_PORT_NOT_AVAILABLE},            // the serial port is locked by another
    {7, ERROR_PORT_OR_DEVICE},                // the serial port cannot be opened
    {8, ERROR_NO_ANSWER},                     // the connect script failed; see below
    {9, ERROR_PORT_OR_DEVICE},                // the pty command cannot be run
    {10, ERROR_PPP_NO_PROTOCOLS_CONFIGURED},  // no network protocol came up
    {11, ERROR_AUTHENTICATION_FAILURE},       // the peer did not authenticate itself
    {12, ERROR_PORT_DISCONNECTED},            // idle
    {13, ERROR_PORT_DISCONNECTED},            // connect time limit
    {14, ERROR_PORT_DISCONNECTED},            // callback negotiated
    {15, ERROR_PPP_TIMEOUT},                  // the peer stopped answering echo requests
    {16, ERROR_NO_CARRIER},                   // the modem hung up
    {17, ERROR_PPP_LOOPBACK_DETECTED},        // the line loops back
    {18, ERROR_FROM_DEVICE},                  // the init script failed
    {19, ERROR_AUTHENTICATION_FAILURE},       // the peer refused our login
}};

}  // namespace

std::string_view PppdExitMeaning(int status) {
    static constexpr std::array<std::string_view, 20> kMeanings = {
        "",
        "a fatal error",
        "an error in the options",
        "pppd is not setuid root",
        "the kernel has no PPP",
        "ended by a signal",
        "the serial port is locked",
        "the serial port cannot be opened",
        "the connect script failed",
        "the pty command failed",
        "the PPP negotiation failed",
        "the peer did not authenticate itself",
        "the link was idle",
        "the connect time ran out",
        "callback was negotiated",
        "the peer stopped answering",
        "the modem hung up",
        "the line loops back",
        "the init script failed",
        "the peer refused our login",
    };
    return status >= 0 && static_cast<std::size_t>(status) < kMeanings.size() ? kMeanings[static_cast<std::size_t>(status)]
                                                                              : std::string_view();
}

std::variant<PppdRequest, DWORD> ReadPppdRequest(const RASDIALPARAMS& params) {
    PppdRequest request{
        .peer = Utf8Field(params.szEntryName),
        .phone = Utf8Field(params.szPhoneNumber),
        .user = Utf8Field(params.szUserName),
        .password = Utf8Field(params.szPassword),
    };
    if (request.peer.empty()) request.peer = kDefaultPeer;
    if (!IsPlainPeerName(request.peer)) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    if (!IsDialString(request.phone) || !IsLogin(request.user)) return ERROR_INVALID_PARAMETER;
    return request;
}

PppdInvocation PppdCommand(const std::string& pppd, const PppdRequest& request, const std::string& report) {
    PppdInvocation invocation;
    invocation.arguments = {pppd, "call", request.peer};
    // Each input on the first descriptor free after the ones before it.
    const auto next = [&](std::string text) {
        invocation.inputs.push_back(std::move(text));
        return std::to_string(kFirstInputFd + static_cast<int>(invocation.inputs.size()) - 1);
    };
    if (!request.password.empty()) invocation.arguments.insert(invocation.arguments.end(), {"passwordfd", next(request.password)});
    // /dev/fd is the device manager's, and not on every machine; /proc/self/fd is the kernel's.
    if (std::string options = PppdOptions(request); !options.empty()) {
        invocation.arguments.insert(invocation.arguments.end(), {"file", "/proc/self/fd/" + next(std::move(options))});
    }
    if (!report.empty()) invocation.arguments.insert(invocation.arguments.end(), {"set", "TELVARIN_REPORT=" + report});
    // A dial is one attempt. An entry's `persist` would have pppd try again, still attached,
    // for as long as its `maxfail` lets it, and the dial learn nothing meanwhile; with one
    // failure allowed, a link that is up and drops is still dialed again, one try a drop.
    invocation.arguments.insert(invocation.arguments.end(), {"maxfail", "1"});
    invocation.arguments.emplace_back("updetach");
    return invocation;
}

std::string PppdOptions(const PppdRequest& request) {
    std::string options;
    if (!request.user.empty()) options += "user " + PppdOptionsWord(request.user) + "\n";
    if (!request.phone.empty()) options += "set " + PppdOptionsWord("TELVARIN_PHONE=" + request.phone) + "\n";
    return options;
}

std::string PppdOptionsWord(std::string_view text) {
    std::string word = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') word.push_back('\\');
        word.push_back(c);
    }
    word.push_back('"');
    return word;
}

std::optional<std::uint32_t> ReportedSpeed(std::string_view report) {
    std::optional<std::uint32_t> speed;
    for (auto at = report.find("CONNECT"); at != std::string_view::npos; at = report.find("CONNECT", at + 1)) {
        std::string_view rest = report.substr(at + 7);
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
        std::uint32_t bps = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), bps);
        if (error == std::errc{} && bps > 0) speed = bps;
    }
    return speed;
}

bool PppdSaysLoginRefused(std::string_view said) {
    // pppd logs "PAP authentication failed", "CHAP authentication failed" and the like when
    // the peer refuses us; "... peer authentication failed for NAME" is the peer refused by us.
    for (std::size_t start = 0; start < said.size();) {
        const std::size_t end = std::min(said.find('\n', start), said.size());
        const std::string_view line = said.substr(start, end - start);
        if (line.find("authentication failed") != std::string_view::npos && line.find("peer authentication failed") == std::string_view::npos)
            return true;
        start = end + 1;
    }
    return false;
}

DWORD PppdExitError(int status, std::string_view report, std::string_view said) {
    if (status == 8) {
        // Our chat script reports the modem's answer when it gives up on it.
        if (const auto answer = LastModemResult(report)) return *answer;
    }
    if (status == 16 && PppdSaysLoginRefused(said)) return ERROR_AUTHENTICATION_FAILURE;
    for (const auto& [exitStatus, error] : kExitErrors) {
        if (exitStatus == status) return error;
    }
    return ERROR_UNKNOWN;
}

}  // namespace ras
