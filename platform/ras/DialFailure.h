// The line a failed dial writes on standard error, where a desktop session keeps what its
// programs say: the box the program shows names no reason, and a person with a modem
// wants one.
#pragma once

#include <string>
#include <string_view>

#include "ras/ras.h"

namespace ras {

// What an error code a dial ends with means, in a few words; empty for a code no dial gives.
std::string_view DialErrorMeaning(DWORD error);

// `telvarin: dialing ENTRY failed: CODE, MEANING[; DETAIL]`, one line; ENTRY in UTF-8.
// MEANING is the code's, unless the service that dialed gave its own `words`.
std::string DialFailureLine(std::string_view entryUtf8, DWORD error, std::string_view detail,
                            std::string_view words = {});

// The same of a link that was up and has ended by no hang-up of ours:
// `telvarin: link ENTRY ended: CODE, MEANING[; DETAIL]`.
std::string LinkEndLine(std::string_view entryUtf8, DWORD error, std::string_view detail);

// A hang-up the system refused: `telvarin: hanging up ENTRY failed: CODE; DETAIL`, the
// detail saying why, in the refuser's words.
std::string HangUpFailureLine(std::string_view entryUtf8, DWORD error, std::string_view detail);

}  // namespace ras
