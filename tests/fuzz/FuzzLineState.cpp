// The simulated line's state file, as another copy (or anyone) may have left it: any bytes
// are read without fault, and whatever is accepted is written back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ras/simulated/LineState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kBootId = "00000000-0000-0000-0000-000000000000";
    const auto state = ras::ParseLineState(text, kBootId, 1'000'000);
    if (!state) return 0;
    const std::string written = ras::FormatLineState(*state);
    if (written != text) std::abort();
    const auto again = ras::ParseLineState(written, kBootId, 1'000'000);
    if (!again || !(*again == *state)) std::abort();
    return 0;
}
