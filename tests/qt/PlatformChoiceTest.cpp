// Which of Qt's platforms the desktop driver starts on, chosen before Qt, which aborts when
// its own pick cannot start.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "main/PlatformChoice.h"

namespace {

using start::ChoosePlatform;
using start::NoPlatform;
using start::PlatformSurroundings;

// One row of the table. A row with platforms expects a string back, and a row without expects a
// refusal whose reason contains reasonHolds.
struct ChoiceCase {
    const char* name;
    PlatformSurroundings around;
    const char* platforms;  // null: none can start
    // The empty default is found in any string, so a refusal row has to set this for its reason to
    // be checked.
    const char* reasonHolds = "";
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChoiceCase.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class PlatformChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(PlatformChoice, Chooses) {
    const ChoiceCase& c = GetParam();
    const auto chosen = ChoosePlatform(c.around);
    // Tests the pointer, not the text: the "" of TheUsersChoiceStands is still a success, and the
    // answer must then be an empty string.
    if (c.platforms) {
        // The message is evaluated only on failure, when the variant holds the other alternative,
        // so its std::get does not throw.
        ASSERT_TRUE(std::holds_alternative<std::string>(chosen)) << std::get<NoPlatform>(chosen).reason;
        EXPECT_EQ(std::get<std::string>(chosen), c.platforms);
    } else {
        ASSERT_TRUE(std::holds_alternative<NoPlatform>(chosen)) << std::get<std::string>(chosen);
        const std::string& reason = std::get<NoPlatform>(chosen).reason;
        EXPECT_NE(reason.find(c.reasonHolds), std::string::npos) << reason;
        EXPECT_TRUE(reason.starts_with("telvarin: cannot start") && reason.ends_with("\n")) << reason;
    }
}

constexpr PlatformSurroundings X11{.display = ":0", .xcbPlugin = true, .waylandPlugin = true};
constexpr PlatformSurroundings Sway{
    .sessionType = "wayland", .currentDesktop = "sway", .waylandSocket = true, .xcbPlugin = true, .waylandPlugin = true};

// Takes the surroundings by value, so each row edits its own copy of X11 or Sway. Only lambdas
// without captures convert to the function pointer.
PlatformSurroundings With(PlatformSurroundings around, void (*change)(PlatformSurroundings&)) {
    change(around);
    return around;
}

// Row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    PlatformChoice, PlatformChoice,
    testing::Values(
        ChoiceCase{"TheUsersChoiceStands", With(Sway, [](auto& a) { a.qpaPlatform = "offscreen"; }), ""},
        ChoiceCase{"X11", X11, "xcb"},
        ChoiceCase{"WaylandAlone", Sway, "wayland"},
        ChoiceCase{"WaylandWithXWayland", With(Sway, [](auto& a) { a.display = ":1"; }), "wayland;xcb"},
        // Qt takes X11 on GNOME's Wayland session; Wayland stays behind it.
        ChoiceCase{"GnomeOnWayland", With(Sway, [](auto& a) { a.currentDesktop = "ubuntu:GNOME", a.display = ":1"; }),
                   "xcb;wayland"},
        // Qt would abort on Wayland; XWayland takes the window instead.
        ChoiceCase{"NoWaylandPluginButXWayland", With(Sway, [](auto& a) { a.waylandPlugin = false, a.display = ":1"; }),
                   "xcb"},
        ChoiceCase{"NoWaylandPlugin", With(Sway, [](auto& a) { a.waylandPlugin = false; }), nullptr, "qt6-wayland"},
        ChoiceCase{"NoXcbPlugin", With(X11, [](auto& a) { a.xcbPlugin = false; }), nullptr, "X11 platform plugin"},
        ChoiceCase{"NoCompositorThere", With(Sway, [](auto& a) { a.waylandSocket = false; }), nullptr,
                   "no Wayland compositor"}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

}  // namespace
