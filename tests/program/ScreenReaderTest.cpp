// What the program's windows tell a screen reader, as the core works it out: what each
// top-level window is, which text names each edit, and which group box frames it. The Qt
// driver hands these on; here they are checked against the real templates.
#include <gtest/gtest.h>

#include <string>

#include "Session.h"
#include "res/resource.h"

namespace {

struct Named {
    int id;
    const char* label;  // UTF-8; empty: nothing names it
    const char* group;  // UTF-8; empty: no group box frames it
};

void ExpectNames(const Session& s, HWND window, std::initializer_list<Named> cases) {
    for (const Named& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(GetDlgItem(window, c.id));
        EXPECT_EQ(s.LabelOf(window, c.id), c.label);
        EXPECT_EQ(s.GroupOf(window, c.id), c.group);
    }
}

}  // namespace

// The eight figures: each named by the label to its left, the two "Байт" and the two
// "Сжатие" told apart by their group boxes. Buttons carry their own text and get no label.
TEST(ScreenReader, TheMainWindowIsAFrameWhoseFiguresAreNamedByLabelAndGroup) {
    Session s;
    s.Start();
    const HWND main = s.MainWindow();
    EXPECT_EQ(s.Role(main), win::WindowRole::Frame);
    ExpectNames(s, main,
                {
                    {IDC_NAME, "Название", "Подключение"},
                    {IDC_SPEED, "Скорость", "Подключение"},
                    {IDC_RECEIVED, "Байт", "Принято"},
                    {IDC_COMPRESSION_IN, "Сжатие", "Принято"},
                    {IDC_SENT, "Байт", "Отправлено"},
                    {IDC_COMPRESSION_OUT, "Сжатие", "Отправлено"},
                    {IDC_MINUTES, "Время", "Статистика"},
                    {IDC_COST, "Потрачено (коп)", "Статистика"},
                    {IDC_DISCONNECT, "", ""},
                    {IDC_OPEN_DIAL, "", ""},
                });
    EXPECT_EQ(s.Role(GetDlgItem(main, IDC_NAME)), win::WindowRole::None);  // a control is no window of its own
}

// The threshold has no text to its left: the check box above it begins its sentence.
TEST(ScreenReader, TheSettingsDialogNamesItsFieldsByTheTextBesideOrAbove) {
    Session s;
    s.Start();
    ASSERT_TRUE(s.Click(IDC_SETTINGS));
    const HWND settings = s.FrontWindow();
    ASSERT_NE(settings, s.MainWindow());
    EXPECT_EQ(s.Role(settings), win::WindowRole::Dialog);
    ExpectNames(s, settings,
                {
                    {IDC_COST_PER_MINUTE, "Стоимость (коп/мин)", ""},
                    {IDC_IDLE_THRESHOLD, "отключиться если траффик ниже", ""},
                    {IDC_IDLE_WINDOW, "КБ за", ""},
                    {IDC_IDLE_RULE, "", ""},
                    {IDOK, "", ""},
                });
}

TEST(ScreenReader, TheDialDialogNamesItsFieldsAndAFailedDialsBoxIsAnAlert) {
    Session s;
    s.ras().ScriptDial(ERROR_NO_ANSWER, /*storesHandle=*/false);
    s.Start();
    ASSERT_TRUE(s.Click(IDC_OPEN_DIAL));
    const HWND dial = s.FrontWindow();
    ASSERT_NE(dial, s.MainWindow());
    EXPECT_EQ(s.Role(dial), win::WindowRole::Dialog);
    ExpectNames(s, dial,
                {
                    {IDC_PHONE, "Phone", ""},
                    {IDC_PROVIDER, "Provider", ""},
                    {IDC_LOGIN, "Login", ""},
                    {IDC_PASSWORD, "Password", ""},
                    {IDC_TONE, "", ""},
                    {IDC_DIAL, "", ""},
                });

    ASSERT_TRUE(s.Click(IDC_DIAL));
    ASSERT_EQ(s.OpenMessageBoxCount(), 1);
    EXPECT_EQ(s.Role(s.OpenMessageBox()->hwnd), win::WindowRole::Alert);
    EXPECT_EQ(s.Role(s.MainWindow()), win::WindowRole::Frame);  // whatever is open over it
}
