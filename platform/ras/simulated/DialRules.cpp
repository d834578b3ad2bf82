/*
 * Works out a dial's result, duration and listed name from the caller's record, reading its text
 * through Field, which stops at the array's end.
 */
#include "ras/simulated/DialRules.h"

#include <cstring>
#include <string_view>

#include "ras/simulated/SimulatedLine.h"

namespace ras {
namespace {

template <std::size_t N>
std::string_view Field(const char (&field)[N]) {
    return {field, strnlen(field, N)};
}

}  // namespace

DWORD DialOutcome(const RASDIALPARAMS& params) {
    // The number is judged before the login, so a record with both empty gives no answer.
    if (Field(params.szPhoneNumber).find_first_of("0123456789") == std::string_view::npos) return ERROR_NO_ANSWER;
    if (Field(params.szUserName).empty() || Field(params.szPassword).empty()) return ERROR_AUTHENTICATION_FAILURE;
    return ERROR_SUCCESS;
}

std::int64_t DialTime(const RASDIALPARAMS& params) {
    const std::string_view number = Field(params.szPhoneNumber);
    // "P555" takes the pulse time; "555" or an empty number takes the tone time.
    const bool pulse = !number.empty() && (number[0] == 'p' || number[0] == 'P');
    return pulse ? kPulseDialMs : kToneDialMs;
}

std::string DialEntryName(const RASDIALPARAMS& params) {
    const std::string_view entry = Field(params.szEntryName);
    return std::string(entry.empty() ? kDefaultEntryName : entry);
}

}  // namespace ras
