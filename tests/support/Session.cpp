/*
 * Runs the program under test on a scripted display with a virtual clock, plays the user, and
 * reads back what the windows hold. The constructor points process-wide hooks (remote-access
 * service, notification-icon observer, display) at this object and the destructor clears them, so
 * the lifetimes of two sessions must not overlap. Start hands the program's entry point to the
 * display; after that the program gets its turns through RunUntil, which Advance, AdvanceTo and
 * Settle call. Each user action gives its input to the core or the display and then settles, so a
 * test can check the result on its next line.
 */
#include "Session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "app/MonitorDlg.h"
#include "app/ProcessRecords.h"
#include "shell/observe.h"
#include "text/Cp1251.h"
#include "win/modules.h"
#include "win/signals.h"

std::string Cp1251(const std::string& utf8) { return text::FromUtf8(utf8); }

Session::Session() : m_ras(std::make_shared<ScriptedRasService>()) {
    // What the process holds at load.
    ResetProcessRecords();
    // The callback holds this session's address, so the destructor has to unhook it before
    // m_shellCalls goes.
    shell::ObserveNotifyIcon([this](DWORD message, const NOTIFYICONDATAA& data, BOOL result) {
        m_shellCalls.push_back({message, data, result});
    });
    win::modules::ResetLibraryNames();
    ras::UseService(m_ras);
    win::InstallDisplay(&m_display);
}

// However many dialogs and boxes are open: the quit message ends every modal loop,
// innermost first, and with the main window's loop the program. Then the core must hold
// nothing of it.
Session::~Session() {
    if (m_started && !Finished()) {
        PostQuitMessage(0);
        // Posting alone ends nothing: the program needs a turn to take the message and unwind its
        // loops.
        Settle();
        if (!Finished()) {
            std::fprintf(stderr, "Session: the program did not end on the quit message\n");
            std::abort();  // it waits for a turn that would never come
        }
    }
    // Joined before the count below, so that the program's own cleanup has finished when the
    // leftovers are looked at.
    m_display.Join();
    if (m_started) ExpectNothingLeft();
    win::StopEndingOnSignals();
    ras::UseService(nullptr);
    shell::ObserveNotifyIcon(nullptr);
    win::InstallDisplay(nullptr);
}

void Session::ExpectNothingLeft() {
    // The loops pass the quit message on to the loop outside them; the last one is taken
    // here, as a loop outside the program would take it.
    if (win::CurrentContents().quitPending) {
        // GetMessageA waits when there is nothing to take, hence the check first. Taking the
        // message also clears quitPending, which is expected to be false below.
        MSG quit;
        GetMessageA(&quit, nullptr, 0, 0);
    }
    // EXPECT rather than ASSERT throughout: a failure must not return early and skip the
    // destruction of the remaining windows.
    const win::Contents left = win::CurrentContents();
    EXPECT_EQ(left.windows, 0u) << "windows left after the program ended";
    EXPECT_EQ(left.timers, 0u) << "timers left after the program ended";
    EXPECT_EQ(left.queuedMessages, 0u) << "messages left after the program ended";
    EXPECT_EQ(left.menus, 0u) << "menus left after the program ended";
    EXPECT_EQ(left.trayIcons, 0u) << "tray icons left after the program ended";
    EXPECT_FALSE(left.quitPending);
    // So that the next session starts from an empty core even after a failure here.
    for (HWND window : win::TopLevelWindows()) DestroyWindow(window);
}

void Session::Start() {
    // Set first, since the destructor ends the program and checks for leftovers only when this is
    // true.
    m_started = true;
    win::EndOnSignals();
    m_display.Start([] { return AfxWinMain(); });
}

void Session::Signal(int sig) {
    // The signal goes to the test process itself, so Start must have run: unhandled, a SIGTERM
    // would end the whole test run.
    std::raise(sig);
    Settle();
}

// Relative, where AdvanceTo is absolute: with the clock at 1500 ms, Advance(1s) runs to 2500,
// while AdvanceTo(3s) runs to 3000.
void Session::Advance(std::chrono::milliseconds duration) { m_display.RunUntil(m_display.Now() + static_cast<std::uint64_t>(duration.count())); }

void Session::AdvanceTo(std::chrono::milliseconds sinceStart) { m_display.RunUntil(static_cast<std::uint64_t>(sinceStart.count())); }

// The target is the present moment, so the program handles what is due now and the clock stays
// put.
void Session::Settle() { m_display.RunUntil(m_display.Now()); }

HWND Session::MainWindow() const {
    const auto windows = win::TopLevelWindows();
    // Visibility is not asked, so the main window is found even while hidden, unlike in
    // FrontWindow.
    for (HWND w : windows)
        if (win::Describe(w)->kind == win::WindowKind::Dialog) return w;
    return nullptr;
}

HWND Session::ActiveWindow() const { return win::ActiveWindow(); }

int Session::FocusedId() const { return GetFocus() ? GetDlgCtrlID(GetFocus()) : 0; }

std::vector<int> Session::TabOrder(std::size_t presses) {
    // The result has one entry more than the presses: TabOrder(3) returns four ids. The focus
    // stays where the last Tab left it.
    std::vector<int> visited = {FocusedId()};
    for (std::size_t i = 0; i < presses; ++i) {
        Press(VK_TAB);
        visited.push_back(FocusedId());
    }
    return visited;
}

std::vector<std::string> Session::Labels(HWND window) const {
    std::vector<std::string> labels;
    for (HWND child : win::Children(window))
        if (win::Describe(child)->kind == win::WindowKind::Static) labels.push_back(text::ToUtf8(win::Describe(child)->text));
    return labels;
}

win::WindowRole Session::Role(HWND window) const {
    const auto view = win::Describe(window);
    return view ? view->role : win::WindowRole::None;
}

std::string Session::LabelOf(HWND window, int id) const {
    const auto view = win::Describe(GetDlgItem(window, id));
    const auto label = view ? win::Describe(view->label) : std::nullopt;
    return label ? text::ToUtf8(label->text) : std::string();
}

std::string Session::GroupOf(HWND window, int id) const {
    const auto view = win::Describe(GetDlgItem(window, id));
    const auto group = view ? win::Describe(view->groupBox) : std::nullopt;
    return group ? text::ToUtf8(group->text) : std::string();
}

HWND Session::FrontWindow() const {
    const auto windows = win::TopLevelWindows();
    // Searched from the end, where the newest window is.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (IsWindowVisible(*it)) return *it;
    return nullptr;
}

bool Session::Click(int id) { return Click(FrontWindow(), id); }

bool Session::Click(HWND window, int id) {
    const bool taken = win::input::Click(GetDlgItem(window, id));
    Settle();
    return taken;
}

bool Session::Press(UINT virtualKey) {
    // With no focus anywhere the key still goes to the window in front.
    const HWND target = GetFocus() ? GetFocus() : FrontWindow();
    const bool taken = win::input::Key(target, virtualKey);
    Settle();
    return taken;
}

// As the Qt driver reports typing: after each keystroke, the edit's whole new text.
bool Session::Type(int id, const std::string& utf8) {
    // Looked up once, so the typing stays with this edit even if a keystroke brings another window
    // to the front.
    const HWND edit = GetDlgItem(FrontWindow(), id);
    bool taken = true;
    // In Windows-1251 a Cyrillic letter is one byte, so it makes one keystroke and not the two of
    // its UTF-8 form.
    for (const char c : Cp1251(utf8)) {
        const auto view = win::Describe(edit);
        // The text is read anew for each character, because the program may have changed it while
        // handling the last one. Typing "12" into an edit holding "5" reports "51", then "512".
        // ReplaceText stands left of the &&, so later characters are still sent after a refusal,
        // and the result is true only if all were taken.
        taken = win::input::ReplaceText(edit, (view ? view->text : std::string()) + c) && taken;
        Settle();
    }
    return taken;
}

bool Session::Clear(int id) {
    const bool taken = win::input::ReplaceText(GetDlgItem(FrontWindow(), id), "");
    Settle();
    return taken;
}

bool Session::CloseBox() {
    const bool taken = win::input::CloseBox(FrontWindow());
    Settle();
    return taken;
}

bool Session::CloseMessageBox() {
    const auto box = OpenMessageBox();
    if (!box) return false;
    const bool taken = win::input::Click(GetDlgItem(box->hwnd, IDOK));
    Settle();
    return taken;
}

bool Session::Minimize(bool minimized) {
    const bool taken = win::input::Minimize(MainWindow(), minimized);
    Settle();
    return taken;
}

bool Session::DragMainWindow(POINT to) {
    const bool taken = win::input::Moved(MainWindow(), to);
    Settle();
    return taken;
}

bool Session::TrayMouse(UINT mouseMessage) {
    const auto icons = win::TrayIcons();
    if (icons.empty()) return false;
    const bool taken = win::input::TrayEvent(icons.front().window, icons.front().id, mouseMessage);
    Settle();
    return taken;
}

void Session::NotificationAreaGoes() {
    m_display.NotificationAreaGoes();
    Settle();
}

void Session::NotificationAreaStarts() {
    m_display.NotificationAreaStarts();
    Settle();
}

bool Session::ChooseMenuItem(UINT command) {
    const bool taken = m_display.ChooseMenuItem(command);
    Settle();
    return taken;
}

bool Session::DismissMenu() {
    const bool taken = m_display.DismissMenu();
    Settle();
    return taken;
}

void Session::ForgetRecords() {
    // Swapping with an empty vector releases the storage; clear() would keep the capacity.
    std::vector<ShellCall>().swap(m_shellCalls);
    m_display.ForgetClosed();
    m_ras->ForgetRequests();
}

std::string Session::Text(int id) const { return Text(MainWindow(), id); }

std::string Session::Text(HWND window, int id) const {
    const auto view = win::Describe(GetDlgItem(window, id));
    // Thrown so that a wrong id is not mistaken for a control with empty text.
    if (!view) throw std::invalid_argument("no control " + std::to_string(id));
    return text::ToUtf8(view->text);
}

bool Session::Checked(int id) const { return win::Describe(GetDlgItem(FrontWindow(), id))->checked; }

std::optional<TestDisplay::Box> Session::OpenMessageBox() const {
    const auto& boxes = m_display.Boxes();
    // The display's list keeps closed boxes too, until ForgetRecords drops them; IsWindow tells
    // the open ones apart.
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
        if (IsWindow(it->hwnd)) return *it;
    return std::nullopt;
}

int Session::OpenMessageBoxCount() const {
    int open = 0;
    for (const auto& box : m_display.Boxes()) open += IsWindow(box.hwnd) ? 1 : 0;
    return open;
}
