// The window-system core alone, on a display with no screen and no threads: the test
// builds windows from the templates below and drives the core itself. Whenever the core
// would wait for input, the display plays the next step of the test's script.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "win/display.h"
#include "win/win32.h"

namespace coretest {

inline constexpr WORD kMainTemplate = 300;   // a main window: hidden OK and Cancel, an edit, two buttons
inline constexpr WORD kOwnedTemplate = 301;  // a dialog: OK (default), Cancel, an edit
inline constexpr int kEdit = 10, kFirst = 11, kSecond = 12;
// Groups: radio buttons A to D (C disabled) from a WS_GROUP mark, then a check box and a lone
// radio button, each starting a group of its own.
inline constexpr WORD kGroupsTemplate = 302;
inline constexpr int kRadioA = 20, kRadioB = 21, kRadioC = 22, kRadioD = 23, kCheck = 24, kLoneRadio = 25;
// Keys: one control of each kind, every one a tab stop but the label: OK (default), Cancel,
// a push button, an edit, a read-only edit, a check box, two radio buttons in a group, a
// group box and a static label.
inline constexpr WORD kKeysTemplate = 303;
inline constexpr int kPush = 40, kKeysEdit = 41, kReadOnlyEdit = 42, kKeysCheck = 43, kRadio1 = 44, kRadio2 = 45,
                     kGroupBox = 46, kLabel = 47;
inline constexpr WORD kMenu = 400;  // one popup: "One", a separator, "Two"
inline constexpr UINT kCommandOne = 401, kCommandTwo = 402;

class ScriptedDisplay final : public win::Display {
public:
    std::uint64_t now = 0;
    std::deque<std::function<void()>> script;
    std::vector<std::pair<HWND, win::Change>> changes;

    std::uint64_t TickMilliseconds() override { return now; }
    std::int64_t WallSeconds() override { return 1'800'000'000; }
    POINT DialogBaseUnits(const char*, int) override { return {6, 13}; }
    // A fixed metric: a character 6 pixels wide, a line 13 tall; a line wider than the wrap
    // width is broken where it reaches it.
    POINT TextExtent(const char*, int, const std::string& cp1251, int wrapWidth) override;
    RECT WorkArea() override { return {0, 0, 1280, 1024}; }
    void WindowChanged(HWND hwnd, win::Change change) override { changes.emplace_back(hwnd, change); }
    void Wait(std::optional<std::uint64_t> deadline) override;

    std::vector<win::MenuView> menus;  // shown
    std::vector<HMENU> closed;         // taken away by the core
    bool trayArea = true;
    void ShowMenu(const win::MenuView& menu) override { menus.push_back(menu); }
    void CloseMenu(HMENU menu) override { closed.push_back(menu); }
    bool AddTrayIcon(const win::TrayIconView&) override { return trayArea; }
    std::vector<std::pair<HWND, UINT>> removedIcons;  // taken off the area by the core
    void RemoveTrayIcon(HWND window, UINT id) override { removedIcons.emplace_back(window, id); }
};

// Every message each dialog's procedure received, in order.
using MessageLog = std::map<std::uint32_t, std::vector<UINT>>;

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // Made with the recording procedure: OK and Cancel end the dialog with their number.
    HWND Create(WORD templateId, HWND owner = nullptr);
    HWND Item(HWND dialog, int id) const { return GetDlgItem(dialog, id); }
    // Takes and dispatches everything queued, painting included.
    void PumpQueued();
    int Count(HWND window, UINT message) const;
    std::vector<WORD> Commands(HWND window) const;  // command numbers it received

    ScriptedDisplay display;
};

// Runs inside the recording procedure before it records, for the message a test cares about.
extern std::function<void(HWND, UINT)> g_onMessage;

}  // namespace coretest
