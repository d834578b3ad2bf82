// One run of the real program on the test driver: a scripted remote-access service, a
// virtual clock, a scripted user and what the program showed. Reads like
// "connection X is up with these counters; after one second the panel shows ...".
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/shellapi.h"
#include "test/ScriptedRasService.h"
#include "test/TestDisplay.h"

using namespace std::chrono_literals;

class Session {
public:
    Session();   // a fresh process: settings empty, no connection found yet, the program not started
    ~Session();  // ends the program if it still runs, and fails the test if the core still holds any of it
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ScriptedRasService& ras() { return *m_ras; }
    TestDisplay& display() { return m_display; }

    // Starts the application; it runs until it first waits for time to pass.
    void Start();
    // Virtual time passes; the program does all it would do meanwhile.
    void Advance(std::chrono::milliseconds duration);
    void AdvanceTo(std::chrono::milliseconds sinceStart);
    std::chrono::milliseconds Now() const { return std::chrono::milliseconds(m_display.Now()); }

    // The user. Each action is handled before the call returns, with no time passing.
    bool Click(int id);                  // a button of the window in front
    bool Click(HWND window, int id);     // a button of any window, as a mouse reaches one behind a box
    bool Press(UINT virtualKey);         // a key, to the window that has the focus
    bool Type(int id, const std::string& utf8);  // characters typed into an edit of the window in front, one by one
    bool Clear(int id);                  // an edit of the window in front emptied
    bool CloseBox();                     // the close box of the window in front
    bool CloseMessageBox();              // OK in the newest open message box
    bool Minimize(bool minimized = true);
    // The main window dragged by its title bar: its top-left corner now at `to`, as the
    // desktop reports it.
    bool DragMainWindow(POINT to);
    // Mouse activity over the program's tray icon, as the shell reports it; false with none shown.
    bool TrayMouse(UINT mouseMessage);
    bool ChooseMenuItem(UINT command);  // in the open popup menu
    // The desktop's notification area goes away, its panel ended, or one starts: again, or
    // in place of one still there. Handled before the call returns.
    void NotificationAreaGoes();
    void NotificationAreaStarts();
    bool DismissMenu();
    // The system asks the program to end, as `kill -SIGNAL` does; handled before the call
    // returns. The program listens as the real one does, from Start on.
    void Signal(int sig);

    // What the user sees.
    HWND MainWindow() const;  // the first window the program opened
    HWND FrontWindow() const; // the newest visible top-level window
    HWND ActiveWindow() const;  // the window the keyboard works in
    int FocusedId() const;      // the control number of the focus; 0 when nothing has it
    std::vector<int> TabOrder(std::size_t presses);  // the focus now, then after each of that many Tabs
    std::vector<std::string> Labels(HWND window) const;  // UTF-8 texts of its static controls, in template order
    // What a screen reader is told: what a top-level window is; the UTF-8 text of the
    // control that names an edit, and the caption of the group box around a control (empty
    // when there is none).
    win::WindowRole Role(HWND window) const;
    std::string LabelOf(HWND window, int id) const;
    std::string GroupOf(HWND window, int id) const;
    std::string Text(int id) const;               // UTF-8 text of a main-window control
    std::string Text(HWND window, int id) const;  // ... of any window's control
    bool Checked(int id) const;                   // check mark in the window in front
    std::optional<TestDisplay::Box> OpenMessageBox() const;
    int OpenMessageBoxCount() const;
    const std::optional<win::MenuView>& OpenMenu() const { return m_display.OpenMenu(); }

    // What the program asked of the shell's notification area, call by call.
    struct ShellCall {
        DWORD message;
        NOTIFYICONDATAA data;
        BOOL result;
    };
    const std::vector<ShellCall>& ShellCalls() const { return m_shellCalls; }

    // Drops what has been recorded so far (shell calls, closed boxes, menus shown, the
    // service's requests) and the memory that held it, so that a long run measures the
    // program's memory rather than these records.
    void ForgetRecords();

    bool Finished() const { return m_display.Finished(); }
    int ExitStatus() const { return m_display.ExitStatus(); }

private:
    void Settle();
    void ExpectNothingLeft();

    TestDisplay m_display;
    std::shared_ptr<ScriptedRasService> m_ras;
    std::vector<ShellCall> m_shellCalls;
    bool m_started = false;
};

// Windows-1251 bytes of a UTF-8 text, for comparing with what the program holds.
std::string Cp1251(const std::string& utf8);
