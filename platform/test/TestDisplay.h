// A display driver with no screen, for tests. Time is virtual: while the program waits,
// the clock jumps to its next timer, up to the moment the test has let it run to; then
// the program stops in Wait and the test takes its turn. The program runs on a stack of its
// own on the test's thread, and the two hand the thread to each other (ucontext): they never
// run at once, and a turn costs a jump, not a wake-up of another thread.
#pragma once

#include <ucontext.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "win/display.h"

class TestDisplay : public win::Display {
public:
    // A message box as it was shown.
    struct Box {
        HWND hwnd;
        HWND owner;
        std::string text;     // Windows-1251
        std::string caption;  // Windows-1251
        UINT style;           // MB_* flags of what it shows: its icon, and OK
        std::uint64_t shownAt;
    };

    static constexpr POINT kBaseUnits{6, 13};
    static constexpr RECT kWorkArea{0, 0, 1280, 1024};
    static constexpr std::int64_t kStartOfTime = 1797292800;  // 2026-12-15 00:00 UTC

    TestDisplay() = default;
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;
    ~TestDisplay() override;

    // Runs `program` on its own stack until it first waits.
    void Start(std::function<int()> program);
    // Lets the program run until the virtual clock reaches `tick`, or until it ends.
    void RunUntil(std::uint64_t tick);
    bool Finished() const { return m_finished; }
    int ExitStatus() const { return m_exitStatus; }
    // Lets go of the program's stack once it has finished.
    void Join();

    std::uint64_t Now() const { return m_now; }
    // Called by the program: it stays busy for `ms` of virtual time.
    void Busy(std::uint64_t ms) { m_now += ms; }
    // The system clock set forward (or, negative, back) by `seconds`.
    void SetWallClockBy(std::int64_t seconds) { m_wallOffset += seconds; }

    const std::vector<Box>& Boxes() const { return m_boxes; }
    // Drops the records of boxes already closed and of menus shown so far, and the memory
    // that held them; boxes still open stay, and so does OpenMenu().
    void ForgetClosed();

    // The popup menu on screen, if any, and every menu shown so far.
    const std::optional<win::MenuView>& OpenMenu() const { return m_openMenu; }
    const std::vector<win::MenuView>& MenusShown() const { return m_menusShown; }
    // The user closes the open menu with a command, or with none. False with no menu open.
    bool ChooseMenuItem(UINT command);
    bool DismissMenu() { return ChooseMenuItem(0); }
    // A desktop without a notification area refuses every icon.
    void SetNotificationArea(bool present) { m_notificationArea = present; }
    // The notification area goes away (its panel ended), or one starts: again, or in place of
    // one still there. The core hears of it as a desktop's driver tells it.
    void NotificationAreaGoes();
    void NotificationAreaStarts();
    static constexpr POINT kCursor{1200, 1000};

    // win::Display
    std::uint64_t TickMilliseconds() override { return m_now; }
    std::int64_t WallSeconds() override;
    POINT DialogBaseUnits(const char*, int) override { return kBaseUnits; }
    // A fixed metric: each character as wide as the base unit, each line as tall; a line
    // too wide is broken where it reaches the width.
    POINT TextExtent(const char*, int, const std::string& cp1251, int wrapWidth) override;
    RECT WorkArea() override { return kWorkArea; }
    void WindowChanged(HWND hwnd, win::Change change) override;
    void Wait(std::optional<std::uint64_t> deadline) override;
    void ShowMenu(const win::MenuView& menu) override;
    void CloseMenu(HMENU menu) override;
    POINT CursorPosition() override { return kCursor; }
    bool AddTrayIcon(const win::TrayIconView&) override { return m_notificationArea; }

private:
    static void RunProgram();
    void ReleaseStack();
    // The test hands the thread to the program, and gets it back when the program waits or ends.
    void ToProgram();
    // The program hands the thread back; it goes on from here at its next turn, unless it ended.
    void ToTest();

    std::function<int()> m_programBody;
    void* m_stack = nullptr;
    std::size_t m_stackSize = 0;
    ucontext_t m_testContext{};
    ucontext_t m_programContext{};
    const void* m_testStackBottom = nullptr;  // for AddressSanitizer, which must be told of each switch
    std::size_t m_testStackSize = 0;
    bool m_finished = false;
    int m_exitStatus = 0;

    std::uint64_t m_now = 0;
    std::uint64_t m_runUntil = 0;
    std::int64_t m_wallOffset = 0;
    std::vector<Box> m_boxes;
    std::optional<win::MenuView> m_openMenu;
    std::vector<win::MenuView> m_menusShown;
    bool m_notificationArea = true;
};
