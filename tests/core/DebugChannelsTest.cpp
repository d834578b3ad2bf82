#include "debug/DebugChannels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_lines;
void Keep(const char* line) { g_lines.emplace_back(line); }

struct DebugChannels : testing::Test {
    void SetUp() override {
        g_lines.clear();
        debug::SetSink(Keep);
    }
    void TearDown() override {
        debug::SetChannels(0);
        debug::SetSink(nullptr);
    }
};

constexpr unsigned Bits(debug::Channel channel) { return static_cast<unsigned>(channel); }

TEST_F(DebugChannels, ACommaListNamesChannelsAndAllNamesEveryOne) {
    struct Case {
        const char* list;
        unsigned channels;
    };
    const unsigned all = Bits(debug::Channel::Input) | Bits(debug::Channel::Focus) | Bits(debug::Channel::Timer) |
                         Bits(debug::Channel::Ras) | Bits(debug::Channel::Pppd);
    for (const Case& c : {Case{nullptr, 0}, Case{"", 0}, Case{"input", Bits(debug::Channel::Input)},
                          Case{"focus, timer", Bits(debug::Channel::Focus) | Bits(debug::Channel::Timer)},
                          Case{",pppd,,ras,", Bits(debug::Channel::Pppd) | Bits(debug::Channel::Ras)},
                          Case{"all", all}, Case{"input,all", all}, Case{"inputs,pppd", Bits(debug::Channel::Pppd)},
                          Case{"INPUT", 0}})
        EXPECT_EQ(debug::ParseChannels(c.list), c.channels) << (c.list ? c.list : "(none)");
}

TEST_F(DebugChannels, AChannelOffSaysNothingAndEvaluatesNothing) {
    debug::SetChannels(Bits(debug::Channel::Focus));
    int evaluated = 0;
    DEBUG_SAY(Input, "key %d", ++evaluated);
    EXPECT_EQ(evaluated, 0);
    EXPECT_TRUE(g_lines.empty());
    DEBUG_SAY(Focus, "focus to %#x", 0x10004U);
    ASSERT_EQ(g_lines.size(), 1U);
    EXPECT_EQ(g_lines[0], "telvarin[focus]: focus to 0x10004");
}

TEST_F(DebugChannels, ALongLineIsCutNotOverrun) {
    debug::SetChannels(Bits(debug::Channel::Pppd));
    const std::string word(2000, 'x');
    DEBUG_SAY(Pppd, "%s", word.c_str());
    ASSERT_EQ(g_lines.size(), 1U);
    EXPECT_LT(g_lines[0].size(), 512U);
    EXPECT_EQ(g_lines[0].rfind("telvarin[pppd]: xxx", 0), 0U);
}

}  // namespace
