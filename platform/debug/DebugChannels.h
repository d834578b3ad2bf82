#pragma once
// Why the platform did what it did, said on standard error for the channels TELVARIN_DEBUG
// names (a comma list: input, focus, timer, ras, pppd, all). Each line is short and starts
// with the channel's name:
//
//     telvarin[input]: WM_KEYDOWN VK_RETURN dropped: window 0x10004 is disabled
//
// Off, a channel costs one load and one test where it would speak: the words are neither
// formatted nor evaluated (DEBUG_SAY's arguments are not evaluated when the channel is off).
#include <cstdarg>

namespace debug {

enum class Channel : unsigned {
    Input = 1U << 0,  // keys and clicks: where they went, and why one was dropped
    Focus = 1U << 1,  // the focus's moves, and which modal window blocked input
    Timer = 1U << 2,  // timers set, killed, and when each came
    Ras = 1U << 3,    // the remote access operations and the service they reached
    Pppd = 1U << 4,   // the pppd service: scans, watch events, adopted or passed over, dials
};

// The channels in force: read from TELVARIN_DEBUG at the first question.
unsigned ChannelsOn();

inline bool On(Channel channel) { return (ChannelsOn() & static_cast<unsigned>(channel)) != 0; }

// Says one line on the channel, whether or not it is on; DEBUG_SAY asks first.
void Say(Channel channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SayV(Channel channel, const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));

// The channels a comma list names (unknown names are told on standard error and left out).
unsigned ParseChannels(const char* list);

// For tests: the channels from here on, and where their lines go (nullptr: standard error).
void SetChannels(unsigned channels);
using Sink = void (*)(const char* line);
void SetSink(Sink sink);

}  // namespace debug

#define DEBUG_SAY(channel, ...)                                  \
    do {                                                         \
        if (::debug::On(::debug::Channel::channel))              \
            ::debug::Say(::debug::Channel::channel, __VA_ARGS__); \
    } while (0)
