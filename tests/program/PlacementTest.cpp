// Dialogs open over the main window where the user sees it: the desktop reports where the
// user dragged it, and the core keeps that place.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Session.h"
#include "res/resource.h"

namespace {

struct PlacementCase {
    const char* name;
    int command;
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, ADialogOpensCentredOverTheMainWindowWhereItWasDragged) {
    Session s;
    s.Start();
    const HWND main = s.MainWindow();
    const RECT opened = win::Describe(main)->rect;
    ASSERT_TRUE(s.DragMainWindow(POINT{40, 30}));
    const RECT dragged = win::Describe(main)->rect;
    EXPECT_EQ(dragged.left, 40);
    EXPECT_EQ(dragged.top, 30);
    EXPECT_EQ(dragged.right - dragged.left, opened.right - opened.left);
    EXPECT_EQ(dragged.bottom - dragged.top, opened.bottom - opened.top);

    ASSERT_TRUE(s.Click(GetParam().command));
    const HWND dialog = s.FrontWindow();
    ASSERT_NE(dialog, main);
    const RECT r = win::Describe(dialog)->rect;
    EXPECT_LE(std::abs((r.left + r.right) - (dragged.left + dragged.right)), 1);
    EXPECT_LE(std::abs((r.top + r.bottom) - (dragged.top + dragged.bottom)), 1);
    EXPECT_TRUE(s.Press(VK_ESCAPE));
    EXPECT_EQ(s.FrontWindow(), main);
}

INSTANTIATE_TEST_SUITE_P(Placement, Placement,
                         testing::Values(PlacementCase{"Settings", IDC_SETTINGS}, PlacementCase{"Dial", IDC_OPEN_DIAL}),
                         [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// Only top-level windows have a place on the screen of their own.
TEST(Placement, AControlIsNotMovedByTheDesktop) {
    Session s;
    s.Start();
    const HWND button = GetDlgItem(s.MainWindow(), IDC_SETTINGS);
    const RECT before = win::Describe(button)->rect;
    EXPECT_FALSE(win::input::Moved(button, POINT{0, 0}));
    const RECT after = win::Describe(button)->rect;
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
}

}  // namespace
