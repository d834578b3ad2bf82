/*
 * Builds the one-line messages for failed dials, ended links and refused hang-ups. The public
 * builders choose the wording and hand it to ErrorLine, which joins the pieces; DialErrorMeaning
 * supplies the meaning for dials and links. The text is returned, and writing it is left to the
 * caller.
 */
#include "ras/DialFailure.h"

#include <array>
#include <utility>

namespace ras {

std::string_view DialErrorMeaning(DWORD error) {
    // The size must follow the rows: one row too many does not compile, and one too few leaves a
    // zero code with an empty meaning at the end. The views returned point at literals, so they
    // outlive the call.
    static constexpr std::array<std::pair<DWORD, std::string_view>, 23> kMeanings = {{
        {ERROR_ACCESS_DENIED, "not allowed to dial (pppd runs only for members of the group dip)"},
        {ERROR_INVALID_PARAMETER, "the number or the login holds what a dial cannot take"},
        {ERROR_PORT_NOT_CONNECTED, "the network port is down (no cable, or not brought up)"},
        {ERROR_DEVICE_DOES_NOT_EXIST,
         "no such device (pppd is not installed, the kernel has no ppp driver, or the network port is missing)"},
        {ERROR_PORT_DISCONNECTED, "the link came up and ended at once"},
        {ERROR_CANNOT_FIND_PHONEBOOK_ENTRY, "no such entry in /etc/ppp/peers"},
        {ERROR_CORRUPT_PHONEBOOK, "the entry's options do not agree, or it does not load the passwordfd plugin"},
        {ERROR_USER_DISCONNECTION, "the dial was ended by a signal"},
        {ERROR_PORT_NOT_AVAILABLE, "the modem's port is in use"},
        {ERROR_UNKNOWN, "pppd failed"},
        {ERROR_REQUEST_TIMEOUT, "no link within the time allowed"},
        {ERROR_FROM_DEVICE, "the modem's init script failed"},
        {ERROR_LINE_BUSY, "the line is busy"},
        {ERROR_NO_ANSWER, "no answer"},
        {ERROR_NO_CARRIER, "no carrier"},
        {ERROR_NO_DIALTONE, "no dial tone"},
        {ERROR_AUTHENTICATION_FAILURE, "the login or the password was refused"},
        {ERROR_PORT_OR_DEVICE, "the modem's port cannot be opened"},
        {ERROR_PPP_TIMEOUT, "the provider stopped answering"},
        {ERROR_PPP_NO_PROTOCOLS_CONFIGURED, "no network protocol came up"},
        {ERROR_PPP_LOOPBACK_DETECTED, "the line loops back"},
        {ERROR_INVALID_SIZE, "the request's record has the wrong size"},
        {ERROR_NO_CONNECTION, "no connection"},
    }};
    for (const auto& [code, meaning] : kMeanings) {
        if (code == error) return meaning;
    }
    // An empty meaning makes ErrorLine drop the comma as well, leaving the bare code.
    return {};
}

namespace {

// `telvarin: WHAT ENTRY HOW: CODE[, MEANING][; DETAIL]`, one line.
std::string ErrorLine(std::string_view what, std::string_view entryUtf8, std::string_view how, DWORD error,
                      std::string_view detail, std::string_view meaning) {
    // The pieces go in unchanged, so the result is one line only while none of them holds a
    // newline.
    std::string line = "telvarin: ";
    line.append(what).append(" ");
    line += entryUtf8.empty() ? std::string_view("the default entry") : entryUtf8;
    line.append(" ").append(how).append(": ") += std::to_string(error);
    if (!meaning.empty()) line.append(", ").append(meaning);
    if (!detail.empty()) line.append("; ").append(detail);
    line += '\n';
    return line;
}

}  // namespace

// No meaning is passed, so error 6 for "office" with detail "gone" gives `telvarin: hanging up
// office failed: 6; gone`.
std::string HangUpFailureLine(std::string_view entryUtf8, DWORD error, std::string_view detail) {
    return ErrorLine("hanging up", entryUtf8, "failed", error, detail, {});
}

// Words given by the service replace the table's meaning: with those of NoConnections the line
// names the TELVARIN_RAS setting, where the table would point at /etc/ppp/peers.
std::string DialFailureLine(std::string_view entryUtf8, DWORD error, std::string_view detail, std::string_view words) {
    return ErrorLine("dialing", entryUtf8, "failed", error, detail, words.empty() ? DialErrorMeaning(error) : words);
}

std::string LinkEndLine(std::string_view entryUtf8, DWORD error, std::string_view detail) {
    return ErrorLine("link", entryUtf8, "ended", error, detail, DialErrorMeaning(error));
}

}  // namespace ras
