// Which keys a control keeps for itself: each control's answer to WM_GETDLGCODE, the same
// answer as the drivers read it, and the dialog manager leaving a control the keys it keeps
// while it takes the others.
#include <algorithm>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "debug/DebugChannels.h"

namespace coretest {
namespace {

std::vector<std::string> g_lines;
void Keep(const char* line) { g_lines.emplace_back(line); }

class KeptKeys : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        g_lines.clear();
        debug::SetSink(Keep);
        debug::SetChannels(static_cast<unsigned>(debug::Channel::Input));
    }
    void TearDown() override {
        debug::SetChannels(0);
        debug::SetSink(nullptr);
        CoreTest::TearDown();
    }
};

TEST_F(KeptKeys, EachControlSaysWhichKeysItKeepsAndWhatItIsToTheDialogManager) {
    const HWND dialog = Create(kKeysTemplate);
    struct Case {
        int id;
        LRESULT code;
        bool arrows, characters;
    };
    const Case cases[] = {
        {IDOK, DLGC_BUTTON | DLGC_DEFPUSHBUTTON, false, false},
        {kPush, DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON, false, false},
        {kKeysCheck, DLGC_BUTTON, false, false},
        {kRadio1, DLGC_BUTTON | DLGC_RADIOBUTTON, false, false},
        {kGroupBox, DLGC_STATIC, false, false},  // a frame, not a button
        {kLabel, DLGC_STATIC, false, false},
        {kKeysEdit, DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL, true, true},
        {kReadOnlyEdit, DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL, true, true},  // it refuses typing itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(SendMessageA(Item(dialog, c.id), WM_GETDLGCODE, 0, 0), c.code);
        const win::KeptKeys kept = win::KeysKeptBy(Item(dialog, c.id));
        EXPECT_EQ(kept.arrows, c.arrows);
        EXPECT_EQ(kept.characters, c.characters);
        for (UINT key : {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN}) EXPECT_EQ(kept.Keeps(key), c.arrows) << key;
        for (UINT key : {VK_SPACE, VK_BACK}) EXPECT_EQ(kept.Keeps(key), c.characters) << key;
        for (UINT key : {VK_TAB, VK_RETURN, VK_ESCAPE}) EXPECT_FALSE(kept.Keeps(key)) << key;  // the dialog manager's
    }
    // A window that is no control keeps nothing, and its procedure is not asked.
    const int asked = Count(dialog, WM_GETDLGCODE);
    for (const HWND window : {dialog, HWND(nullptr)}) {
        const win::KeptKeys kept = win::KeysKeptBy(window);
        EXPECT_FALSE(kept.arrows || kept.characters);
    }
    EXPECT_EQ(Count(dialog, WM_GETDLGCODE), asked);
    // Typing reaches the edit that keeps it; the read-only one keeps the characters and refuses them.
    for (const int id : {kKeysEdit, kReadOnlyEdit}) {
        SetFocus(Item(dialog, id));
        win::input::Type(Item(dialog, id), '7');
        PumpQueued();
    }
    EXPECT_EQ(win::Describe(Item(dialog, kKeysEdit))->text, "7");
    EXPECT_EQ(win::Describe(Item(dialog, kReadOnlyEdit))->text, "");
}

bool SaysTheControlKeepsIt() {
    return std::ranges::any_of(g_lines, [](const std::string& line) { return line.find("the control keeps it") != std::string::npos; });
}

TEST_F(KeptKeys, TheDialogManagerTakesOnlyTheKeysTheControlLeavesIt) {
    struct Case {
        int from;
        UINT key;
        bool shift;
        int focus;    // the focus afterwards
        int command;  // the one command the dialog received; 0 for none
        bool kept;    // left to the control
    };
    const Case cases[] = {
        {kKeysEdit, VK_TAB, false, kReadOnlyEdit, 0, false},
        {kKeysEdit, VK_TAB, true, kPush, 0, false},
        {kKeysEdit, VK_RETURN, false, kKeysEdit, IDOK, false},  // the default button
        {kKeysEdit, VK_ESCAPE, false, kKeysEdit, IDCANCEL, false},
        {kKeysEdit, VK_LEFT, false, kKeysEdit, 0, true},
        {kKeysEdit, VK_DOWN, false, kKeysEdit, 0, true},
        {kKeysEdit, VK_SPACE, false, kKeysEdit, 0, true},
        {kReadOnlyEdit, VK_RIGHT, false, kReadOnlyEdit, 0, true},
        {kPush, VK_RETURN, false, kPush, kPush, false},  // a push button presses itself
        {kPush, VK_SPACE, false, kPush, kPush, false},
        {kPush, VK_DOWN, false, kPush, 0, false},       // no group to move in: nothing
        {IDCANCEL, VK_RETURN, false, IDCANCEL, IDCANCEL, false},
        {kKeysCheck, VK_RETURN, false, kKeysCheck, IDOK, false},  // not a push button: the default one
        {kKeysCheck, VK_SPACE, false, kKeysCheck, kKeysCheck, false},
        {kKeysCheck, VK_DOWN, false, kKeysCheck, 0, false},
        {kRadio1, VK_DOWN, false, kRadio2, kRadio2, false},
        {kRadio2, VK_LEFT, false, kRadio1, kRadio1, false},
        {kRadio1, VK_SPACE, false, kRadio1, kRadio1, false},
        {kGroupBox, VK_SPACE, false, kGroupBox, 0, false},  // a frame: Space presses nothing
        {kLabel, VK_SPACE, false, kLabel, 0, false},
        {kLabel, VK_ESCAPE, false, kLabel, IDCANCEL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        SCOPED_TRACE(c.key);
        const HWND dialog = Create(kKeysTemplate);
        SetFocus(Item(dialog, c.from));
        g_lines.clear();
        win::input::Key(Item(dialog, c.from), c.key, c.shift);
        PumpQueued();
        EXPECT_EQ(GetFocus(), Item(dialog, c.focus));
        const auto commands = Commands(dialog);
        EXPECT_EQ(commands, c.command ? std::vector<WORD>{static_cast<WORD>(c.command)} : std::vector<WORD>{});
        EXPECT_EQ(SaysTheControlKeepsIt(), c.kept);
        DestroyWindow(dialog);
    }
}

}  // namespace
}  // namespace coretest
