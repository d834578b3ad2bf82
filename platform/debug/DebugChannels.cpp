/*
 * Turns a comma list of channel names into a bit set and writes printf-style lines, prefixed with
 * the channel's name, to standard error or a replacement sink. The set is one atomic word that
 * starts as a marker for "not read yet"; the first question parses the environment and stores the
 * answer, unless a caller has set the channels before. Writing a line does not consult the set, so
 * the test belongs to the caller.
 */
#include "debug/DebugChannels.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace debug {
namespace {

struct ChannelName {
    std::string_view name;
    unsigned bits;
};
// The five channel bits together: 1 + 2 + 4 + 8 + 16 = 31. A new channel needs its bit here as
// well as a row in kNames, or SetChannels masks it away.
constexpr unsigned kAll = 0x1FU;
constexpr std::array kNames{
    ChannelName{"input", static_cast<unsigned>(Channel::Input)},
    ChannelName{"focus", static_cast<unsigned>(Channel::Focus)},
    ChannelName{"timer", static_cast<unsigned>(Channel::Timer)},
    ChannelName{"ras", static_cast<unsigned>(Channel::Ras)},
    ChannelName{"pppd", static_cast<unsigned>(Channel::Pppd)},
    ChannelName{"all", kAll},
};

// Not yet read from the environment; any other value is a set of channels.
constexpr unsigned kUnread = ~0U;
// Relaxed: the pppd service's dial thread asks too, and a late reader sees the same value.
std::atomic<unsigned> g_channels{kUnread};
std::atomic<Sink> g_sink{nullptr};

std::string_view NameOf(Channel channel) {
    for (const ChannelName& entry : kNames)
        if (entry.bits == static_cast<unsigned>(channel)) return entry.name;
    return "?";
}

}  // namespace

unsigned ParseChannels(const char* list) {
    unsigned channels = 0;
    // A null list, which getenv gives for an unset variable, counts as empty and yields 0.
    std::string_view rest = list ? list : "";
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        std::string_view word = rest.substr(0, comma);
        // Without a comma this was the last word, and the empty rest ends the loop. "ras, pppd"
        // gives 8, then 16 once the space is trimmed: 24.
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
        while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
        if (word.empty()) continue;
        bool known = false;
        for (const ChannelName& entry : kNames)
            if (entry.name == word) {
                channels |= entry.bits;
                known = true;
            }
        if (!known)
            std::fprintf(stderr, "telvarin: TELVARIN_DEBUG: no channel \"%.*s\" (input, focus, timer, ras, pppd, all)\n",
                         static_cast<int>(word.size()), word.data());
    }
    return channels;
}

unsigned ChannelsOn() {
    unsigned channels = g_channels.load(std::memory_order_relaxed);
    if (channels == kUnread) {
        channels = ParseChannels(std::getenv("TELVARIN_DEBUG"));
        g_channels.store(channels, std::memory_order_relaxed);
    }
    return channels;
}

void SayV(Channel channel, const char* format, va_list arguments) {
    std::array<char, 512> line{};
    const std::string_view name = NameOf(channel);
    // The prefix's length is where the message starts; "telvarin[input]: " takes 17 of the 512
    // bytes, and a message too long for the remainder is cut.
    int used = std::snprintf(line.data(), line.size(), "telvarin[%.*s]: ", static_cast<int>(name.size()), name.data());
    if (used < 0) return;
    const int said = std::vsnprintf(line.data() + used, line.size() - static_cast<size_t>(used), format, arguments);
    if (said < 0) return;
    if (const Sink sink = g_sink.load(std::memory_order_relaxed)) {
        // The text lives in this call's buffer, so a sink must copy what it wants to keep.
        sink(line.data());
        return;
    }
    // One write a line, so that lines of two threads do not interleave within a line.
    std::fprintf(stderr, "%s\n", line.data());
}

void Say(Channel channel, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    SayV(channel, format, arguments);
    va_end(arguments);
}

// The mask also keeps kUnread out: ~0U is stored as 0x1F, so the environment is not read over it.
void SetChannels(unsigned channels) { g_channels.store(channels & kAll, std::memory_order_relaxed); }

void SetSink(Sink sink) { g_sink.store(sink, std::memory_order_relaxed); }

}  // namespace debug
