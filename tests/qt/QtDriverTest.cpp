// The Qt driver against the real core, on Qt's offscreen platform: what it builds from a
// template, and what it reports back when the user clicks, types and presses keys; the
// popup menus it shows, and the notification area offscreen has not.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "debug/DebugChannels.h"
#include "qt/CachedPanelStyle.h"
#include "qt/HostDrawnMenu.h"
#include "qt/QtDisplay.h"
#include "text/Cp1251.h"
#include "win/display.h"
#include "win/modal.h"
#include "win/resources.h"
#include "win/win32.h"

#include "SanitizedHeap.h"

namespace {

constexpr WORD kTestDialog = 900;
constexpr int kPlainEdit = 1001, kDigitsEdit = 1002, kLimitedEdit = 1003, kCheckBox = 1004, kRadioOne = 1005,
              kRadioTwo = 1006, kLabel = 1007, kHiddenButton = 1008, kReadOnlyEdit = 1009, kGroupBox = 1010,
              kPasswordEdit = 1011;
constexpr int kLimit = 5;

constexpr DWORD kVisibleTab = WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kEditStyle = kVisibleTab | WS_BORDER | ES_AUTOHSCROLL;

// The group box comes after the edit it frames, as the main window's boxes do.
const win::DialogItemTemplate kItems[] = {
    {IDOK, win::ControlClass::Button, "OK", 110, 7, 50, 14, kVisibleTab | BS_DEFPUSHBUTTON},
    {IDCANCEL, win::ControlClass::Button, "Отмена"_cp, 110, 24, 50, 14, kVisibleTab | BS_PUSHBUTTON},
    {kLabel, win::ControlClass::Static, "&Название"_cp, 12, 18, 40, 8, WS_VISIBLE | SS_LEFT},
    {kPlainEdit, win::ControlClass::Edit, "", 55, 16, 45, 14, kEditStyle},
    {kDigitsEdit, win::ControlClass::Edit, "", 10, 40, 40, 14, kEditStyle | ES_NUMBER},
    {kLimitedEdit, win::ControlClass::Edit, "", 55, 40, 40, 14, kEditStyle},
    {kReadOnlyEdit, win::ControlClass::Edit, "", 10, 58, 40, 14, kEditStyle | ES_READONLY},
    {kCheckBox, win::ControlClass::Button, "Флажок"_cp, 10, 76, 50, 10, kVisibleTab | BS_AUTOCHECKBOX},
    {kRadioOne, win::ControlClass::Button, "Один"_cp, 60, 76, 40, 10, kVisibleTab | WS_GROUP | BS_AUTORADIOBUTTON},
    {kRadioTwo, win::ControlClass::Button, "Два"_cp, 60, 88, 40, 10, WS_VISIBLE | BS_AUTORADIOBUTTON},
    {kHiddenButton, win::ControlClass::Button, "Скрыта"_cp, 110, 41, 50, 14, WS_TABSTOP | BS_PUSHBUTTON},
    {kGroupBox, win::ControlClass::Button, "Подключение"_cp, 5, 5, 100, 30, WS_VISIBLE | BS_GROUPBOX},
    {kPasswordEdit, win::ControlClass::Edit, "", 110, 58, 50, 14, kEditStyle | ES_PASSWORD},
};
const win::DialogItemTemplate kOwnedItems[] = {
    {IDOK, win::ControlClass::Button, "OK", 10, 10, 50, 14, kVisibleTab | BS_DEFPUSHBUTTON},
};
constexpr WORD kOwnedDialog = 901;
constexpr WORD kCancelFirstDialog = 902;  // its first tab stop a plain push button
const win::DialogItemTemplate kCancelFirstItems[] = {
    {IDCANCEL, win::ControlClass::Button, "Cancel", 10, 10, 50, 14, kVisibleTab | BS_PUSHBUTTON},
    {IDOK, win::ControlClass::Button, "OK", 70, 10, 50, 14, kVisibleTab | BS_DEFPUSHBUTTON},
};
const win::DialogTemplate kDialogs[] = {
    {kOwnedDialog, "Настройки"_cp, 0, 0, 80, 40, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
     WS_EX_TOOLWINDOW, "MS Sans Serif", 8, kOwnedItems},
    {kCancelFirstDialog, "Отмена"_cp, 0, 0, 130, 40, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
     WS_EX_TOOLWINDOW, "MS Sans Serif", 8, kCancelFirstItems},
    {kTestDialog, "Проба"_cp, 0, 0, 170, 104, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
     WS_EX_TOOLWINDOW | WS_EX_APPWINDOW, "MS Sans Serif", 8, kItems},
};

// A popup menu as the tray's: its first item the default, a separator before the last.
constexpr WORD kTestMenu = 903;
constexpr WORD kFirstCommand = 40001, kSecondCommand = 40002, kLastCommand = 40003;
const win::MenuItemTemplate kPopupItems[] = {
    {"Показать"_cp, kFirstCommand, {}},
    {"Dial/Hang", kSecondCommand, {}},
    {nullptr, 0, {}},
    {"Выход"_cp, kLastCommand, {}},
};
const win::MenuItemTemplate kMenuItems[] = {{"TRAY", 0, kPopupItems}};
const win::MenuResource kMenus[] = {{kTestMenu, kMenuItems}};

}  // namespace

const win::ResourceSet win::kProgramResources{kDialogs, {}, kMenus};

namespace {

struct Command {
    int id;
    WORD code;
    HWND control;
};
std::vector<Command> g_commands;

INT_PTR RecordingProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        SendMessageA(GetDlgItem(dialog, kLimitedEdit), EM_LIMITTEXT, kLimit, 0);
        return TRUE;
    }
    if (msg == WM_COMMAND) {
        g_commands.push_back({LOWORD(wParam), HIWORD(wParam), HWND(static_cast<std::uint32_t>(lParam))});
        return TRUE;
    }
    return FALSE;
}

std::string CoreText(HWND hwnd) {
    char buffer[256];
    const int n = GetWindowTextA(hwnd, buffer, sizeof buffer);
    return std::string(buffer, static_cast<std::size_t>(n));
}

// Key presses carrying any character, as a keyboard layout would send them.
void Type(QWidget* widget, const QString& text) {
    for (QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The heap blocks freed while watching that still held one of the given byte strings: a
// secret let go of without being overwritten. AddressSanitizer calls a hook at each free,
// before the block can be handed out again; without it nothing can be watched.
class FreedCopies {
public:
    static bool Available() {
#ifdef TELVARIN_HEAP_FROM_ASAN
        static const bool installed =
            __sanitizer_install_malloc_and_free_hooks([](const volatile void*, std::size_t) {}, OnFree) != 0;
        return installed;
#else
        return false;
#endif
    }

    static constexpr std::size_t kMostForms = 3;

    // The forms are kept until the next watch, so that none of them is freed meanwhile.
    static void Watch(std::vector<std::string> forms) {
        forms_ = std::move(forms);
        forms_.resize(std::min(forms_.size(), kMostForms));
        for (auto& count : found_) count = 0;
        watching_ = true;
    }

    // How many blocks held each form since Watch.
    static std::vector<int> Stop() {
        watching_ = false;
        while (inHook_ > 0) {}  // a free on another thread, still looking
        std::vector<int> found;
        for (std::size_t i = 0; i < forms_.size(); ++i) found.push_back(found_[i]);
        return found;
    }

private:
    static void OnFree(const volatile void* block) {
        ++inHook_;
        if (watching_) {
#ifdef TELVARIN_HEAP_FROM_ASAN
            const auto* bytes = const_cast<const char*>(static_cast<const volatile char*>(block));
            const std::size_t size = __sanitizer_get_allocated_size(block);
            for (std::size_t i = 0; i < forms_.size(); ++i)
                if (memmem(bytes, size, forms_[i].data(), forms_[i].size())) ++found_[i];
#endif
        }
        --inHook_;
    }

    static inline std::atomic<bool> watching_{false};
    static inline std::atomic<int> inHook_{0};
    static inline std::vector<std::string> forms_;
    static inline std::array<std::atomic<int>, kMostForms> found_{};
};

// The label that shows a message box's icon, or its message: the box's static controls.
QLabel* BoxLabel(const qtdriver::QtDisplay& display, HWND box, bool icon) {
    for (HWND child : win::Children(box)) {
        const auto view = win::Describe(child);
        if (view && view->kind == win::WindowKind::Static && ((view->style & SS_TYPEMASK) == SS_ICON) == icon)
            return qobject_cast<QLabel*>(display.WidgetFor(child));
    }
    return nullptr;
}

class QtDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::InstallDisplay(&display_);
        g_commands.clear();
        dialog_ = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kTestDialog), nullptr, RecordingProc, 0);
        ASSERT_TRUE(dialog_);
        Pump();
    }

    void TearDown() override {
        for (HWND window : win::TopLevelWindows()) DestroyWindow(window);
        Pump();
    }

    // Lets the core take everything the driver reported, and Qt what the core showed, as
    // the program's loop does: the driver waits once the core has taken what it was given,
    // and hands it then what Qt delivered meanwhile, until nothing is left.
    void Pump() {
        do {
            while (win::InputPending()) win::PumpMessage();
            display_.Wait(display_.TickMilliseconds());
        } while (win::InputPending());
    }

    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    QWidget* Widget(HWND hwnd) const { return display_.WidgetFor(hwnd); }
    QWidget* Widget(int id) const { return Widget(Item(id)); }
    template <class T>
    T* Control(int id) const {
        return qobject_cast<T*>(Widget(id));
    }

    qtdriver::QtDisplay display_;
    HWND dialog_{};
};

TEST_F(QtDriverTest, BuildsEachControlAsItsWidgetAtTheCoresRectangle) {
    struct Case {
        int id;
        const char* widgetClass;
        bool visible;
    };
    const Case cases[] = {
        {IDOK, "QPushButton", true},       {kLabel, "QLabel", true},          {kPlainEdit, "QLineEdit", true},
        {kCheckBox, "QCheckBox", true},    {kRadioTwo, "QRadioButton", true}, {kGroupBox, "QGroupBox", true},
        {kHiddenButton, "QPushButton", false},
    };
    QWidget* window = Widget(dialog_);
    ASSERT_NE(window, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto view = win::Describe(Item(c.id));
        QWidget* widget = Widget(c.id);
        ASSERT_TRUE(view && widget);
        EXPECT_TRUE(widget->inherits(c.widgetClass)) << widget->metaObject()->className();
        EXPECT_EQ(widget->parentWidget(), window);
        EXPECT_EQ(widget->geometry(), QRect(view->rect.left, view->rect.top, view->rect.right - view->rect.left,
                                            view->rect.bottom - view->rect.top));
        EXPECT_EQ(widget->isVisible(), c.visible);
    }

    const auto view = win::Describe(dialog_);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(view->rect.right - view->rect.left, view->rect.bottom - view->rect.top));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->pos(), QPoint(view->rect.left, view->rect.top));
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Проба"));
    EXPECT_FALSE(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE((window->windowFlags() & Qt::WindowType_Mask) == Qt::Tool);  // it has a taskbar entry
}

TEST_F(QtDriverTest, GroupBoxLeavesTheControlsItFramesReachable) {
    QWidget* edit = Widget(kPlainEdit);
    const QPoint inside = edit->geometry().center();
    EXPECT_EQ(Widget(dialog_)->childAt(inside), edit);
}

TEST_F(QtDriverTest, EditsShowTheRulesOfTheirStyles) {
    EXPECT_TRUE(Control<QLineEdit>(kReadOnlyEdit)->isReadOnly());
    EXPECT_FALSE(Control<QLineEdit>(kPlainEdit)->isReadOnly());
    EXPECT_TRUE(Control<QLineEdit>(kPlainEdit)->hasFrame());
    EXPECT_EQ(Control<QLineEdit>(kLimitedEdit)->maxLength(), kLimit);  // limited after the widget was made

    // A password reaches the core as typed and is shown only as mask characters.
    auto* password = Control<QLineEdit>(kPasswordEdit);
    Type(password, QString::fromUtf8("тайна1"));
    Pump();
    EXPECT_EQ(CoreText(Item(kPasswordEdit)), "тайна1"_cp);
    const QString shown = password->displayText();
    ASSERT_EQ(shown.size(), 6);
    EXPECT_EQ(shown.count(shown.front()), 6);
    EXPECT_FALSE(shown.contains(QString::fromUtf8("т")) || shown.contains(QLatin1Char('1')));
}

// Each copy of a password the driver makes, and each text Qt showed, is overwritten before
// its memory goes back to the heap: as it is typed, as the focus leaves it and comes back,
// when the program replaces it, when its dialog goes. Looked for as UTF-16 and UTF-8, which only the driver
// and Qt hold, and in the code page while the user types and moves: the core keeps its own
// copies, and lets go of them as it pleases.
TEST_F(QtDriverTest, APasswordIsOverwrittenBeforeItsMemoryIsFreed) {
    if (!FreedCopies::Available()) GTEST_SKIP() << "needs AddressSanitizer's hook at each free";
    // Longer than a std::string holds in itself, so that each copy is a block of the heap.
    const char* secret = "пароль-для-проверки-7";
    const QString typed = QString::fromUtf8(secret);
    const std::string utf16(reinterpret_cast<const char*>(typed.utf16()), static_cast<std::size_t>(typed.size()) * 2);
    const std::string cp1251 = text::FromUtf8(secret);
    const auto freed = [&](bool codePage, const std::function<void()>& step) {
        std::vector<std::string> forms{utf16, secret};
        if (codePage) forms.push_back(cp1251);
        FreedCopies::Watch(std::move(forms));
        step();
        return FreedCopies::Stop();
    };
    const std::vector<int> none{0, 0}, noneAnywhere{0, 0, 0};
    // The watch sees a copy that is let go of as it is.
    EXPECT_EQ(freed(false, [&] { (void)QString(typed.constData(), typed.size()); }), (std::vector<int>{1, 0}));

    auto* password = Control<QLineEdit>(kPasswordEdit);
    EXPECT_EQ(freed(true, [&] {
        QTest::mouseClick(password, Qt::LeftButton);
        Type(password, typed);
        Pump();
    }), noneAnywhere) << "typed";
    ASSERT_EQ(CoreText(Item(kPasswordEdit)), cp1251);
    EXPECT_EQ(freed(true, [&] {
        QTest::keyClick(password, Qt::Key_Tab);
        Pump();
        QTest::keyClick(Widget(win::FocusedWindow()), Qt::Key_Backtab, Qt::ShiftModifier);
        Pump();
    }), noneAnywhere) << "left and back";
    ASSERT_EQ(win::FocusedWindow(), Item(kPasswordEdit));
    EXPECT_EQ(freed(false, [&] { SetWindowTextA(Item(kPasswordEdit), "x"); }), none) << "replaced";
    ASSERT_EQ(password->text(), QStringLiteral("x"));
    Type(password, typed);
    Pump();
    ASSERT_TRUE(password->text().contains(typed));
    EXPECT_EQ(freed(false, [&] {
        DestroyWindow(dialog_);
        Pump();
    }), none) << "gone with its dialog";
}

TEST_F(QtDriverTest, ShowsTheCoresTextsInUtf8) {
    struct Case {
        int id;
        const char* cp1251;
        const char* shown;
    };
    const Case cases[] = {
        {kReadOnlyEdit, "Нет подключения"_cp, "Нет подключения"},
        {kPlainEdit, "Ёлка №5 — «ёж»"_cp, "Ёлка №5 — «ёж»"},
        {kLabel, "&Скорость && время"_cp, "Скорость & время"},
        {kCheckBox, "Ещё"_cp, "Ещё"},
        {kGroupBox, "Отправлено"_cp, "Отправлено"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        SetWindowTextA(Item(c.id), c.cp1251);
        QWidget* widget = Widget(c.id);
        QString shown;
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) shown = edit->text();
        else if (auto* label = qobject_cast<QLabel*>(widget)) shown = label->text();
        else if (auto* group = qobject_cast<QGroupBox*>(widget)) shown = group->title();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget)) shown = button->text();
        EXPECT_EQ(shown, QString::fromUtf8(c.shown));
    }
    // An edit too narrow for its text shows where the text begins.
    EXPECT_EQ(Control<QLineEdit>(kReadOnlyEdit)->cursorPosition(), 0);

    SetWindowTextA(dialog_, "Настройки"_cp);
    EXPECT_EQ(Widget(dialog_)->windowTitle(), QString::fromUtf8("Настройки"));
}

TEST_F(QtDriverTest, TypedTextReachesTheCoreInWindows1251AndRefusalsShow) {
    struct Case {
        int id;
        const char* typed;
        std::string kept;  // Windows-1251
    };
    const Case cases[] = {
        {kPlainEdit, "Привет, Ёжик №1", "Привет, Ёжик №1"_cp},
        {kPlainEdit, "日本", "??"},  // outside the code page
        {kDigitsEdit, "12a3б4", "1234"},
        {kLimitedEdit, "abcdefg", "abcde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto* edit = Control<QLineEdit>(c.id);
        edit->clear();
        SetWindowTextA(Item(c.id), "");
        Type(edit, QString::fromUtf8(c.typed));
        Pump();
        EXPECT_EQ(CoreText(Item(c.id)), c.kept);
        EXPECT_EQ(edit->text(), QString::fromStdString(text::ToUtf8(c.kept)));
    }
}

TEST_F(QtDriverTest, ClicksReachTheDialogAsCommandsAndTheCoreSetsTheChecks) {
    struct Case {
        int id;
        bool checkable;
    };
    const Case cases[] = {{IDOK, false}, {kCheckBox, true}, {kRadioTwo, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        g_commands.clear();
        auto* button = Control<QAbstractButton>(c.id);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(button->isChecked());  // not by Qt's own hand
        Pump();
        ASSERT_EQ(g_commands.size(), 1u);
        EXPECT_EQ(g_commands[0].id, c.id);
        EXPECT_EQ(g_commands[0].code, BN_CLICKED);
        EXPECT_EQ(g_commands[0].control, Item(c.id));
        EXPECT_EQ(button->isChecked(), c.checkable);
    }
    // The core unchecks the other radio button of the group, and the widget follows.
    QTest::mouseClick(Control<QAbstractButton>(kRadioOne), Qt::LeftButton);
    Pump();
    EXPECT_TRUE(Control<QAbstractButton>(kRadioOne)->isChecked());
    EXPECT_FALSE(Control<QAbstractButton>(kRadioTwo)->isChecked());
}

TEST_F(QtDriverTest, DialogKeysGoToTheCoreNotToQt) {
    struct Case {
        int focus;
        Qt::Key key;
        int command;
    };
    const Case cases[] = {
        {kPlainEdit, Qt::Key_Return, IDOK},  // the default button
        {kPlainEdit, Qt::Key_Enter, IDOK},
        {IDCANCEL, Qt::Key_Return, IDCANCEL},  // a focused push button
        {kPlainEdit, Qt::Key_Escape, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        g_commands.clear();
        SetFocus(Item(c.focus));
        QTest::keyClick(Widget(c.focus), c.key);
        Pump();
        ASSERT_EQ(g_commands.size(), 1u);
        EXPECT_EQ(g_commands[0].id, c.command);
    }
}

// Space on a button and the arrows in a radio group are the dialog manager's, as in the
// terminal: Qt neither clicks nor moves its own focus for them.
TEST_F(QtDriverTest, SpaceAndArrowsOnButtonsGoToTheCore) {
    struct Case {
        int focus;
        Qt::Key key;
        int focusAfter;
        int command;  // the one command that reaches the dialog
    };
    const Case cases[] = {
        {IDCANCEL, Qt::Key_Space, IDCANCEL, IDCANCEL},
        {kCheckBox, Qt::Key_Space, kCheckBox, kCheckBox},
        {kRadioOne, Qt::Key_Down, kRadioTwo, kRadioTwo},
        {kRadioTwo, Qt::Key_Right, kRadioOne, kRadioOne},  // round the group, past what is no radio button
        {kRadioOne, Qt::Key_Up, kRadioTwo, kRadioTwo},
        {kRadioTwo, Qt::Key_Left, kRadioOne, kRadioOne},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus);
        SCOPED_TRACE(c.key);
        SetFocus(Item(c.focus));
        Pump();
        const bool checkedBefore = SendMessageA(Item(c.command), BM_GETCHECK, 0, 0) == BST_CHECKED;
        g_commands.clear();
        QTest::keyClick(Widget(c.focus), c.key);
        Pump();
        ASSERT_EQ(g_commands.size(), 1u);
        EXPECT_EQ(g_commands[0].id, c.command);
        EXPECT_EQ(GetFocus(), Item(c.focusAfter));
        EXPECT_EQ(Widget(dialog_)->focusWidget(), Widget(c.focusAfter));
        auto* button = Control<QAbstractButton>(c.command);
        const bool checkedAfter = SendMessageA(Item(c.command), BM_GETCHECK, 0, 0) == BST_CHECKED;
        EXPECT_EQ(button->isChecked(), checkedAfter);  // the widget shows the core's check
        // A check box turns over, a radio button reached is checked, a push button is never.
        const bool radio = c.command == kRadioOne || c.command == kRadioTwo;
        EXPECT_EQ(checkedAfter, c.command == kCheckBox ? !checkedBefore : radio);
    }
}

TEST_F(QtDriverTest, TabMovesTheCoresFocusAndTheWidgetsFollows) {
    SetFocus(Item(kPlainEdit));
    EXPECT_EQ(Widget(dialog_)->focusWidget(), Widget(kPlainEdit));
    QTest::keyClick(Widget(kPlainEdit), Qt::Key_Tab);
    Pump();
    EXPECT_EQ(GetFocus(), Item(kDigitsEdit));
    EXPECT_EQ(Widget(dialog_)->focusWidget(), Widget(kDigitsEdit));
    QTest::keyClick(Widget(kDigitsEdit), Qt::Key_Backtab, Qt::ShiftModifier);
    Pump();
    EXPECT_EQ(GetFocus(), Item(kPlainEdit));
}

TEST_F(QtDriverTest, MouseFocusIsReported) {
    SetFocus(Item(IDOK));
    QTest::mouseClick(Widget(kLimitedEdit), Qt::LeftButton);
    Pump();
    EXPECT_EQ(GetFocus(), Item(kLimitedEdit));
}

TEST_F(QtDriverTest, CloseBoxAsksTheCoreAndKeepsTheWindow) {
    Widget(dialog_)->close();
    EXPECT_TRUE(Widget(dialog_)->isVisible());
    Pump();
    ASSERT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(g_commands[0].id, IDCANCEL);
    EXPECT_TRUE(Widget(dialog_)->isVisible());
}

// The owner a modal dialog disables keeps its look; what the user does to it never reaches
// the core, and a click on it brings the dialog to the front instead.
TEST_F(QtDriverTest, AnOwnerBlockedByAModalDialogKeepsItsLookAndBringsTheDialogForward) {
    const HWND owned = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kOwnedDialog), dialog_, RecordingProc, 0);
    EnableWindow(dialog_, FALSE);  // as a modal loop does
    Pump();
    QWidget* window = Widget(owned);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(window->windowHandle()->transientParent(), Widget(dialog_)->windowHandle());
    EXPECT_TRUE(Widget(dialog_)->isEnabled());
    EXPECT_TRUE(Widget(kPlainEdit)->isEnabled());
    EXPECT_TRUE(Widget(GetDlgItem(owned, IDOK))->isEnabled());

    SetFocus(Item(kPlainEdit));  // the owner active, as the desktop may leave it
    EXPECT_EQ(GetActiveWindow(), dialog_);
    g_commands.clear();
    QTest::mouseClick(Control<QAbstractButton>(IDCANCEL), Qt::LeftButton);
    QTest::keyClick(Widget(kPlainEdit), Qt::Key_Escape);
    Pump();
    EXPECT_TRUE(g_commands.empty());
    EXPECT_EQ(GetActiveWindow(), owned);
    EXPECT_TRUE(window->isActiveWindow());
    DestroyWindow(owned);
    EnableWindow(dialog_, TRUE);
}

// What Qt said of requests to activate a window.
std::vector<std::string> g_activationWarnings;
void KeepActivationWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg && message.contains(QStringLiteral("requestActivate")))
        g_activationWarnings.push_back(message.toStdString());
}

// The owner shown again while its modal dialog is open (as from the tray): the core makes
// it active, but the desktop keeps the dialog, the one window that takes the keyboard, and
// the core follows. Qt is asked to activate no window that takes no focus, which it refuses
// with a warning.
TEST_F(QtDriverTest, AnOwnerShownUnderItsModalDialogIsNotAskedToTakeTheFocus) {
    const HWND owned = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kOwnedDialog), dialog_, RecordingProc, 0);
    EnableWindow(dialog_, FALSE);  // as a modal loop does
    ShowWindow(dialog_, SW_HIDE);
    Pump();
    ASSERT_FALSE(Widget(dialog_)->isVisible());

    g_activationWarnings.clear();
    const QtMessageHandler before = qInstallMessageHandler(KeepActivationWarning);
    ShowWindow(dialog_, SW_SHOW);
    SetFocus(Item(kPlainEdit));
    Pump();
    qInstallMessageHandler(before);

    EXPECT_TRUE(Widget(dialog_)->isVisible());
    EXPECT_TRUE(Widget(dialog_)->windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(GetActiveWindow(), owned);
    EXPECT_EQ(g_activationWarnings, std::vector<std::string>{});
    DestroyWindow(owned);
    EnableWindow(dialog_, TRUE);
}

std::vector<std::string> g_debugLines;
void KeepDebugLine(const char* line) { g_debugLines.emplace_back(line); }

// What the driver keeps from a window a modal one blocks, it says on the input channel, with
// the modal that blocks it.
TEST_F(QtDriverTest, AKeyOrClickKeptFromABlockedWindowSaysWhichModalBlocksIt) {
    const HWND owned = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kOwnedDialog), dialog_, RecordingProc, 0);
    EnableWindow(dialog_, FALSE);  // as a modal loop does
    Pump();
    g_debugLines.clear();
    debug::SetSink(KeepDebugLine);
    debug::SetChannels(static_cast<unsigned>(debug::Channel::Input));
    QTest::keyClick(Widget(kPlainEdit), Qt::Key_Return);
    QTest::mouseClick(Control<QAbstractButton>(IDCANCEL), Qt::LeftButton);
    debug::SetChannels(0);
    debug::SetSink(nullptr);
    const auto said = [](const char* what, HWND window, HWND modal) {
        const std::string line = QString::asprintf("telvarin[input]: Qt %s in %#x dropped: modal %#x blocks it", what,
                                                   window.value, modal.value).toStdString();
        return std::ranges::find(g_debugLines, line) != g_debugLines.end();
    };
    EXPECT_TRUE(said("key", Item(kPlainEdit), owned)) << ::testing::PrintToString(g_debugLines);
    EXPECT_TRUE(said("click", Item(IDCANCEL), owned)) << ::testing::PrintToString(g_debugLines);
    DestroyWindow(owned);
    EnableWindow(dialog_, TRUE);
}

// Focus the core gives a push button or a check box is drawn, not only an edit's. (The
// default button is drawn highlighted whether it has the focus or not.)
TEST_F(QtDriverTest, CoreFocusIsDrawnOnButtonsAndCheckBoxes) {
    for (int id : {IDCANCEL, kCheckBox}) {
        SCOPED_TRACE(id);
        SetFocus(Item(kPlainEdit));
        Pump();
        const QImage unfocused = Widget(id)->grab().toImage();
        SetFocus(Item(id));
        Pump();
        EXPECT_TRUE(Widget(id)->hasFocus());
        EXPECT_NE(Widget(id)->grab().toImage(), unfocused);
    }
    // Also the focus a window is given before it is shown, as a dialog's first tab stop is.
    const HWND other = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kCancelFirstDialog), nullptr, RecordingProc, 0);
    ASSERT_EQ(GetFocus(), GetDlgItem(other, IDCANCEL));
    ASSERT_TRUE(QTest::qWaitForWindowActive(Widget(other)));
    Pump();
    const QImage shown = Widget(GetDlgItem(other, IDCANCEL))->grab().toImage();
    SetFocus(GetDlgItem(other, IDOK));
    Pump();
    EXPECT_NE(Widget(GetDlgItem(other, IDCANCEL))->grab().toImage(), shown);
}

TEST_F(QtDriverTest, MessageBoxShowsItsTextsIconAndButton) {
    struct Case {
        UINT style;
        std::optional<QStyle::StandardPixmap> icon;
    };
    const Case cases[] = {
        {MB_OK | MB_ICONINFORMATION, QStyle::SP_MessageBoxInformation},
        {MB_OK | MB_ICONHAND, QStyle::SP_MessageBoxCritical},
        {MB_OK, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        QString text, title;
        bool iconShown = false, iconMatches = false, hasParent = true, onWorkArea = false;
        QTimer::singleShot(0, [&] {
            HWND box{};
            for (HWND window : win::TopLevelWindows())
                if (win::Describe(window)->role == win::WindowRole::Alert) box = window;
            QWidget* widget = display_.WidgetFor(box);
            if (!widget) {
                win::input::CloseBox(box);
                return;
            }
            title = widget->windowTitle();
            text = BoxLabel(display_, box, false)->text();
            const auto* icon = BoxLabel(display_, box, true);
            iconShown = icon && !icon->isHidden();
            if (c.icon && icon) {
                const QImage expected = widget->style()->standardIcon(*c.icon).pixmap(icon->pixmap().size()).toImage();
                iconMatches = icon->pixmap().toImage() == expected;
            }
            hasParent = widget->parentWidget() || widget->windowHandle()->transientParent();
            const RECT work = display_.WorkArea();
            const QPoint offCentre = widget->geometry().center() - QPoint((work.left + work.right) / 2, (work.top + work.bottom) / 2);
            onWorkArea = !widget->size().isEmpty() && offCentre.manhattanLength() <= 2;
            QTest::mouseClick(display_.WidgetFor(GetDlgItem(box, IDOK)), Qt::LeftButton);
        });
        EXPECT_EQ(MessageBoxA(nullptr, "Связь с сервером потеряна"_cp, "О программе"_cp, c.style), IDOK);
        EXPECT_EQ(title, QString::fromUtf8("О программе"));
        EXPECT_EQ(text, QString::fromUtf8("Связь с сервером потеряна"));
        EXPECT_EQ(iconShown, c.icon.has_value());
        EXPECT_EQ(iconMatches, c.icon.has_value());
        EXPECT_FALSE(hasParent);
        EXPECT_TRUE(onWorkArea);
    }
}

// What Qt's accessibility (and through it AT-SPI) tells a screen reader of the driver's
// windows: roles from the core, edits named by the label beside them and the group box
// around them, radio buttons as radio buttons.
TEST_F(QtDriverTest, ScreenReadersAreToldWhatEachControlIsAndWhatNamesIt) {
    struct Case {
        int id;
        QAccessible::Role role;
        const char* name;   // UTF-8
        int labelledBy;     // the label a relation points to; 0 for none
    };
    const Case cases[] = {
        {kPlainEdit, QAccessible::EditableText, "Подключение, Название", 0},  // its label went on to the field below
        {kDigitsEdit, QAccessible::EditableText, "Название", kLabel},         // the label just above
        {kLimitedEdit, QAccessible::EditableText, "", 0},                     // an edit above names nothing
        {kPasswordEdit, QAccessible::EditableText, "", 0},                    // nor does a push button
        {kRadioOne, QAccessible::RadioButton, "Один", 0},
        {kRadioTwo, QAccessible::RadioButton, "Два", 0},
        {kCheckBox, QAccessible::CheckBox, "Флажок", 0},
        {IDOK, QAccessible::Button, "OK", 0},
        {kGroupBox, QAccessible::Grouping, "Подключение", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(Widget(c.id));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->role(), c.role);
        EXPECT_EQ(control->text(QAccessible::Name), QString::fromUtf8(c.name));
        const auto labels = control->relations(QAccessible::Label);
        if (c.labelledBy) {
            ASSERT_EQ(labels.size(), 1);
            EXPECT_EQ(labels[0].first->object(), Widget(c.labelledBy));
        } else {
            EXPECT_TRUE(labels.empty());
        }
    }
    // The radio buttons' check marks are the core's, and a reader hears them.
    SendMessageA(Item(kRadioTwo), BM_SETCHECK, BST_CHECKED, 0);
    Pump();
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(Widget(kRadioTwo))->state().checked);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(Widget(kRadioOne))->state().checked);

    // A label's "&" stays a "&" on screen and in the name of the field it names.
    SetWindowTextA(Item(kLabel), "Скорость && время"_cp);
    EXPECT_EQ(Control<QLabel>(kLabel)->text(), QString::fromUtf8("Скорость & время"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Widget(kDigitsEdit))->text(QAccessible::Name),
              QString::fromUtf8("Скорость & время"));
}

TEST_F(QtDriverTest, EachTopLevelWindowHasTheRoleTheCoreGivesIt) {
    const HWND owned = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kOwnedDialog), dialog_, RecordingProc, 0);
    Pump();
    QAccessible::Role boxRole = QAccessible::NoRole;
    QString boxName;
    QTimer::singleShot(0, [&] {
        for (HWND window : win::TopLevelWindows())
            if (win::Describe(window)->role == win::WindowRole::Alert) {
                QAccessibleInterface* box = QAccessible::queryAccessibleInterface(display_.WidgetFor(window));
                boxRole = box->role();
                boxName = box->text(QAccessible::Name);
                win::input::CloseBox(window);
            }
    });
    MessageBoxA(nullptr, "Ошибка подключения"_cp, "Информация"_cp, MB_OK | MB_ICONHAND);
    EXPECT_EQ(boxRole, QAccessible::AlertMessage);
    EXPECT_EQ(boxName, QString::fromUtf8("Информация"));

    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(Widget(dialog_));
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(Widget(owned));
    EXPECT_EQ(frame->role(), QAccessible::Window);
    EXPECT_EQ(frame->text(QAccessible::Name), QString::fromUtf8("Проба"));
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    // Active as the core has it, whatever the desktop has done so far.
    SetForegroundWindow(owned);
    EXPECT_TRUE(dialog->state().active);
    EXPECT_FALSE(frame->state().active);
    DestroyWindow(owned);
}

// Each Tab tells a screen reader of the control it reaches, once, and of no other. Qt
// announces a widget whenever it takes the focus, and also when its focus is cleared; the
// offscreen platform has no accessibility bridge to listen to, so the focus changes those
// announcements follow are watched: one step from control to control each time, never
// through nothing. (The end-to-end test listens to the real announcements.)
TEST_F(QtDriverTest, EachTabMovesQtsFocusInOneStepSoItIsAnnouncedOnce) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(Widget(dialog_)));
    SetFocus(Item(IDOK));
    Pump();
    std::vector<std::pair<QWidget*, QWidget*>> steps, expected;
    const auto connection = QObject::connect(qApp, &QApplication::focusChanged,
                                             [&](QWidget* from, QWidget* to) { steps.emplace_back(from, to); });
    for (int press = 0; press < 4; ++press) {
        QWidget* from = Widget(GetFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        Pump();
        expected.emplace_back(from, Widget(GetFocus()));
    }
    // Focus the program moves itself, to a control of the same window.
    SetFocus(Item(kPlainEdit));
    Pump();
    expected.emplace_back(expected.back().second, Widget(kPlainEdit));
    QObject::disconnect(connection);
    EXPECT_EQ(steps, expected);
    EXPECT_NE(expected.front().first, expected.back().second);
}

// A message wider than half the screen stays on one line, as it is written.
TEST_F(QtDriverTest, MessageBoxShowsItsTextOnOneLine) {
    const RECT work = display_.WorkArea();
    std::string text = "Telvarin"_cp;
    QFontMetrics metrics(QApplication::font());
    while (metrics.horizontalAdvance(QString::fromStdString(text::ToUtf8(text))) < (work.right - work.left) * 6 / 10)
        text += " монитор"_cp;
    bool oneLine = false;
    QTimer::singleShot(0, [&] {
        for (HWND window : win::TopLevelWindows())
            if (win::Describe(window)->role == win::WindowRole::Alert) {
                const auto* label = BoxLabel(display_, window, false);
                oneLine = !label->wordWrap() && label->width() >= label->fontMetrics().horizontalAdvance(label->text());
                win::input::CloseBox(window);
            }
    });
    MessageBoxA(nullptr, text.c_str(), "О программе"_cp, MB_OK | MB_ICONINFORMATION);
    EXPECT_TRUE(oneLine);
}

// Popup menus: TrackPopupMenu from the core, and what the user does with the menu Qt shows.
class QtMenuTest : public QtDriverTest {
protected:
    void SetUp() override {
        QtDriverTest::SetUp();
        menu_ = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kTestMenu));
        popup_ = GetSubMenu(menu_, 0);
        ASSERT_TRUE(popup_);
        SetMenuDefaultItem(popup_, 0, TRUE);
    }
    void TearDown() override {
        DestroyMenu(menu_);
        QtDriverTest::TearDown();
    }

    // Opens the popup at kAt over the dialog; `user` acts on the QMenu once it is open.
    // What the core queued meanwhile stays in the queue.
    void Track(const std::function<void(QMenu*)>& user) {
        QTimer::singleShot(0, [this, user] {
            QMenu* menu = display_.MenuFor(popup_);
            if (!menu || !menu->isVisible()) {
                ADD_FAILURE() << "the menu is not shown";
                win::input::MenuDismissed(popup_);
                return;
            }
            user(menu);
        });
        EXPECT_TRUE(TrackPopupMenu(popup_, TPM_LEFTALIGN | TPM_LEFTBUTTON, kAt.x(), kAt.y(), 0, dialog_, nullptr));
    }

    // The commands that reached the dialog since the last look.
    std::vector<int> Commands() {
        Pump();
        std::vector<int> commands;
        for (const Command& c : std::exchange(g_commands, {})) {
            EXPECT_EQ(c.code, 0);
            commands.push_back(c.id);
        }
        return commands;
    }

    static bool AnyMenuShown() {
        const QWidgetList widgets = QApplication::topLevelWidgets();
        return std::ranges::any_of(
            widgets, [](QWidget* widget) { return qobject_cast<QMenu*>(widget) && widget->isVisible(); });
    }

    static constexpr QPoint kAt{40, 30};
    HMENU menu_{};
    HMENU popup_{};
};

TEST_F(QtMenuTest, ShowsTheItemsAtThePointWithTheDefaultInBold) {
    QStringList texts;
    QList<bool> separators;
    QString defaultText;
    QPoint at;
    Track([&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            texts << action->text();
            separators << action->isSeparator();
        }
        // Qt's styles draw a menu's default action in bold.
        defaultText = menu->defaultAction() ? menu->defaultAction()->text() : QString();
        at = menu->pos();
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(texts, QStringList({QString::fromUtf8("Показать"), "Dial/Hang", "", QString::fromUtf8("Выход")}));
    EXPECT_EQ(separators, QList<bool>({false, false, true, false}));
    EXPECT_EQ(defaultText, QString::fromUtf8("Показать"));
    EXPECT_EQ(at, kAt);
}

// However the menu closes, the core hears of it once: a second report would end the next
// tracking of the same menu before the user chose anything in it.
TEST_F(QtMenuTest, ReportsTheChoiceOrTheDismissalOnce) {
    struct Case {
        const char* how;
        std::function<void(QMenu*)> user;
        std::vector<int> commands;
    };
    const auto click = [](int position) {
        return [position](QMenu* menu) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[position]).center());
        };
    };
    const Case cases[] = {
        {"a click on the second item", click(1), {kSecondCommand}},
        {"a click on the last item", click(3), {kLastCommand}},
        {"Down and Return",
         [](QMenu* menu) {
             QTest::keyClick(menu, Qt::Key_Down);
             QTest::keyClick(menu, Qt::Key_Return);
         },
         {kFirstCommand}},
        {"Escape", [](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); }, {}},
        {"the desktop hiding it", [](QMenu* menu) { menu->hide(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Commands();
        Track(c.user);
        EXPECT_EQ(display_.MenuFor(popup_), nullptr);
        Track(click(1));
        std::vector<int> expected = c.commands;
        expected.push_back(kSecondCommand);
        EXPECT_EQ(Commands(), expected);
        EXPECT_FALSE(AnyMenuShown());
    }
}

// The core takes the menu away when its loop ends without the user (the quit message):
// the menu closes and nothing is reported for it.
TEST_F(QtMenuTest, AMenuTheCoreClosesIsGoneAndReportsNothing) {
    Commands();
    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = display_.MenuFor(popup_) && display_.MenuFor(popup_)->isVisible();
        PostQuitMessage(0);
    });
    TrackPopupMenu(popup_, TPM_LEFTALIGN | TPM_LEFTBUTTON, kAt.x(), kAt.y(), 0, dialog_, nullptr);
    EXPECT_TRUE(shown);
    MSG quit;
    EXPECT_FALSE(GetMessageA(&quit, nullptr, 0, 0));
    QCoreApplication::processEvents();
    EXPECT_FALSE(AnyMenuShown());
    EXPECT_EQ(display_.MenuFor(popup_), nullptr);
    EXPECT_FALSE(win::InputPending());
    EXPECT_TRUE(g_commands.empty());
}

// A tray icon's menu that the notification area draws itself, over D-Bus: the host's
// opening stands for the right click, the program then tracks its menu, which the host is
// given instead of a popup, and what the host reports ends the tracking. Qt's export turns
// the host's AboutToShow into aboutToShow, "closed" into aboutToHide and "clicked" into the
// item's action being triggered; the host stands in here by doing the same.
class QtHostMenuTest : public QtMenuTest {
protected:
    // A host's report, given the menu it holds.
    using Report = std::function<void(qtdriver::HostDrawnMenu&)>;
    static void Opens(qtdriver::HostDrawnMenu& host) { emit host.Menu()->aboutToShow(); }
    static void Closes(qtdriver::HostDrawnMenu& host) { emit host.Menu()->aboutToHide(); }
    static Report Clicks(int position) {
        return [position](qtdriver::HostDrawnMenu& host) {
            const QList<QAction*> actions = host.Menu()->actions();
            if (position < actions.size()) actions[position]->trigger();
            else ADD_FAILURE() << "the host's menu has no item " << position;
        };
    }

    // The program's TrackPopupMenu, as it follows the host's opening; `during` acts once
    // the menu is tracked. True when it came back; one that does not come back by itself
    // is ended, and fails.
    bool Track(const std::function<void()>& during) {
        QTimer::singleShot(0, during);
        QTimer stuck;
        stuck.setSingleShot(true);
        QObject::connect(&stuck, &QTimer::timeout, [this] {
            ADD_FAILURE() << "the tracking did not end";
            win::input::MenuDismissed(popup_);
        });
        stuck.start(3000);
        return TrackPopupMenu(popup_, TPM_LEFTALIGN | TPM_LEFTBUTTON, kAt.x(), kAt.y(), 0, dialog_, nullptr) != FALSE;
    }
    // Lets the host's reports (and a dismissal's wait for a choice after it) reach the core.
    void Settle() {
        QTest::qWait(400);
        Pump();
    }

    void SetUp() override {
        QtMenuTest::SetUp();
        host_ = std::make_unique<qtdriver::HostDrawnMenu>(dialog_, [this] { ++opened_; }, &display_);
    }
    void TearDown() override {
        host_.reset();
        QtMenuTest::TearDown();
    }

    int opened_ = 0;
    std::unique_ptr<qtdriver::HostDrawnMenu> host_;
};

TEST_F(QtHostMenuTest, TheHostIsGivenTheTrackedMenuInsteadOfAPopup) {
    Opens(*host_);
    EXPECT_EQ(opened_, 1);
    EXPECT_TRUE(host_->Open());
    QStringList texts;
    bool popupShown = true;
    ASSERT_TRUE(Track([&] {
        popupShown = AnyMenuShown() || display_.MenuFor(popup_);
        for (QAction* action : host_->Menu()->actions()) texts << (action->isSeparator() ? "----" : action->text());
        Clicks(1)(*host_);
    }));
    EXPECT_FALSE(popupShown);
    EXPECT_EQ(texts, QStringList({QString::fromUtf8("Показать"), "Dial/Hang", "----", QString::fromUtf8("Выход")}));
    EXPECT_EQ(Commands(), std::vector<int>{kSecondCommand});
    EXPECT_FALSE(host_->Open());
    EXPECT_EQ(opened_, 1);
}

// However the host reports it, the tracking ends once, with the command chosen if any:
// also when the host reported before the program's menu came, from the layout it had.
TEST_F(QtHostMenuTest, EachReportOfTheHostEndsTheTrackingOnce) {
    struct Case {
        const char* how;
        std::vector<Report> before;  // between the opening and the program's tracking
        std::vector<Report> during;
        std::vector<int> commands;
    };
    const Case cases[] = {
        {"clicked, then closed", {}, {Clicks(0), Closes}, {kFirstCommand}},
        {"closed, then clicked", {}, {Closes, Clicks(3)}, {kLastCommand}},
        {"closed", {}, {Closes}, {}},
        {"clicked before the menu came", {Clicks(1)}, {}, {kSecondCommand}},
        {"closed before the menu came", {Closes}, {}, {}},
    };
    // The host's menu holds the items from the first tracking on.
    Opens(*host_);
    ASSERT_TRUE(Track([&] { Closes(*host_); }));
    Settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Commands();
        Opens(*host_);
        for (const Report& report : c.before) report(*host_);
        ASSERT_TRUE(Track([&] {
            for (const Report& report : c.during) report(*host_);
        }));
        Settle();
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_FALSE(host_->Open());
        // A late report of the same host names no tracking any more.
        Clicks(1)(*host_);
        Closes(*host_);
        Settle();
        EXPECT_TRUE(Commands().empty());
    }
}

// A host that never says its menu closed holds nothing up: opened anew, the last tracking
// ends with no command and the program hears a right click again; the icon going away
// ends it too.
TEST_F(QtHostMenuTest, ATrackingTheHostNeverClosesEndsWithTheNextOpeningOrTheIcon) {
    Opens(*host_);
    ASSERT_TRUE(Track([&] { Opens(*host_); }));
    EXPECT_EQ(opened_, 2);
    EXPECT_TRUE(host_->Open());
    Pump();
    EXPECT_TRUE(Commands().empty());
    ASSERT_TRUE(Track([&] { host_->Withdraw(); }));
    Settle();
    EXPECT_TRUE(Commands().empty());
    EXPECT_FALSE(host_->Open());
}

// An opening the program never answered with its menu (it was tracking another, or stayed
// busy past the host's patience) does not keep the host from opening it again: that is a
// right click of its own, and a ContextMenu call in between is one too.
TEST_F(QtHostMenuTest, AnOpeningTheProgramNeverAnsweredDoesNotStopTheNext) {
    Opens(*host_);
    Opens(*host_);
    EXPECT_EQ(opened_, 1);  // the same opening, told twice
    QTest::qWait(3100);
    EXPECT_FALSE(host_->Open());
    Opens(*host_);
    EXPECT_EQ(opened_, 2);
    ASSERT_TRUE(Track([&] { Clicks(0)(*host_); }));
    EXPECT_EQ(Commands(), std::vector<int>{kFirstCommand});

    // Given up on, by the ContextMenu call's own right click, an opening leaves the menu
    // that follows a popup.
    Opens(*host_);
    QTest::qWait(3100);
    host_->Withdraw();
    bool popupShown = false;
    ASSERT_TRUE(Track([&] {
        popupShown = AnyMenuShown();
        if (QMenu* menu = display_.MenuFor(popup_)) QTest::keyClick(menu, Qt::Key_Escape);
    }));
    EXPECT_TRUE(popupShown);
    EXPECT_EQ(opened_, 3);
}

// The host keeps the ids it read (KDE reads the layout when the icon appears): the same
// items are the same actions from one tracking to the next.
TEST_F(QtHostMenuTest, TheSameItemsKeepTheirActions) {
    Opens(*host_);
    ASSERT_TRUE(Track([&] { Closes(*host_); }));
    Settle();
    const QList<QAction*> first = host_->Menu()->actions();
    Opens(*host_);
    ASSERT_TRUE(Track([&] { Clicks(3)(*host_); }));
    EXPECT_EQ(host_->Menu()->actions(), first);
    EXPECT_EQ(Commands(), std::vector<int>{kLastCommand});
}

// A menu the host did not ask for is shown as a popup, as ever: one the program tracks
// without the host's opening, or over another window.
TEST_F(QtHostMenuTest, AMenuTheHostDidNotOpenIsAPopup) {
    const HWND other = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kOwnedDialog), nullptr, RecordingProc, 0);
    ASSERT_TRUE(other);
    for (const bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "the host opened the menu of another window" : "the host did not open it");
        if (opened) Opens(*host_);
        bool popupShown = false;
        QTimer::singleShot(0, [&] {
            popupShown = AnyMenuShown();
            if (QMenu* menu = display_.MenuFor(popup_)) QTest::keyClick(menu, Qt::Key_Escape);
            else win::input::MenuDismissed(popup_);
        });
        EXPECT_TRUE(TrackPopupMenu(popup_, TPM_LEFTALIGN, kAt.x(), kAt.y(), 0, opened ? other : dialog_, nullptr));
        EXPECT_TRUE(popupShown);
        EXPECT_EQ(host_->Open(), opened);
    }
    host_->Withdraw();
    DestroyWindow(other);
    Pump();
}

// The quit message ends the tracking from the core's side: the host's later reports go
// nowhere.
TEST_F(QtHostMenuTest, AMenuTheCoreClosesTakesNoMoreReports) {
    Opens(*host_);
    Track([] { PostQuitMessage(0); });
    MSG quit;
    EXPECT_FALSE(GetMessageA(&quit, nullptr, 0, 0));
    EXPECT_FALSE(host_->Open());
    Clicks(0)(*host_);
    Settle();
    EXPECT_FALSE(win::InputPending());
    EXPECT_TRUE(g_commands.empty());
}

TEST_F(QtDriverTest, OffscreenHasNoNotificationAreaSoAnIconIsRefused) {
    EXPECT_FALSE(display_.AddTrayIcon(win::TrayIconView{dialog_, 1, HICON{}, "Brindova Telvarin"}));
    EXPECT_TRUE(display_.findChildren<QSystemTrayIcon*>().isEmpty());
}

TEST(QtTrayMessages, EachActivationBecomesTheMouseMessageOfItsGesture) {
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        bool statusNotifier;
        UINT message;
    };
    const Case cases[] = {
        {QSystemTrayIcon::Context, false, WM_RBUTTONUP},
        {QSystemTrayIcon::Context, true, WM_RBUTTONUP},
        {QSystemTrayIcon::DoubleClick, false, WM_LBUTTONDBLCLK},
        {QSystemTrayIcon::Trigger, false, WM_LBUTTONUP},
        // A StatusNotifierItem host's primary click is the only way back to the window.
        {QSystemTrayIcon::Trigger, true, WM_LBUTTONDBLCLK},
        {QSystemTrayIcon::MiddleClick, false, 0x0208},  // WM_MBUTTONUP
        {QSystemTrayIcon::Unknown, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reason << (c.statusNotifier ? " over D-Bus" : " over XEmbed"));
        EXPECT_EQ(qtdriver::QtDisplay::TrayMouseMessage(c.reason, c.statusNotifier), c.message);
    }
}

// While the program waits on a dial its windows take nothing; the pointer says so, and
// comes back as it was when the dial ends.
TEST_F(QtDriverTest, ThePointerIsBusyWhileTheProgramWaits) {
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    display_.SetBusy(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    display_.SetBusy(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    display_.SetBusy(false);  // an end told twice changes nothing
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A key as Qt delivers it from the display server: queued, to the widget that has Qt's
// focus in its window as it is queued; a burst of them is delivered in one turn of Qt's loop.
void QueueKey(Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* widget = QApplication::focusWidget();
    ASSERT_NE(widget, nullptr);
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
}

// Keys typed while the program waits on a dial are Qt's to keep: once it is back they go, in
// order, to the window they were typed in, though the program brought up another meanwhile
// (a failed dial's box, owned by none), each where the keys before it left the focus, as the
// text driver sends them.
TEST_F(QtDriverTest, KeysTypedWhileTheProgramWaitsGoWhereTheyWereTypedOnceItIsBack) {
    SetFocus(Item(kPlainEdit));
    Pump();
    g_commands.clear();
    display_.SetBusy(true);
    const std::pair<Qt::Key, const char*> typed[] = {
        {Qt::Key_4, "4"}, {Qt::Key_2, "2"}, {Qt::Key_Tab, "\t"}, {Qt::Key_7, "7"}, {Qt::Key_Return, "\r"}};
    for (const auto& [key, text] : typed) QueueKey(key, QString::fromLatin1(text));
    display_.SetBusy(false);
    const HWND box = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kOwnedDialog), nullptr, RecordingProc, 0);
    ASSERT_TRUE(box);
    ASSERT_EQ(GetActiveWindow(), box);
    Pump();
    EXPECT_EQ(CoreText(Item(kPlainEdit)), "42");
    EXPECT_EQ(CoreText(Item(kDigitsEdit)), "7");  // after the Tab
    std::vector<int> clicked;
    for (const Command& command : g_commands)
        if (command.code == BN_CLICKED) clicked.push_back(command.id);
    EXPECT_EQ(clicked, std::vector<int>{IDOK});  // Enter: the dialog's default button
}

// Keys typed ahead, faster than the program takes them, go each to the control the keys
// before it left the focus on: Qt delivers a burst before the core has taken its Tab.
TEST_F(QtDriverTest, KeysTypedAheadGoWhereTheKeysBeforeThemLeftTheFocus) {
    struct Key {
        Qt::Key key;
        const char* text;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    struct Case {
        const char* name;
        int from;
        std::vector<Key> keys;
        std::vector<std::pair<int, std::string>> texts;
        int focus;  // where the keys leave it
    };
    const Key tab{Qt::Key_Tab, "\t"}, backTab{Qt::Key_Backtab, "", Qt::ShiftModifier};
    const Case cases[] = {
        {"a Tab between", kPlainEdit, {{Qt::Key_4, "4"}, tab, {Qt::Key_7, "7"}, {Qt::Key_7, "7"}},
         {{kPlainEdit, "4"}, {kDigitsEdit, "77"}}, kDigitsEdit},
        {"two Tabs first", kPlainEdit, {tab, tab, {Qt::Key_X, "x"}}, {{kPlainEdit, ""}, {kDigitsEdit, ""}, {kLimitedEdit, "x"}},
         kLimitedEdit},
        {"Shift+Tab back", kDigitsEdit, {{Qt::Key_1, "1"}, backTab, {Qt::Key_A, "a"}, {Qt::Key_B, "b"}},
         {{kDigitsEdit, "1"}, {kPlainEdit, "ab"}}, kPlainEdit},
        // An arrow in a radio group moves the focus and checks the next; the Tab goes from there.
        {"an arrow, then a Tab", kRadioOne, {{Qt::Key_Down, ""}, tab, {Qt::Key_Z, "z"}}, {{kPasswordEdit, "z"}}, kPasswordEdit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int id : {kPlainEdit, kDigitsEdit, kLimitedEdit, kPasswordEdit}) SetWindowTextA(Item(id), "");
        SetFocus(Item(c.from));
        Pump();
        ASSERT_EQ(QApplication::focusWidget(), Widget(c.from));
        for (const Key& key : c.keys) QueueKey(key.key, QString::fromLatin1(key.text), key.modifiers);
        Pump();
        for (const auto& [id, text] : c.texts) EXPECT_EQ(CoreText(Item(id)), text) << id;
        EXPECT_EQ(win::FocusedWindow(), Item(c.focus));
        EXPECT_EQ(QApplication::focusWidget(), Widget(win::FocusedWindow()));
    }
}

// A click in the burst comes after the keys typed before it: the digit the Tab sends to the
// second edit is in before the button is pressed.
TEST_F(QtDriverTest, AClickTypedAheadComesAfterTheKeysBeforeIt) {
    SetFocus(Item(kPlainEdit));
    Pump();
    g_commands.clear();
    QueueKey(Qt::Key_Tab, QStringLiteral("\t"));
    QueueKey(Qt::Key_7, QStringLiteral("7"));
    QWidget* ok = Widget(IDOK);
    const QPointF at = QRectF(ok->rect()).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(ok, new QMouseEvent(type, at, ok->mapToGlobal(at), Qt::LeftButton,
                                                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                        Qt::NoModifier));
    Pump();
    std::vector<std::pair<int, WORD>> commands(g_commands.size());
    std::transform(g_commands.begin(), g_commands.end(), commands.begin(), [](const Command& c) { return std::pair{c.id, c.code}; });
    EXPECT_EQ(commands, (std::vector<std::pair<int, WORD>>{{kDigitsEdit, EN_CHANGE}, {IDOK, BN_CLICKED}}));
    EXPECT_EQ(CoreText(Item(kDigitsEdit)), "7");
}

// A style whose edits' panels change from one end to the other.
class ShadedPanelStyle final : public QProxyStyle {
public:
    ShadedPanelStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_PanelLineEdit) return QProxyStyle::drawPrimitive(element, option, painter, widget);
        QLinearGradient shade(option->rect.topLeft(), option->rect.topRight());
        shade.setColorAt(0, Qt::white);
        shade.setColorAt(1, Qt::darkBlue);
        painter->fillRect(option->rect.adjusted(1, 1, -1, -1), shade);
    }
};

// A read-only edit's panel is drawn once and copied after: whatever its state, size and
// colours, and however often it is drawn, it is the picture the application's style draws;
// and so it is over a style whose panels are not a frame round a plain fill.
TEST_F(QtDriverTest, AReadOnlyEditsPanelIsWhatTheApplicationsStyleDraws) {
    auto* edit = Control<QLineEdit>(kReadOnlyEdit);
    ASSERT_NE(edit->style(), QApplication::style());
    const auto draw = [&](const QStyle* style, const QStyleOptionFrame& option) {
        QImage image(option.rect.size() + QSize(4, 4), QImage::Format_ARGB32_Premultiplied);
        image.fill(option.palette.window().color());
        QPainter painter(&image);
        painter.translate(2, 2);
        style->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, edit);
        return image;
    };
    QPalette otherColours = edit->palette();
    otherColours.setColor(QPalette::Base, Qt::yellow);
    struct Case {
        const char* what;
        QStyle::State state;
        QSize size;
        const QPalette* palette;
    };
    const Case cases[] = {
        {"as shown", QStyle::State_Enabled | QStyle::State_ReadOnly, edit->size(), nullptr},
        {"with the focus", QStyle::State_Enabled | QStyle::State_ReadOnly | QStyle::State_HasFocus, edit->size(), nullptr},
        {"disabled", QStyle::State_ReadOnly, edit->size(), nullptr},
        {"wider", QStyle::State_Enabled | QStyle::State_ReadOnly, edit->size() + QSize(30, 0), nullptr},
        {"in other colours", QStyle::State_Enabled | QStyle::State_ReadOnly, edit->size(), &otherColours},
    };
    const ShadedPanelStyle shaded;
    const qtdriver::CachedPanelStyle cachedShaded(new ShadedPanelStyle);
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            QStyleOptionFrame option;
            option.initFrom(edit);
            option.state = c.state;
            option.rect = QRect(QPoint(0, 0), c.size);
            option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
            if (c.palette) option.palette = *c.palette;
            EXPECT_EQ(draw(edit->style(), option), draw(QApplication::style(), option));
            EXPECT_EQ(draw(&cachedShaded, option), draw(&shaded, option));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");  // whatever desktop runs them, also when listing tests
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
