// The dialog manager's groups: the walk from one WS_GROUP mark to the next, and the arrow
// keys that move in a radio group, whichever driver reports them.
#include "CoreFixture.h"

#include <algorithm>

namespace coretest {
namespace {

class Groups : public CoreTest {};

TEST_F(Groups, TheWalkGoesRoundItsGroupWithEveryControlInIt) {
    const HWND dialog = Create(kGroupsTemplate);
    struct Case {
        int from;
        BOOL previous;
        int next;
    };
    const Case cases[] = {
        {kRadioA, FALSE, kRadioB},
        {kRadioB, FALSE, kRadioC},  // disabled, yet in the group
        {kRadioD, FALSE, kRadioA},  // round to the group's first
        {kRadioA, TRUE, kRadioD},   // round to its last
        {kRadioC, TRUE, kRadioB},
        {kCheck, FALSE, kCheck},    // alone in its group
        {kLoneRadio, TRUE, kLoneRadio},
        {IDOK, FALSE, IDOK},        // no mark before it: the group ends at the first one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(GetNextDlgGroupItem(dialog, Item(dialog, c.from), c.previous), Item(dialog, c.next));
    }
    EXPECT_EQ(GetNextDlgGroupItem(dialog, dialog, FALSE), nullptr);  // not one of its controls
}

TEST_F(Groups, ArrowsInARadioGroupMoveToTheNextButtonThatTakesInputAndCheckIt) {
    const HWND dialog = Create(kGroupsTemplate);
    const int radios[] = {kRadioA, kRadioB, kRadioC, kRadioD, kLoneRadio};
    struct Case {
        int from;
        UINT key;
        int to;       // the focus afterwards
        int checked;  // the one radio button of the from's group checked afterwards; 0 for none
    };
    const Case cases[] = {
        {kRadioA, VK_DOWN, kRadioB, kRadioB},
        {kRadioA, VK_RIGHT, kRadioB, kRadioB},
        {kRadioB, VK_DOWN, kRadioD, kRadioD},  // past the disabled one
        {kRadioD, VK_RIGHT, kRadioA, kRadioA},  // round
        {kRadioA, VK_UP, kRadioD, kRadioD},
        {kRadioB, VK_LEFT, kRadioA, kRadioA},
        {kLoneRadio, VK_DOWN, kLoneRadio, kLoneRadio},  // nowhere to go: it stays as it was
        {kCheck, VK_DOWN, kCheck, 0},           // not a radio button: the arrow is the control's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        SCOPED_TRACE(c.key);
        for (int id : radios) SendMessageA(Item(dialog, id), BM_SETCHECK, id == c.from || id == kLoneRadio ? BST_CHECKED : BST_UNCHECKED, 0);
        SetFocus(Item(dialog, c.from));
        const auto commandsBefore = Commands(dialog).size();
        win::input::Key(Item(dialog, c.from), c.key);
        PumpQueued();
        EXPECT_EQ(GetFocus(), Item(dialog, c.to));
        for (int id : radios) {
            SCOPED_TRACE(id);
            const bool inGroup = id != kLoneRadio || c.from == kLoneRadio;
            const bool expected = inGroup ? id == c.checked : true;
            EXPECT_EQ(SendMessageA(Item(dialog, id), BM_GETCHECK, 0, 0), expected ? BST_CHECKED : BST_UNCHECKED);
        }
        const auto commands = Commands(dialog);
        const bool moved = c.to != c.from;
        ASSERT_EQ(commands.size(), commandsBefore + (moved ? 1 : 0));
        if (moved) {
            EXPECT_EQ(commands.back(), c.to);  // as a click on it says
        }
    }
}

}  // namespace
}  // namespace coretest
