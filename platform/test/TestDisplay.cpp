/*
 * Runs the program and the test as two threads that pass one turn back and forth: Start and
 * RunUntil hand it to the program and block, and Wait, or the program's end, hands it back.
 * m_mutex guards only m_turn; the clock, boxes and menus have no lock of their own and rely on the
 * handover to make one thread's writes visible to the other. Start comes first, then the RunUntil
 * calls, then Join once the program has finished.
 */
#include "test/TestDisplay.h"

#include <pthread.h>

#include <algorithm>
#include <ctime>

#include "test/FixedTextExtent.h"

void TestDisplay::GiveTurn(Turn to) {
    {
        std::lock_guard lock(m_mutex);
        m_turn = to;
    }
    m_turnChanged.notify_all();
}

void TestDisplay::AwaitTurn(Turn mine) {
    std::unique_lock lock(m_mutex);
    m_turnChanged.wait(lock, [&] { return m_turn == mine; });
}

void TestDisplay::Start(std::function<int()> program) {
    // Set before the thread exists: m_turn begins as Test, and the AwaitTurn below could otherwise
    // return before the program has run.
    m_turn = Turn::Program;
    m_program = std::thread([this, program = std::move(program)] {
        const int status = program();
        m_exitStatus = status;
        m_finished = true;
        GiveTurn(Turn::Test);
    });
    AwaitTurn(Turn::Test);
}

void TestDisplay::RunUntil(std::uint64_t tick) {
    // A finished program never gives the turn back, so waiting for it would block for good.
    if (m_finished) return;
    m_runUntil = std::max(tick, m_now);
    GiveTurn(Turn::Program);
    AwaitTurn(Turn::Test);
}

void TestDisplay::Join() {
    if (m_program.joinable()) m_program.join();
}

std::chrono::nanoseconds TestDisplay::ProgramCpuTime() {
    clockid_t clock{};
    timespec spent{};
    if (!m_program.joinable() || pthread_getcpuclockid(m_program.native_handle(), &clock) != 0) return {};
    if (clock_gettime(clock, &spent) != 0) return {};
    return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
}

std::int64_t TestDisplay::WallSeconds() {
    // Whole seconds only: m_now at 61500 with an offset of -60 gives kStartOfTime + 1.
    return kStartOfTime + static_cast<std::int64_t>(m_now / 1000) + m_wallOffset;
}

POINT TestDisplay::TextExtent(const char*, int, const std::string& cp1251, int wrapWidth) {
    return testdriver::FixedTextExtent(cp1251, wrapWidth, kBaseUnits);
}

// A message box is the alert among the top-level windows: its message is its static text
// that is not an icon, and what it shows makes its style.
void TestDisplay::WindowChanged(HWND hwnd, win::Change change) {
    if (change != win::Change::Created) return;
    const auto view = win::Describe(hwnd);
    if (!view || view->role != win::WindowRole::Alert) return;
    Box box{hwnd, view->owner, {}, view->text, MB_OK, m_now};
    for (HWND child : win::Children(hwnd)) {
        const auto control = win::Describe(child);
        if (!control || control->kind != win::WindowKind::Static) continue;
        if ((control->style & SS_TYPEMASK) != SS_ICON) box.text = control->text;
        else if (win::SystemIconOf(*control) == IDI_HAND) box.style |= MB_ICONHAND;
        else if (win::SystemIconOf(*control) == IDI_ASTERISK) box.style |= MB_ICONINFORMATION;
    }
    m_boxes.push_back(box);
}

void TestDisplay::ForgetClosed() {
    std::vector<Box> open;
    for (const Box& box : m_boxes)
        if (IsWindow(box.hwnd)) open.push_back(box);
    m_boxes.swap(open);
    std::vector<win::MenuView>().swap(m_menusShown);
}

void TestDisplay::ShowMenu(const win::MenuView& menu) {
    m_openMenu = menu;
    m_menusShown.push_back(menu);
}

bool TestDisplay::ChooseMenuItem(UINT command) {
    if (!m_openMenu) return false;
    const HMENU menu = m_openMenu->menu;
    // Cleared before MenuChosen, so that a menu shown in response is not wiped; the handle is
    // copied first because the view goes away here.
    m_openMenu.reset();
    return win::input::MenuChosen(menu, command);
}

void TestDisplay::CloseMenu(HMENU menu) {
    if (m_openMenu && m_openMenu->menu == menu) m_openMenu.reset();
}

// Nothing is queued and no timer is due: the clock moves to the next deadline if the test
// has let time run that far; otherwise time reaches the test's mark and the test goes on.
void TestDisplay::Wait(std::optional<std::uint64_t> deadline) {
    // With m_now at 100 and m_runUntil at 1000, a deadline of 250 sets the clock to 250 and
    // returns; one of 1500 sets it to 1000 and stops for the test.
    if (deadline && *deadline <= m_runUntil) {
        // The max keeps time from going back when Busy has already run past the deadline.
        m_now = std::max(m_now, *deadline);
        return;
    }
    m_now = std::max(m_now, m_runUntil);
    GiveTurn(Turn::Test);
    AwaitTurn(Turn::Program);
}
