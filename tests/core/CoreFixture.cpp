#include "CoreFixture.h"

#include <algorithm>
#include <stdexcept>

#include "test/FixedTextExtent.h"
#include "win/modal.h"
#include "win/resources.h"

namespace coretest {

namespace {

constexpr DWORD kVisibleTab = WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kFrame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

const win::DialogItemTemplate kMainItems[] = {
    {IDOK, win::ControlClass::Button, "OK", 10, 5, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
    {IDCANCEL, win::ControlClass::Button, "Cancel", 65, 5, 50, 14, WS_TABSTOP | BS_PUSHBUTTON},
    {kEdit, win::ControlClass::Edit, "", 10, 25, 60, 14, kVisibleTab | WS_BORDER},
    {kFirst, win::ControlClass::Button, "First", 80, 25, 50, 14, kVisibleTab | BS_PUSHBUTTON},
    {kSecond, win::ControlClass::Button, "Second", 80, 45, 50, 14, kVisibleTab | BS_PUSHBUTTON},
};
const win::DialogItemTemplate kOwnedItems[] = {
    {IDOK, win::ControlClass::Button, "OK", 10, 5, 50, 14, kVisibleTab | BS_DEFPUSHBUTTON},
    {IDCANCEL, win::ControlClass::Button, "Cancel", 65, 5, 50, 14, kVisibleTab | BS_PUSHBUTTON},
    {kEdit, win::ControlClass::Edit, "", 10, 25, 60, 14, kVisibleTab | WS_BORDER},
};
const win::DialogItemTemplate kGroupsItems[] = {
    {IDOK, win::ControlClass::Button, "OK", 10, 5, 50, 14, kVisibleTab | BS_DEFPUSHBUTTON},
    {kRadioA, win::ControlClass::Button, "A", 10, 25, 40, 10, kVisibleTab | WS_GROUP | BS_AUTORADIOBUTTON},
    {kRadioB, win::ControlClass::Button, "B", 10, 35, 40, 10, WS_VISIBLE | BS_AUTORADIOBUTTON},
    {kRadioC, win::ControlClass::Button, "C", 10, 45, 40, 10, WS_VISIBLE | WS_DISABLED | BS_AUTORADIOBUTTON},
    {kRadioD, win::ControlClass::Button, "D", 10, 55, 40, 10, WS_VISIBLE | BS_AUTORADIOBUTTON},
    {kCheck, win::ControlClass::Button, "Check", 60, 25, 50, 10, kVisibleTab | WS_GROUP | BS_AUTOCHECKBOX},
    {kLoneRadio, win::ControlClass::Button, "Lone", 60, 35, 50, 10, kVisibleTab | WS_GROUP | BS_AUTORADIOBUTTON},
};
const win::DialogItemTemplate kKeysItems[] = {
    {IDOK, win::ControlClass::Button, "OK", 10, 5, 50, 14, kVisibleTab | BS_DEFPUSHBUTTON},
    {IDCANCEL, win::ControlClass::Button, "Cancel", 65, 5, 50, 14, kVisibleTab | BS_PUSHBUTTON},
    {kPush, win::ControlClass::Button, "Push", 120, 5, 50, 14, kVisibleTab | BS_PUSHBUTTON},
    {kKeysEdit, win::ControlClass::Edit, "", 10, 25, 60, 14, kVisibleTab | WS_BORDER},
    {kReadOnlyEdit, win::ControlClass::Edit, "", 80, 25, 60, 14, kVisibleTab | WS_BORDER | ES_READONLY},
    {kKeysCheck, win::ControlClass::Button, "Check", 10, 45, 50, 10, kVisibleTab | WS_GROUP | BS_AUTOCHECKBOX},
    {kRadio1, win::ControlClass::Button, "One", 10, 60, 50, 10, kVisibleTab | WS_GROUP | BS_AUTORADIOBUTTON},
    {kRadio2, win::ControlClass::Button, "Two", 10, 70, 50, 10, WS_VISIBLE | BS_AUTORADIOBUTTON},
    {kGroupBox, win::ControlClass::Button, "Group", 70, 45, 80, 40, kVisibleTab | WS_GROUP | BS_GROUPBOX},
    {kLabel, win::ControlClass::Static, "Label", 80, 60, 50, 10, WS_VISIBLE},
};
const win::MenuItemTemplate kPopupItems[] = {{"One", kCommandOne, {}}, {nullptr, 0, {}}, {"Two", kCommandTwo, {}}};
const win::MenuItemTemplate kMenuItems[] = {{"POPUP", 0, kPopupItems}};
const win::MenuResource kMenus[] = {{kMenu, kMenuItems}};

const win::DialogTemplate kDialogs[] = {
    {kMainTemplate, "Main", 0, 0, 140, 70, kFrame | WS_VISIBLE, WS_EX_APPWINDOW, "MS Sans Serif", 8, kMainItems},
    {kOwnedTemplate, "Owned", 0, 0, 120, 50, kFrame, WS_EX_TOOLWINDOW, "MS Sans Serif", 8, kOwnedItems},
    {kGroupsTemplate, "Groups", 0, 0, 120, 70, kFrame | WS_VISIBLE, WS_EX_APPWINDOW, "MS Sans Serif", 8, kGroupsItems},
    {kKeysTemplate, "Keys", 0, 0, 180, 90, kFrame | WS_VISIBLE, WS_EX_APPWINDOW, "MS Sans Serif", 8, kKeysItems},
};

MessageLog g_log;
std::map<std::uint32_t, std::vector<WORD>> g_commands;

INT_PTR RecordingProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    if (g_onMessage) g_onMessage(dialog, msg);
    g_log[dialog.value].push_back(msg);
    if (msg == WM_COMMAND) {
        g_commands[dialog.value].push_back(LOWORD(wParam));
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    // TRUE for WM_INITDIALOG leaves the first focus to the dialog manager; FALSE leaves any other
    // message to the default handling.
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

}  // namespace

std::function<void(HWND, UINT)> g_onMessage;

// The script goes before the deadline, so time stands still while steps remain. With now at 0, a
// deadline of 500 and one step left, the first call plays the step and the second sets now to 500.
void ScriptedDisplay::Wait(std::optional<std::uint64_t> deadline) {
    if (!script.empty()) {
        // Taken off the queue before it runs, because a step may itself make the core wait and
        // would otherwise be played again.
        const auto step = std::move(script.front());
        script.pop_front();
        step();
        return;
    }
    if (deadline) {
        now = *deadline;
        return;
    }
    // With no step and no deadline nothing could ever wake the core, so the test fails here
    // instead of hanging.
    throw std::runtime_error("the core waits for input that the test's script does not give");
}

POINT ScriptedDisplay::TextExtent(const char*, int, const std::string& cp1251, int wrapWidth) {
    return testdriver::FixedTextExtent(cp1251, wrapWidth, POINT{6, 13});
}

void CoreTest::SetUp() {
    win::InstallDisplay(&display);
    g_log.clear();
    g_commands.clear();
    g_onMessage = nullptr;
}

void CoreTest::TearDown() {
    // Cleared before the windows go: destroying them can still send messages, and the hook may
    // refer to locals of a test body that has ended.
    g_onMessage = nullptr;
    for (HWND window : win::TopLevelWindows()) DestroyWindow(window);
    if (win::CurrentContents().quitPending) {
        MSG quit;
        GetMessageA(&quit, nullptr, 0, 0);
    }
    const win::Contents left = win::CurrentContents();
    EXPECT_EQ(left.windows, 0u);
    EXPECT_EQ(left.timers, 0u);
    EXPECT_EQ(left.queuedMessages, 0u);
    // The display is a member of the fixture and dies with it, so the core must not keep its
    // address.
    win::InstallDisplay(nullptr);
}

HWND CoreTest::Create(WORD templateId, HWND owner) {
    return CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId), owner, RecordingProc, 0);
}

// Until the core would wait; then a message for no window ends the pumping.
void CoreTest::PumpQueued() {
    bool idle = false;
    // Put at the front, so it runs before the test's own steps, which stay in the script for
    // later.
    display.script.push_front([&] {
        idle = true;
        // Gives the waiting core a message to take; otherwise it would wait again and use up a
        // step of the test or move the clock.
        PostMessageA(nullptr, WM_NULL, 0, 0);
    });
    while (!idle || win::CurrentContents().queuedMessages > 0) win::PumpMessage();
}

int CoreTest::Count(HWND window, UINT message) const {
    const auto it = g_log.find(window.value);
    if (it == g_log.end()) return 0;
    return static_cast<int>(std::count(it->second.begin(), it->second.end(), message));
}

std::vector<WORD> CoreTest::Commands(HWND window) const {
    const auto it = g_commands.find(window.value);
    return it == g_commands.end() ? std::vector<WORD>{} : it->second;
}

}  // namespace coretest

const win::ResourceSet win::kProgramResources{coretest::kDialogs, {}, coretest::kMenus};
