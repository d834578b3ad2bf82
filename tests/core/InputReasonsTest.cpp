// Input the core refuses or drops says why on the input channel, and a window a modal one
// blocks says which on the focus channel: what a user reads when a key did nothing.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "debug/DebugChannels.h"

namespace coretest {
namespace {

// Puts a main window and the one it owns into a state that stops some input, sends that input, and
// looks for the debug line that names the reason. The fixture's sink gathers the lines in one
// shared vector, so whatever was kept since the last clear belongs to the case being run. Each
// case makes its input, pumps the queue if the reason comes only when the message is taken, and
// returns the expected text built from the live handles.
std::vector<std::string> g_lines;
void Keep(const char* line) { g_lines.emplace_back(line); }

class InputReasons : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        g_lines.clear();
        debug::SetSink(Keep);
        debug::SetChannels(static_cast<unsigned>(debug::Channel::Input) | static_cast<unsigned>(debug::Channel::Focus));
    }
    // Channels and sink go before the base teardown, so nothing it does is recorded.
    void TearDown() override {
        debug::SetChannels(0);
        debug::SetSink(nullptr);
        CoreTest::TearDown();
    }
};

// Needs one handle for each %#x in the format. A handle with value 26 is written as 0x1a.
template <class... Handles>
std::string Line(const char* format, Handles... handles) {
    char line[256];
    std::snprintf(line, sizeof line, format, handles.value...);
    return line;
}

TEST_F(InputReasons, ADroppedKeyOrClickSaysWhy) {
    struct Case {
        const char* what;
        // Makes the situation, does what the user did, and answers the line it must say.
        std::function<std::string(CoreTest&, HWND main, HWND owned)> act;
    };
    const Case cases[] = {
        {"a modal dialog blocks the window",
         [](CoreTest& t, HWND main, HWND owned) {
             ShowWindow(owned, SW_SHOW);
             EnableWindow(main, FALSE);
             // The key is aimed at the edit, yet the line names its disabled parent, and then the
             // modal window that blocks it. The refusal is immediate, so no pump is needed.
             EXPECT_FALSE(win::input::Key(t.Item(main, kEdit), VK_RETURN));
             return Line("telvarin[input]: WM_KEYDOWN VK_RETURN for %#x refused: %#x is disabled: modal %#x blocks it",
                         t.Item(main, kEdit), main, owned);
         }},
        {"the modal dialog comes forward instead",
         [](CoreTest& t, HWND main, HWND owned) {
             ShowWindow(owned, SW_SHOW);
             EnableWindow(main, FALSE);
             // Activation is accepted although the window is blocked; the owned window is the
             // active one once the queue is pumped.
             EXPECT_TRUE(win::input::Activate(main));
             t.PumpQueued();
             EXPECT_EQ(GetActiveWindow(), owned);
             return Line("telvarin[focus]: activate %#x: modal %#x blocks it and comes forward", main, owned);
         }},
        {"the window is hidden",
         [](CoreTest& t, HWND main, HWND) {
             ShowWindow(main, SW_HIDE);
             EXPECT_FALSE(win::input::Click(t.Item(main, kFirst)));
             return Line("telvarin[input]: BM_CLICK for %#x refused: %#x is hidden", t.Item(main, kFirst), main);
         }},
        {"the button is disabled",
         [](CoreTest& t, HWND main, HWND) {
             EnableWindow(t.Item(main, kFirst), FALSE);
             EXPECT_FALSE(win::input::Click(t.Item(main, kFirst)));
             return Line("telvarin[input]: BM_CLICK for %#x refused: %#x is disabled", t.Item(main, kFirst), t.Item(main, kFirst));
         }},
        {"the window is gone",
         [](CoreTest& t, HWND main, HWND) {
             // Taken while the dialog still exists, because the control can't be looked up by its
             // identifier afterwards.
             const HWND edit = t.Item(main, kEdit);
             DestroyWindow(main);
             EXPECT_FALSE(win::input::Key(edit, VK_TAB));
             return Line("telvarin[input]: WM_KEYDOWN VK_TAB for %#x refused: %#x is gone", edit, edit);
         }},
        {"the window was disabled after the key came",
         [](CoreTest& t, HWND main, HWND) {
             SetFocus(t.Item(main, kEdit));
             EXPECT_TRUE(win::input::Key(t.Item(main, kEdit), VK_TAB));
             // Must stand between the key and the pump: the key is accepted while the window is
             // enabled, then checked again when it is taken.
             EnableWindow(main, FALSE);
             t.PumpQueued();
             return Line("telvarin[input]: WM_KEYDOWN VK_TAB for %#x dropped when taken: %#x is disabled", t.Item(main, kEdit), main);
         }},
        {"Enter finds the default button disabled",
         [](CoreTest& t, HWND main, HWND) {
             SetFocus(t.Item(main, kEdit));
             EnableWindow(t.Item(main, IDOK), FALSE);
             // Accepted, since the edit itself takes input; the disabled default button is met
             // only when the queued Enter is handled. Button 1 in the line is IDOK.
             EXPECT_TRUE(win::input::Key(t.Item(main, kEdit), VK_RETURN));
             t.PumpQueued();
             EXPECT_TRUE(t.Commands(main).empty());
             return Line("telvarin[input]: button 1 of %#x is disabled: nothing pressed", main);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HWND main = Create(kMainTemplate);
        const HWND owned = Create(kOwnedTemplate, main);
        // Drops whatever creating the two windows said.
        g_lines.clear();
        const std::string expected = c.act(*this, main, owned);
        // The whole line must match, but it may stand anywhere among the others.
        EXPECT_TRUE(std::ranges::find(g_lines, expected) != g_lines.end()) << "expected: " << expected << "\nsaid:\n" << ::testing::PrintToString(g_lines);
        for (const HWND window : {owned, main}) DestroyWindow(window);
    }
}

// Off, the channels say nothing of the same drops.
TEST_F(InputReasons, ChannelsOffSayNothing) {
    // The sink stays installed, so an empty vector shows that the channels alone silence the
    // lines.
    debug::SetChannels(0);
    const HWND main = Create(kMainTemplate);
    const HWND owned = Create(kOwnedTemplate, main);
    ShowWindow(owned, SW_SHOW);
    EnableWindow(main, FALSE);
    EXPECT_FALSE(win::input::Key(Item(main, kEdit), VK_RETURN));
    win::input::Activate(main);
    PumpQueued();
    EXPECT_TRUE(g_lines.empty()) << ::testing::PrintToString(g_lines);
    DestroyWindow(owned);
}

}  // namespace
}  // namespace coretest
