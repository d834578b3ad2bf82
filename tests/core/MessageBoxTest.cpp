// Message boxes the core lays out around the message as the driver measures it: on this
// display a character is 6 pixels wide and a line 13 tall, in base units of 6 by 13.
#include "CoreFixture.h"

#include <string>

#include "text/Cp1251.h"

namespace coretest {
namespace {

class MessageBoxes : public CoreTest {};

struct Shown {
    RECT box{};
    std::vector<std::pair<DWORD, RECT>> controls;  // style and rectangle, in template order
};

// What the open box shows, then OK.
Shown Look(ScriptedDisplay& display, const char* text, const char* caption, UINT type) {
    Shown shown;
    display.script.push_back([&shown] {
        for (HWND window : win::TopLevelWindows()) {
            const auto view = win::Describe(window);
            if (!view || view->role != win::WindowRole::Alert) continue;
            shown.box = view->rect;
            for (HWND child : win::Children(window))
                if (const auto control = win::Describe(child)) shown.controls.emplace_back(control->style, control->rect);
            win::input::Click(GetDlgItem(window, IDOK));
        }
    });
    EXPECT_EQ(MessageBoxA(nullptr, text, caption, type), IDOK);
    return shown;
}

TEST_F(MessageBoxes, AreLaidOutAroundTheMeasuredMessage) {
    const std::string wide(200, 'w');  // 1200 pixels: more than the box may take of the 1280
    const std::string longCaption(40, 'c');
    struct Case {
        const char* what;
        std::string text;
        std::string caption;
        UINT type;
        RECT box;
        RECT icon;  // empty: no icon
        RECT text_;
        DWORD textStyle;
        RECT button;
    };
    // Margins of 8 dialog units (12 by 13 pixels), an icon of 12 by 11 (18 by 18) and a gap
    // of 4 (6) before the message, an OK button of at least 32 (48) across and a line and 3
    // units (18) tall; the caption keeps 28 units (42) beside it for the close box.
    const Case cases[] = {
        {"icon and message", "Нет ответа"_cp, "Ошибка"_cp, MB_OK | MB_ICONHAND, {586, 474, 694, 549}, {12, 13, 30, 31},
         {36, 13, 96, 26}, SS_LEFTNOWORDWRAP, {30, 44, 78, 62}},
        {"no icon", "Связь потеряна"_cp, "Инфо"_cp, MB_OK, {586, 477, 694, 547}, {}, {12, 13, 96, 26}, SS_LEFTNOWORDWRAP,
         {30, 39, 78, 57}},
        {"as wide as its caption", "Да"_cp, longCaption, MB_OK | MB_ICONINFORMATION, {499, 474, 781, 549}, {12, 13, 30, 31},
         {36, 13, 48, 26}, SS_LEFTNOWORDWRAP, {117, 44, 165, 62}},
        {"broken into lines", wide, "Б"_cp, MB_OK, {64, 470, 1216, 553}, {}, {12, 13, 1140, 39}, SS_LEFT, {552, 52, 600, 70}},
        {"its own lines", "Строка\nвторая"_cp, "Б"_cp, MB_OK, {604, 470, 676, 553}, {}, {12, 13, 48, 39}, SS_LEFTNOWORDWRAP,
         {12, 52, 60, 70}},
    };
    const auto same = [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Shown shown = Look(display, c.text.c_str(), c.caption.c_str(), c.type);
        EXPECT_TRUE(same(shown.box, c.box));
        const bool icon = c.icon.right > c.icon.left;
        ASSERT_EQ(shown.controls.size(), icon ? 3u : 2u);
        std::size_t at = 0;
        if (icon) {
            EXPECT_EQ(shown.controls[at].first & SS_TYPEMASK, SS_ICON);
            EXPECT_TRUE(same(shown.controls[at++].second, c.icon));
        }
        EXPECT_EQ(shown.controls[at].first & SS_TYPEMASK, c.textStyle);
        EXPECT_TRUE(shown.controls[at].first & SS_NOPREFIX);
        EXPECT_TRUE(same(shown.controls[at++].second, c.text_));
        EXPECT_TRUE(same(shown.controls[at].second, c.button));
    }
}

// Each box tells what it shows: the system icon of its type, or none.
TEST_F(MessageBoxes, ShowTheSystemIconOfTheirType) {
    struct Case {
        UINT type;
        WORD icon;
    };
    const Case cases[] = {{MB_OK | MB_ICONHAND, IDI_HAND}, {MB_OK | MB_ICONINFORMATION, IDI_ASTERISK}, {MB_OK, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        WORD shown = 0;
        display.script.push_back([&shown] {
            for (HWND window : win::TopLevelWindows()) {
                if (win::Describe(window)->role != win::WindowRole::Alert) continue;
                for (HWND child : win::Children(window))
                    if (const WORD icon = win::SystemIconOf(*win::Describe(child))) shown = icon;
                win::input::CloseBox(window);
            }
        });
        EXPECT_EQ(MessageBoxA(nullptr, "Текст"_cp, "Заголовок"_cp, c.type), IDOK);
        EXPECT_EQ(shown, c.icon);
    }
}

}  // namespace
}  // namespace coretest
