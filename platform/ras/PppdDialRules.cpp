#include "PppdDialRules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <utility>

#include "ras/PppdService.h"
#include "text/cp1251.h"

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

std::string_view LastLine(std::string_view text) {
    while (text.ends_with('\n')) text.remove_suffix(1);
    const auto newline = text.rfind('\n');
    return newline == std::string_view::npos ? text : text.substr(newline + 1);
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

std::vector<std::string> PppdCommand(const std::string& pppd, const PppdRequest& request, const std::string& report) {
    std::vector<std::string> command = {pppd, "call", request.peer};
    if (!request.user.empty()) command.insert(command.end(), {"user", request.user});
    if (!request.password.empty()) command.insert(command.end(), {"passwordfd", std::to_string(kPasswordFd)});
    if (!request.phone.empty()) command.insert(command.end(), {"set", "TELVARIN_PHONE=" + request.phone});
    command.insert(command.end(), {"set", "TELVARIN_REPORT=" + report, "updetach"});
    return command;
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

DWORD PppdExitError(int status, std::string_view report) {
    if (status == 8) {
        // Our chat script reports the modem's answer when it gives up on it.
        const std::string_view said = LastLine(report);
        if (said.find("BUSY") != std::string_view::npos) return ERROR_LINE_BUSY;
        if (said.find("NO CARRIER") != std::string_view::npos) return ERROR_NO_CARRIER;
        if (said.find("NO DIALTONE") != std::string_view::npos || said.find("NO DIAL TONE") != std::string_view::npos) {
            return ERROR_NO_DIALTONE;
        }
    }
    for (const auto& [exitStatus, error] : kExitErrors) {
        if (exitStatus == status) return error;
    }
    return ERROR_UNKNOWN;
}

}  // namespace ras
