/*
 * Turns the line's state into text and back. Writing is a straight run of `key value` lines;
 * reading walks them in the same order through one cursor and checks that the values could belong
 * together. A mismatch gives nothing at all instead of a half-filled state, so a new or moved key
 * has to change in the writer and the reader alike. The file and the clock are the caller's
 * business: the text, the boot id and the time are handed in.
 */
#include "ras/simulated/LineState.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "ras/simulated/SimulatedLine.h"

namespace ras {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
// What a dial can be given: strnlen of the entry field.
constexpr std::size_t kLongestEntryName = RAS_MaxEntryName + 1;

// Hex lets a name with spaces or letters outside ASCII pass as one printable value, the only kind
// Lines::Value accepts.
std::string ToHex(std::string_view bytes) {
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // Taken as unsigned: where char is signed, a byte above 0x7F would be negative and its shift
    // would index outside the digits.
    for (const unsigned char byte : bytes) {
        hex += kHexDigits[byte >> 4];
        hex += kHexDigits[byte & 0xF];
    }
    return hex;
}

// Lower case only, as ToHex writes, so a name has a single spelling in the file.
std::optional<int> HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return std::nullopt;
}

std::optional<std::string> FromHex(std::string_view hex) {
    // An even length also keeps hex[i + 1] below in range.
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const auto high = HexDigit(hex[i]);
        const auto low = HexDigit(hex[i + 1]);
        if (!high || !low) return std::nullopt;
        // The shift binds before the or: digits 5 and 3 give 0x53.
        bytes += static_cast<char>(*high << 4 | *low);
    }
    return bytes;
}

// Only the form we write: digits, no sign, no leading zero.
std::optional<std::uint64_t> Decimal(std::string_view text, std::uint64_t largest) {
    // "0" passes, "007" and the empty text do not.
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number past 64 bits is caught by the error, not by the comparison with `largest`:
    // from_chars leaves the value untouched then.
    if (error != std::errc{} || end != text.data() + text.size() || value > largest) return std::nullopt;
    return value;
}

// The file line by line. Every line ends in a newline, so a file cut short anywhere fails.
class Lines {
public:
    explicit Lines(std::string_view text) : rest_(text) {}

    // On a mismatch the cursor stays where it was, so the caller can try the same line as
    // something else.
    bool Take(std::string_view line) {
        const auto next = NextLine();
        if (next != line) return false;
        Advance();
        return true;
    }

    // The value of a `key value` line with this key; the value is printable, without spaces.
    std::optional<std::string_view> Value(std::string_view key) {
        const auto line = NextLine();
        // The length is tested first, so the index of the space is in range and at least one
        // character of value follows it. The space keeps a key from matching a longer one that
        // begins alike.
        if (!line || line->size() <= key.size() + 1 || !line->starts_with(key) || (*line)[key.size()] != ' ') {
            return std::nullopt;
        }
        const auto value = line->substr(key.size() + 1);
        // Bytes above 0x7F fail whether char is signed or not: as negatives they fall below the
        // space, as positives beyond the upper bound.
        if (!std::all_of(value.begin(), value.end(), [](char c) { return c > ' ' && c < 0x7F; })) return std::nullopt;
        Advance();
        return value;
    }

    // A value that is no valid number has already been passed over, so a failure here has to end
    // the parsing.
    std::optional<std::uint64_t> Number(std::string_view key, std::uint64_t largest) {
        const auto value = Value(key);
        return value ? Decimal(*value, largest) : std::nullopt;
    }

    bool AtEnd() const { return rest_.empty(); }

private:
    std::optional<std::string_view> NextLine() const {
        const auto newline = rest_.find('\n');
        if (newline == std::string_view::npos) return std::nullopt;
        return rest_.substr(0, newline);
    }
    // Needs a newline ahead, which NextLine has found by then; without one npos + 1 wraps to 0 and
    // nothing is removed.
    void Advance() { rest_.remove_prefix(rest_.find('\n') + 1); }

    // A view into the caller's text, and so are the values handed out: whatever outlives the text
    // must be copied.
    std::string_view rest_;
};

// Also the bound for speed and outcome, so that the later casts to 32 bits lose nothing.
constexpr std::uint64_t kLargestHandle = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kLargestTime = std::numeric_limits<std::int64_t>::max();

bool IsLineSpeed(std::uint64_t bps) {
    return std::find(kLineSpeeds.begin(), kLineSpeeds.end(), bps) != kLineSpeeds.end();
}

bool IsOutcome(std::uint64_t outcome) {
    return outcome == ERROR_SUCCESS || outcome == ERROR_NO_ANSWER || outcome == ERROR_AUTHENTICATION_FAILURE;
}

// The reads must stand in the order FormatLineState writes, since each takes the line at the
// cursor.
std::optional<LineAttempt> ParseAttempt(Lines& lines, std::int64_t nowMs) {
    const auto handle = lines.Number("attempt", kLargestHandle);
    const auto entryHex = lines.Value("entry");
    const auto entryName = entryHex ? FromHex(*entryHex) : std::nullopt;
    const auto bps = lines.Number("bps", kLargestHandle);
    const auto trafficSeed = lines.Number("traffic-seed", std::numeric_limits<std::uint64_t>::max());
    const auto start = lines.Number("dial-start", kLargestTime);
    const auto end = lines.Number("dial-end", kLargestTime);
    const auto outcome = lines.Number("outcome", kLargestHandle);
    if (!handle || !entryName || !bps || !trafficSeed || !start || !end || !outcome) return std::nullopt;

    // The start is compared with the end before the subtraction, which is unsigned and would wrap.
    // A dial from 120000 to 122800 lasts 2800 and passes. Its end may lie after nowMs, as it does
    // while dialling, but its start may not.
    const bool plausible = *handle != 0 && !entryName->empty() && entryName->size() <= kLongestEntryName &&
                           IsLineSpeed(*bps) && *start < *end && *end - *start <= kLongestDialMs &&
                           static_cast<std::int64_t>(*start) <= nowMs && IsOutcome(*outcome);
    if (!plausible) return std::nullopt;
    return LineAttempt{
        .handle = static_cast<std::uint32_t>(*handle),
        .entryName = *entryName,
        .bps = static_cast<std::uint32_t>(*bps),
        .trafficSeed = *trafficSeed,
        .dialStartMs = static_cast<std::int64_t>(*start),
        .dialEndMs = static_cast<std::int64_t>(*end),
        .outcome = static_cast<DWORD>(*outcome),
    };
}

}  // namespace

std::string FormatLineState(const LineState& state) {
    std::string text;
    const auto line = [&text](std::string_view key, std::string_view value) {
        text.append(key).append(" ").append(value).append("\n");
    };
    text.append(kLineStateMagic).append("\n");
    line("next-handle", std::to_string(state.nextHandle));
    line("boot-id", state.bootId);
    if (const auto& a = state.attempt) {
        line("attempt", std::to_string(a->handle));
        line("entry", ToHex(a->entryName));
        line("bps", std::to_string(a->bps));
        line("traffic-seed", std::to_string(a->trafficSeed));
        line("dial-start", std::to_string(a->dialStartMs));
        line("dial-end", std::to_string(a->dialEndMs));
        line("outcome", std::to_string(a->outcome));
    }
    text.append("end\n");
    return text;
}

std::optional<LineState> ParseLineState(std::string_view text, std::string_view bootId, std::int64_t nowMs) {
    Lines lines(text);
    if (!lines.Take(kLineStateMagic)) return std::nullopt;
    LineState state;
    const auto nextHandle = lines.Number("next-handle", kLargestHandle);
    const auto fileBootId = lines.Value("boot-id");
    // Handle 0 names no connection. Times count from boot, so under another boot id they could not
    // be compared with nowMs.
    if (!nextHandle || *nextHandle == 0 || !fileBootId || *fileBootId != bootId) return std::nullopt;
    state.nextHandle = static_cast<std::uint32_t>(*nextHandle);
    state.bootId = std::string(*fileBootId);

    // With no attempt `end` comes right here; otherwise the cursor still stands on the attempt's
    // first line.
    if (!lines.Take("end")) {
        state.attempt = ParseAttempt(lines, nowMs);
        // A handle the counter would give out again.
        if (!state.attempt || state.attempt->handle == state.nextHandle) return std::nullopt;
        if (!lines.Take("end")) return std::nullopt;
    }
    if (!lines.AtEnd()) return std::nullopt;
    return state;
}

}  // namespace ras
