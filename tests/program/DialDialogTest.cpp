// The dial dialog: how it opens, the request a press of Dial sends, what success and
// failure leave on screen, and what it remembers from one opening to the next.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Session.h"
#include "dialer/DialMemory.h"
#include "res/resource.h"

namespace {

HWND OpenDial(Session& s) {
    EXPECT_TRUE(s.Click(IDC_OPEN_DIAL));
    const HWND dialog = s.FrontWindow();
    EXPECT_NE(dialog, s.MainWindow());
    return dialog;
}

void Retype(Session& s, int id, const std::string& utf8) {
    s.Clear(id);
    s.Type(id, utf8);
}

struct Fields {
    std::string phone, provider, login, password;
    bool operator==(const Fields&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Fields& f) {
    return out << f.phone << " | " << f.provider << " | " << f.login << " | " << f.password;
}

Fields Shown(const Session& s, HWND dialog) {
    return {s.Text(dialog, IDC_PHONE), s.Text(dialog, IDC_PROVIDER), s.Text(dialog, IDC_LOGIN), s.Text(dialog, IDC_PASSWORD)};
}

void Fill(Session& s, const Fields& f) {
    Retype(s, IDC_PHONE, f.phone);
    Retype(s, IDC_PROVIDER, f.provider);
    Retype(s, IDC_LOGIN, f.login);
    Retype(s, IDC_PASSWORD, f.password);
}

}  // namespace

TEST(DialDialog, OpensOverTheDisabledMainWindowWithItsControlsInTabOrder) {
    Session s;
    s.Start();
    const HWND main = s.MainWindow();
    const HWND dialog = OpenDial(s);
    const auto view = win::Describe(dialog);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->text, Cp1251("Дозвон"));
    EXPECT_EQ(view->owner, main);
    EXPECT_TRUE(view->exStyle & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(view->exStyle & WS_EX_APPWINDOW);
    EXPECT_FALSE(IsWindowEnabled(main));
    // 180 x 89 dialog units at 6 x 13 base units, centred over the main window.
    EXPECT_EQ(view->rect.right - view->rect.left, 270);
    EXPECT_EQ(view->rect.bottom - view->rect.top, 145);
    const RECT over = win::Describe(main)->rect;
    EXPECT_LE(std::abs((view->rect.left + view->rect.right) - (over.left + over.right)), 1);
    EXPECT_LE(std::abs((view->rect.top + view->rect.bottom) - (over.top + over.bottom)), 1);

    EXPECT_EQ(s.Text(dialog, IDC_TONE), "Tone");
    EXPECT_EQ(s.Text(dialog, IDC_PULSE), "Pulse");
    EXPECT_EQ(s.Text(dialog, IDC_DIAL), "Dial");
    EXPECT_EQ(s.Text(dialog, IDCANCEL), "Close");
    EXPECT_EQ(win::Describe(GetDlgItem(dialog, IDC_DIAL))->style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_TRUE(win::Describe(GetDlgItem(dialog, IDC_PASSWORD))->style & ES_PASSWORD);
    EXPECT_EQ(s.Labels(dialog), (std::vector<std::string>{"Phone", "Provider", "Login", "Password"}));

    // A first opening in this process: empty fields, Tone, the focus on Close.
    EXPECT_EQ(Shown(s, dialog), Fields{});
    EXPECT_TRUE(s.Checked(IDC_TONE));
    EXPECT_FALSE(s.Checked(IDC_PULSE));
    EXPECT_EQ(s.TabOrder(6), (std::vector<int>{IDCANCEL, IDC_PHONE, IDC_LOGIN, IDC_DIAL, IDC_PASSWORD, IDC_PROVIDER, IDCANCEL}));

    EXPECT_TRUE(s.Click(IDCANCEL));
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(s.ActiveWindow(), main);
    EXPECT_TRUE(s.ras().Dials().empty());
}

// What the service is asked to dial, for each mode and way of writing the number.
TEST(DialDialog, PulseAddsALowerCasePOnlyWhereNoneLeadsAndTheFieldKeepsTheNumberAsTyped) {
    struct Case {
        bool pulse;
        std::string typed, dialed;
    };
    const Case cases[] = {
        {true, "123", "p123"}, {true, "p123", "p123"}, {true, "P123", "pP123"},
        {true, "", "p"},       {false, "p123", "p123"}, {false, "123", "123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed + (c.pulse ? " pulse" : " tone"));
        Session s;
        s.Start();
        const HWND dialog = OpenDial(s);
        Retype(s, IDC_PHONE, c.typed);
        s.Click(c.pulse ? IDC_PULSE : IDC_TONE);
        // Pressed twice: the field is read afresh each time, so the prefix never doubles.
        s.Click(IDC_DIAL);
        s.Click(IDC_DIAL);
        const auto dials = s.ras().Dials();
        ASSERT_EQ(dials.size(), 2u);
        for (const RASDIALPARAMS& d : dials) EXPECT_EQ(std::string(d.szPhoneNumber), c.dialed);
        EXPECT_EQ(s.Text(dialog, IDC_PHONE), c.typed);
        EXPECT_EQ(std::string(DialMemory.szPhone), c.typed);
    }
}

TEST(DialDialog, TheRequestCarriesTheFieldsAsTypedWithTheStoredDomainAndNoCallback) {
    Session s;
    s.Start();
    OpenDial(s);
    Fill(s, {"8-800-100-2000", "Мой провайдер", "гость", "пароль 1"});
    s.Click(IDC_DIAL);
    const auto dials = s.ras().Dials();
    ASSERT_EQ(dials.size(), 1u);
    const RASDIALPARAMS& d = dials[0];
    EXPECT_EQ(d.dwSize, 1052u);
    EXPECT_EQ(std::string(d.szEntryName), Cp1251("Мой провайдер"));
    EXPECT_EQ(std::string(d.szPhoneNumber), "8-800-100-2000");
    EXPECT_EQ(std::string(d.szCallbackNumber), "");
    EXPECT_EQ(std::string(d.szUserName), Cp1251("гость"));
    EXPECT_EQ(std::string(d.szPassword), Cp1251("пароль 1"));
    EXPECT_EQ(std::string(d.szDomain), "*");
}

// Enter in an edit presses Dial, the default button.
TEST(DialDialog, EnterInAFieldDials) {
    Session s;
    s.Start();
    const HWND dialog = OpenDial(s);
    s.Press(VK_TAB);
    ASSERT_EQ(s.FocusedId(), IDC_PHONE);
    s.Type(IDC_PHONE, "42");
    s.Press(VK_RETURN);
    ASSERT_EQ(s.ras().Dials().size(), 1u);
    EXPECT_EQ(std::string(s.ras().Dials()[0].szPhoneNumber), "42");
    EXPECT_TRUE(IsWindow(dialog));
}

TEST(DialDialog, ASuccessShowsNothingKeepsTheDialogOpenAndThePanelFindsTheConnectionWithinASecond) {
    Session s;
    s.Start();
    s.Advance(1500ms);
    EXPECT_EQ(s.Text(IDC_NAME), "Нет подключения");
    const HWND dialog = OpenDial(s);
    Fill(s, {"123", "Провайдер", "user", "secret"});
    s.Click(IDC_DIAL);
    EXPECT_EQ(s.OpenMessageBoxCount(), 0);
    EXPECT_EQ(s.FrontWindow(), dialog);
    EXPECT_EQ(s.ActiveWindow(), dialog);
    // The timer goes on under the dialog's loop: the next tick finds the connection.
    s.Advance(1s);
    EXPECT_EQ(s.Text(IDC_NAME), "Провайдер");
    EXPECT_TRUE(s.ras().HangUps().empty());
}

TEST(DialDialog, AFailureShowsOneOwnerlessStopBoxReleasesTheHandleAndLeavesTheTexts) {
    Session s;
    s.ras().ScriptDial(ERROR_NO_ANSWER, /*storesHandle=*/true);
    s.ras().ScriptDial(ERROR_AUTHENTICATION_FAILURE, /*storesHandle=*/false);
    s.Start();
    const HWND dialog = OpenDial(s);
    const Fields typed{"555", "ISP", "user", "secret"};
    Fill(s, typed);
    s.Click(IDC_PULSE);
    s.Click(IDC_DIAL);

    ASSERT_EQ(s.OpenMessageBoxCount(), 1);
    const auto box = *s.OpenMessageBox();
    EXPECT_EQ(box.text, Cp1251("Ошибка подключения"));
    EXPECT_EQ(box.caption, Cp1251("Информация"));
    EXPECT_EQ(box.style, MB_OK | MB_ICONHAND);
    EXPECT_EQ(box.owner, nullptr);
    ASSERT_EQ(s.ras().HangUps().size(), 1u);
    EXPECT_NE(s.ras().HangUps()[0], nullptr);

    // The box owns nothing, so the dialog takes a second press meanwhile: a second box.
    EXPECT_TRUE(IsWindowEnabled(dialog));
    EXPECT_TRUE(s.Click(dialog, IDC_DIAL));
    EXPECT_EQ(s.OpenMessageBoxCount(), 2);
    EXPECT_EQ(s.ras().HangUps().size(), 1u) << "the second attempt stored no handle";

    s.CloseMessageBox();
    s.CloseMessageBox();
    EXPECT_EQ(s.OpenMessageBoxCount(), 0);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(Shown(s, dialog), typed);
    EXPECT_TRUE(win::Describe(GetDlgItem(dialog, IDC_PULSE))->checked);
}

TEST(DialDialog, RemembersPhoneLoginAndPasswordOfTheLastDialButNotProviderModeOrAbandonedTexts) {
    Session s;
    s.ras().ScriptDial(ERROR_NO_ANSWER);
    s.Start();

    // Never dialed in this process: abandoned texts leave nothing behind.
    OpenDial(s);
    Fill(s, {"1", "2", "3", "4"});
    s.Press(VK_ESCAPE);
    EXPECT_EQ(Shown(s, OpenDial(s)), Fields{});

    // A failed attempt is remembered too.
    Fill(s, {"123", "ISP", "user", "secret"});
    s.Click(IDC_PULSE);
    s.Click(IDC_DIAL);
    s.CloseMessageBox();
    s.Click(IDCANCEL);
    HWND dialog = OpenDial(s);
    EXPECT_EQ(Shown(s, dialog), (Fields{"123", "", "user", "secret"}));
    EXPECT_TRUE(s.Checked(IDC_TONE));
    EXPECT_FALSE(s.Checked(IDC_PULSE));

    // Edited, then abandoned by the close box: the last press of Dial still stands.
    Fill(s, {"999", "Other", "other", "other"});
    s.CloseBox();
    EXPECT_FALSE(IsWindow(dialog));
    dialog = OpenDial(s);
    EXPECT_EQ(Shown(s, dialog), (Fields{"123", "", "user", "secret"}));
}

// Each edit takes only what both the memory and the request hold, so a long text is
// dialed and remembered exactly as the field shows it.
TEST(DialDialog, FieldsStopAtWhatTheRequestAndTheMemoryHold) {
    struct Case {
        int id;
        std::size_t limit;
    };
    const Case cases[] = {{IDC_PHONE, 127}, {IDC_LOGIN, 256}, {IDC_PASSWORD, 131}, {IDC_PROVIDER, 256}};
    Session s;
    s.Start();
    const HWND dialog = OpenDial(s);
    for (const Case& c : cases) Retype(s, c.id, std::string(300, '7'));
    for (const Case& c : cases) EXPECT_EQ(s.Text(dialog, c.id).size(), c.limit) << c.id;
    s.Click(IDC_PULSE);
    s.Click(IDC_DIAL);
    const RASDIALPARAMS d = s.ras().Dials().at(0);
    EXPECT_EQ(std::string(d.szPhoneNumber), "p" + std::string(127, '7'));
    EXPECT_EQ(std::string(d.szUserName), std::string(256, '7'));
    EXPECT_EQ(std::string(d.szPassword), std::string(131, '7'));
    EXPECT_EQ(std::string(d.szEntryName), std::string(256, '7'));
    EXPECT_EQ(std::string(DialMemory.szPhone), std::string(127, '7'));
    EXPECT_EQ(std::string(DialMemory.szLogin), std::string(256, '7'));
    EXPECT_EQ(std::string(DialMemory.szPassword), std::string(131, '7'));
}

// The dial blocks the one thread: no tick runs meanwhile, and the ticks it missed are not
// made up afterwards: one tick comes when it returns.
TEST(DialDialog, NoTickRunsWhileADialBlocksAndTheMissedOnesAreNotQueued) {
    Session s;
    s.Start();
    s.Advance(1500ms);
    OpenDial(s);
    const int before = s.ras().Enumerations();
    int duringDial = -1;
    s.ras().OnDial([&] {
        s.display().Busy(3500);
        duringDial = s.ras().Enumerations();
    });
    s.Click(IDC_DIAL);
    EXPECT_EQ(duringDial, before);
    EXPECT_EQ(s.ras().Enumerations(), before + 1);
}
