/*
 * Checks the text in which a simulated line keeps its state between runs, and how a line behaves
 * when the file holding it is damaged. The LineStateText tests work on strings alone: one good
 * text is edited a piece at a time and passed to ParseLineState with a fixed boot id and time. The
 * others put files, links or directories where the state belongs, open a line on them through
 * LineIn, and look at both its answers and the file it leaves. Damages supplies the same damage to
 * two tests, one that queries the line first and one that dials at once.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "LineTestSupport.h"
#include "ras/simulated/BootId.h"
#include "ras/simulated/LineState.h"
#include "ras/simulated/SimulatedLine.h"

namespace {

using ras::LineAttempt;
using ras::LineState;
using ras::ParseLineState;

// The same id as in kConnected below; a state from another boot is refused, since its times count
// from that boot.
constexpr char kBootId[] = "3f0c9d1e-5b7a-4c2e-9a61-0d2f8e4b7c15";
// The present for the parser, in milliseconds since boot: the dial in kConnected, from 120000 to
// 122800, is over by then.
constexpr std::int64_t kNowMs = 200'000;

// The text most cases start from. The entry name is in hex, two digits a byte, so cc ee e9 20 49
// 53 50 is seven bytes ending in " ISP". The handle is one below next-handle, and the traffic seed
// is the largest 64-bit value.
const char kConnected[] =
    "telvarin-simulated-line 1\n"
    "next-handle 1742\n"
    "boot-id 3f0c9d1e-5b7a-4c2e-9a61-0d2f8e4b7c15\n"
    "attempt 1741\n"
    "entry cceee920495350\n"
    "bps 33600\n"
    "traffic-seed 18446744073709551615\n"
    "dial-start 120000\n"
    "dial-end 122800\n"
    "outcome 0\n"
    "end\n";

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    // Throws when the text to replace is absent; otherwise a case out of step with the state would
    // quietly test the unedited text. Only the first occurrence is replaced.
    if (at == std::string::npos) throw std::invalid_argument(std::string(from));
    return text.replace(at, from.size(), to);
}

TEST(LineStateText, ReadsEveryField) {
    const auto state = ParseLineState(kConnected, kBootId, kNowMs);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->nextHandle, 1742u);
    EXPECT_EQ(state->bootId, kBootId);
    ASSERT_TRUE(state->attempt);
    EXPECT_EQ(*state->attempt, (LineAttempt{.handle = 1741,
                                            .entryName = "\xCC\xEE\xE9 ISP",
                                            .bps = 33600,
                                            .trafficSeed = UINT64_MAX,
                                            .dialStartMs = 120000,
                                            .dialEndMs = 122800,
                                            .outcome = 0}));
    // Each value has one spelling, so formatting what was read gives back the same bytes.
    EXPECT_EQ(ras::FormatLineState(*state), kConnected);
}

TEST(LineStateText, WritesWhatItReads) {
    std::string everyByte;
    for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
    // All 256 byte values, then text that looks like the closing line. Written raw, the newlines
    // and the zero byte would break the line format; in hex they must come through unchanged.
    everyByte += "\n end";
    // The extremes a state can hold. In the third the counter has wrapped, so the attempt has the
    // highest handle while the next is 1, not 0; its name has RAS_MaxEntryName + 1 bytes, the
    // longest accepted, and its dial lasts the full kLongestDialMs. The last dial starts at the
    // present and ends a millisecond later, so it is still under way when read.
    const LineState states[] = {
        {.nextHandle = 1, .bootId = kBootId, .attempt = {}},
        {.nextHandle = UINT32_MAX, .bootId = kBootId, .attempt = {}},
        {.nextHandle = 1,
         .bootId = kBootId,
         .attempt = LineAttempt{.handle = UINT32_MAX,
                                .entryName = everyByte.substr(0, RAS_MaxEntryName + 1),
                                .bps = 50666,
                                .trafficSeed = 0,
                                .dialStartMs = 0,
                                .dialEndMs = ras::kLongestDialMs,
                                .outcome = ERROR_AUTHENTICATION_FAILURE}},
        {.nextHandle = 9,
         .bootId = kBootId,
         .attempt = LineAttempt{.handle = 8,
                                .entryName = "x",
                                .bps = 28800,
                                .trafficSeed = 12345,
                                .dialStartMs = kNowMs,
                                .dialEndMs = kNowMs + 1,
                                .outcome = ERROR_NO_ANSWER}},
    };
    for (const LineState& state : states) {
        const std::string text = ras::FormatLineState(state);
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseLineState(text, kBootId, kNowMs), state);
    }
}

TEST(LineStateText, RefusesAnythingButWhatItWrites) {
    struct Case {
        const char* what;
        std::string_view from;
        // Owns its text, unlike `from`: some replacements are built at run time, and a view of
        // such a temporary would dangle before the loop reads it.
        std::string to;
    };
    // Each edit breaks one rule. Numbers have no sign or leading zero and must fit their type:
    // 9223372036854775808 is one past the largest signed 64-bit time. With the dial starting at
    // 120000, an end at 180001 makes it 60001 ms, one over the limit, and a start at 200001 is one
    // past the present. The zero-byte case gives its length, 11, because a string made from the
    // bare literal would stop at the zero.
    const Case cases[] = {
        {"another format", "telvarin-simulated-line", "telvarin-simulated-lint"},
        {"another version", "line 1\n", "line 2\n"},
        {"another boot", "boot-id 3f0c", "boot-id 4f0c"},
        {"no boot id", "boot-id 3f0c9d1e-5b7a-4c2e-9a61-0d2f8e4b7c15", "boot-id"},
        {"handle counter at zero", "next-handle 1742", "next-handle 0"},
        {"handle counter past 32 bits", "next-handle 1742", "next-handle 4294967296"},
        {"handle zero", "attempt 1741", "attempt 0"},
        {"handle the counter gives next", "attempt 1741", "attempt 1742"},
        {"leading zero", "bps 33600", "bps 033600"},
        {"a sign", "dial-start 120000", "dial-start +120000"},
        {"negative time", "dial-start 120000", "dial-start -120000"},
        {"time past 63 bits", "dial-end 122800", "dial-end 9223372036854775808"},
        {"seed past 64 bits", "traffic-seed 18446744073709551615", "traffic-seed 18446744073709551616"},
        {"end before start", "dial-end 122800", "dial-end 119999"},
        {"end at start", "dial-end 122800", "dial-end 120000"},
        {"dial longer than a minute", "dial-end 122800", "dial-end 180001"},
        {"start in the future", "dial-start 120000\ndial-end 122800", "dial-start 200001\ndial-end 202800"},
        {"speed not in the list", "bps 33600", "bps 33601"},
        {"no speed", "bps 33600", "bps 0"},
        {"unknown outcome", "outcome 0", "outcome 633"},
        {"outcome as a word", "outcome 0", "outcome ok"},
        {"entry of odd length", "entry cceee920495350", "entry cceee92049535"},
        {"entry in capitals", "entry cceee920495350", "entry CCEEE920495350"},
        {"entry not hex", "entry cceee920495350", "entry cceee92049535x"},
        {"entry empty", "entry cceee920495350", "entry "},
        {"entry too long", "entry cceee920495350", "entry " + std::string(static_cast<std::size_t>(2 * (RAS_MaxEntryName + 2)), 'a')},
        {"unknown key", "bps 33600\n", "bps 33600\ncolour blue\n"},
        {"line repeated", "bps 33600\n", "bps 33600\nbps 33600\n"},
        {"lines swapped", "bps 33600\ntraffic-seed 18446744073709551615\n",
         "traffic-seed 18446744073709551615\nbps 33600\n"},
        {"attempt cut short", "bps 33600\ntraffic-seed 18446744073709551615\ndial-start 120000\n", ""},
        {"carriage returns", "bps 33600\n", "bps 33600\r\n"},
        {"trailing space", "bps 33600\n", "bps 33600 \n"},
        {"two spaces", "bps 33600\n", "bps  33600\n"},
        {"tab", "bps 33600\n", "bps\t33600\n"},
        {"a zero byte", "bps 33600\n", std::string("bps 33600\0\n", 11)},
        {"something after the end", "end\n", "end\nend\n"},
        {"a blank line after the end", "end\n", "end\n\n"},
        {"no end", "end\n", ""},
    };
    // The unedited text must be accepted, or the refusals below would prove nothing about the
    // edits.
    ASSERT_TRUE(ParseLineState(kConnected, kBootId, kNowMs));
    for (const Case& c : cases) {
        EXPECT_FALSE(ParseLineState(Replaced(kConnected, c.from, c.to), kBootId, kNowMs)) << c.what;
    }
}

TEST(LineStateText, AcceptsTheLimitsOfWhatADialCanLeave) {
    struct Case {
        const char* what;
        std::string_view from, to;
    };
    // The accepted side of the limits above: 180000 - 120000 is exactly 60000 ms, and a start at
    // 200000 is the present itself. That dial ends at 202800, so an end still to come is no fault.
    // The next handle may also be far from the attempt's, as 4294967295 is from 1741.
    const Case cases[] = {
        {"a dial of exactly a minute", "dial-end 122800", "dial-end 180000"},
        {"a dial that started just now", "dial-start 120000\ndial-end 122800", "dial-start 200000\ndial-end 202800"},
        {"the first dial after boot", "dial-start 120000\ndial-end 122800", "dial-start 0\ndial-end 2800"},
        {"no answer", "outcome 0", "outcome 678"},
        {"refused login", "outcome 0", "outcome 691"},
        {"handles about to wrap", "next-handle 1742", "next-handle 4294967295"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(ParseLineState(Replaced(kConnected, c.from, c.to), kBootId, kNowMs)) << c.what;
    }
}

TEST(LineStateText, RefusesEveryTruncation) {
    const std::string whole = kConnected;
    // Goes up to one byte short of the whole, so even a text lacking just its final newline is
    // refused. The closing line thus tells a finished state from one cut off in writing.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        EXPECT_FALSE(ParseLineState(whole.substr(0, size), kBootId, kNowMs)) << size;
    }
}

// A state this machine would take for a connection up for an hour.
std::string ConnectedState() {
    // Uses the real boot id, because the line compares the stored one with the machine's own. The
    // dial lasts 2800 ms, as in kConnected.
    return ras::FormatLineState({.nextHandle = 1742,
                                 .bootId = ras::ReadBootId(),
                                 .attempt = LineAttempt{.handle = 1741,
                                                        .entryName = "ISP",
                                                        .bps = 33600,
                                                        .trafficSeed = 99,
                                                        .dialStartMs = 1'397'200,
                                                        .dialEndMs = 1'400'000,
                                                        .outcome = ERROR_SUCCESS}});
}
// Ties the times above to the fake clock's start, 5000000. If that moved, edits in Damages such as
// the start at 5000001 would no longer mean what their names say.
static_assert(1'400'000 + 3'600'000 == kBootedForMs);

struct Damage {
    std::string what;
    // Given the path where the state file belongs; the directory around it already exists.
    std::function<void(const std::filesystem::path& file)> apply;
};

Damage Written(std::string what, std::string bytes) {
    // The bytes are moved into the closure, so the damage can be applied long after this returns,
    // and more than once.
    return {std::move(what), [bytes = std::move(bytes)](const std::filesystem::path& file) { WriteBytes(file, bytes); }};
}

std::vector<Damage> Damages() {
    const std::string valid = ConnectedState();
    // Edits of a valid state, then things that are not regular files. The boot id is changed by
    // putting a 0 before it, which works whatever this machine's id is. The long dial is 1400000 -
    // 1300000 = 100000 ms, over the minute allowed. The pipe has no writer, so a plain blocking
    // open for reading would hang the test instead of failing it.
    std::vector<Damage> damages = {
        {"missing", [](const std::filesystem::path&) {}},
        Written("empty", ""),
        Written("another format", Replaced(valid, "simulated-line", "simulated-lion")),
        Written("another version", Replaced(valid, "line 1\n", "line 0\n")),
        Written("another boot", Replaced(valid, "boot-id ", "boot-id 0")),
        Written("handle zero", Replaced(valid, "attempt 1741", "attempt 0")),
        Written("end before start", Replaced(valid, "dial-end 1400000", "dial-end 1397199")),
        Written("dial longer than a minute", Replaced(valid, "dial-start 1397200", "dial-start 1300000")),
        Written("start in the future", Replaced(valid, "dial-start 1397200\ndial-end 1400000",
                                                "dial-start 5000001\ndial-end 5002801")),
        Written("speed not in the list", Replaced(valid, "bps 33600", "bps 56000")),
        Written("unknown outcome", Replaced(valid, "outcome 0", "outcome 5")),
        Written("too large", valid + std::string(1 << 20, ' ')),
        {"a directory", [valid](const std::filesystem::path& file) {
             std::filesystem::create_directory(file);
             // A valid state inside makes the directory non-empty, so a plain rmdir could not
             // clear it away.
             WriteBytes(file / "line", valid);
         }},
        {"a link to a state elsewhere", [valid](const std::filesystem::path& file) {
             // The target is a state that would be accepted in the file's own place, so only the
             // link itself can be the reason to refuse it.
             WriteBytes(file.parent_path() / "elsewhere", valid);
             std::filesystem::create_symlink("elsewhere", file);
         }},
        {"a dangling link",
         [](const std::filesystem::path& file) { std::filesystem::create_symlink("nowhere", file); }},
        {"a pipe", [](const std::filesystem::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
    };
    for (std::size_t size = 0; size < valid.size(); ++size) {
        damages.push_back(Written("cut to " + std::to_string(size) + " bytes", valid.substr(0, size)));
    }
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937_64 random(2024);
    for (int i = 0; i < 8; ++i) {
        std::string noise(1 + random() % 400, '\0');
        for (char& byte : noise) byte = static_cast<char>(random());
        damages.push_back(Written("noise " + std::to_string(i), noise));
        // The right first line takes the noise past the format check and into the reading of the
        // fields.
        damages.push_back(Written("noise after the first line " + std::to_string(i),
                                  std::string(ras::kLineStateMagic) + "\n" + noise));
    }
    return damages;
}

// The first thing done with the line after the damage, and what it must answer.
struct FirstLook {
    const char* what;
    std::function<void(ras::RemoteAccessService&)> check;
};

// The handle ConnectedState stores: a line that believed a damaged state would answer for it
// instead of denying it.
const HRASCONN kStoredHandle(1741);

// Each way in has to notice the damage by itself, as nothing else has been called on the line
// before it.
const FirstLook kFirstLooks[] = {
    {"connections", [](auto& line) { EXPECT_TRUE(line.Connections().empty()); }},
    {"state", [](auto& line) { EXPECT_FALSE(line.State(kStoredHandle)); }},
    {"statistics", [](auto& line) { EXPECT_FALSE(line.Statistics(kStoredHandle)); }},
    {"hang-up", [](auto& line) { EXPECT_EQ(line.HangUp(kStoredHandle), ERROR_INVALID_HANDLE); }},
};

std::shared_ptr<ras::RemoteAccessService> LineIn(const TemporaryDirectory& directory) {
    // Each call builds a new line with its own clock at the same moment, so what it knows of
    // earlier dials comes from the directory alone.
    return ras::MakeSimulatedLine(
        {.directory = directory.Path(), .clock = std::make_shared<FakeLineClock>(kBootedForMs), .seed = 5});
}

TEST(DamagedLineState, IsAnIdleLineRewrittenAtFirstSight) {
    {
        TemporaryDirectory directory;
        WriteBytes(directory / "line", ConnectedState());
        // Without this, a state refused for some other reason would let all the damaged cases
        // pass.
        ASSERT_EQ(LineIn(directory)->Connections().size(), 1u) << "the undamaged state must show a connection";
    }
    for (const Damage& damage : Damages()) {
        for (const FirstLook& look : kFirstLooks) {
            SCOPED_TRACE(damage.what + ", then " + look.what);
            // A new directory for each pair, since the first look rewrites the file and the next
            // would find nothing damaged.
            TemporaryDirectory directory;
            damage.apply(directory / "line");
            const auto line = LineIn(directory);
            look.check(*line);

            // The link itself is examined, not its target, so a link left in place fails even if
            // it leads to a good file.
            ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(directory / "line")));
            // Read back with the machine's boot id and the line's own time: the look alone must
            // have left a valid state with no attempt, before any dial.
            const auto rewritten = ParseLineState(ReadBytes(directory / "line"), ras::ReadBootId(), kBootedForMs);
            ASSERT_TRUE(rewritten);
            EXPECT_FALSE(rewritten->attempt);

            HRASCONN handle(nullptr);
            EXPECT_EQ(line->Dial(MakeDialParams({}), &handle), ERROR_SUCCESS);
            EXPECT_EQ(line->State(handle), RASCS_Connected);
        }
    }
}

TEST(DamagedLineState, DoesNotStopADial) {
    for (const Damage& damage : Damages()) {
        SCOPED_TRACE(damage.what);
        TemporaryDirectory directory;
        damage.apply(directory / "line");
        const auto line = LineIn(directory);
        HRASCONN handle(nullptr);
        // Here the dial is the first call, so it must deal with the damage itself, with no earlier
        // query to have repaired the file.
        EXPECT_EQ(line->Dial(MakeDialParams({}), &handle), ERROR_SUCCESS);
        // Exactly one: the connection the damaged state described must not show up beside the new
        // one.
        EXPECT_EQ(line->Connections().size(), 1u);
    }
}

// Links in the line's directory are replaced, never written through.
TEST(LineStateFile, IsNeverWrittenThroughALink) {
    // Both the state's own name and the one a new state is written under are tried.
    for (const char* name : {"line", "line.new"}) {
        SCOPED_TRACE(name);
        TemporaryDirectory directory, elsewhere;
        WriteBytes(elsewhere / "victim", "untouched");
        std::filesystem::create_symlink(elsewhere / "victim", directory / name);
        HRASCONN handle(nullptr);
        EXPECT_EQ(LineIn(directory)->Dial(MakeDialParams({}), &handle), ERROR_SUCCESS);
        // The victim lies in another directory and is compared by content, so truncating it would
        // fail as surely as writing to it.
        EXPECT_EQ(ReadBytes(elsewhere / "victim"), "untouched");
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(directory / "line")));
    }
}

// A new state left behind as a directory is cleared away like any other leftover.
TEST(LineStateFile, IsWrittenWhateverWasLeftInItsWay) {
    TemporaryDirectory directory;
    // The inner directory makes the leftover non-empty, so clearing it takes a recursive removal.
    std::filesystem::create_directories(directory / "line.new" / "inside");
    HRASCONN handle(nullptr);
    EXPECT_EQ(LineIn(directory)->Dial(MakeDialParams({}), &handle), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(directory / "line.new"));
}

// The password is checked and forgotten; the login is no one else's business either.
TEST(LineStateFile, NeverHoldsTheLogin) {
    const std::string user = "v.pupkin", password = "Tr0ub4dor&3";
    // Entry names are stored in hex, so a login could be there without being readable as text. The
    // bytes are taken as unsigned, since a negative char would index before the digits; 'v', 0x76,
    // gives "76".
    const auto hex = [](std::string_view text) {
        std::string out;
        for (const unsigned char c : text) out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
        return out;
    };
    TemporaryDirectory directory;
    const auto clock = std::make_shared<FakeLineClock>(kBootedForMs);
    const auto line = ras::MakeSimulatedLine({.directory = directory.Path(), .clock = clock, .seed = 5});
    const auto expectNoLogin = [&](const char* when) {
        SCOPED_TRACE(when);
        // Goes through whatever is in the directory at that moment, so the lock and a
        // half-finished new state are searched as well as the state itself.
        for (const auto& file : std::filesystem::directory_iterator(directory.Path())) {
            const std::string bytes = ReadBytes(file.path());
            for (const std::string& secret : {user, password, hex(user), hex(password)}) {
                EXPECT_EQ(bytes.find(secret), std::string::npos) << file.path() << " holds " << secret;
            }
        }
    };
    for (const char* phone : {"5551234", "no digits"}) {
        // Set before Dial, which sleeps on this clock: the check then runs in the middle of the
        // dial, when the files may differ from those it leaves. It covers one sleep only, so it is
        // set again for the second number.
        clock->OnNextSleep([&] { expectNoLogin("while dialing"); });
        HRASCONN handle(nullptr);
        line->Dial(MakeDialParams({.phone = phone, .user = user, .password = password}), &handle);
        expectNoLogin("after the dial");
        // The result of the dial is not checked, but either number must leave a handle that can be
        // hung up.
        ASSERT_EQ(line->HangUp(handle), ERROR_SUCCESS);
    }
}

}  // namespace
