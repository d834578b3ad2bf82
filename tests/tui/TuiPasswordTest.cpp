// What the text driver lets go of while it shows a password edit: no memory it frees may
// hold the password, or the password outlives its dialog in the driver's freed blocks. Every
// allocation of this test's process goes through the replacements below, which look into
// each block as it is freed while the driver works.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>

#include "tui/TuiDisplay.h"
#include "win/display.h"
#include "win/modal.h"
#include "win/resources.h"
#include "win/win32.h"

namespace {

std::string_view g_watchedFor;  // while set, what no freed block may hold
bool g_freedHolding = false;

void* Allocate(std::size_t size) noexcept { return std::malloc(size ? size : 1); }

void Release(void* block) noexcept {
    if (block && !g_watchedFor.empty() &&
        memmem(block, malloc_usable_size(block), g_watchedFor.data(), g_watchedFor.size()) != nullptr)
        g_freedHolding = true;
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* block = Allocate(size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }

namespace {

constexpr WORD kDialog = 900;
constexpr int kLabel = 1001, kPasswordEdit = 1002;
const win::DialogItemTemplate kItems[] = {
    {IDOK, win::ControlClass::Button, "OK", 110, 7, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {kLabel, win::ControlClass::Static, "Password", 10, 10, 40, 8, WS_VISIBLE | SS_LEFT},
    {kPasswordEdit, win::ControlClass::Edit, "", 55, 8, 50, 14,
     WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ES_PASSWORD},
};
const win::DialogTemplate kDialogs[] = {
    {kDialog, "Dial", 0, 0, 170, 40, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
     WS_EX_TOOLWINDOW | WS_EX_APPWINDOW, "MS Sans Serif", 8, kItems},
};

}  // namespace

const win::ResourceSet win::kProgramResources{kDialogs, {}, {}};

namespace {

// Longer than a string keeps in itself: its copies are blocks of their own, freed when let go of.
constexpr char kPassword[] = "correct horse battery staple";

INT_PTR DialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

void Pump(tuidriver::TuiDisplay& display) {
    while (win::InputPending()) win::PumpMessage();
    display.Render();
}

TEST(TuiPasswordTest, TheDriverFreesNoMemoryHoldingAPassword) {
    tuidriver::TuiDisplay display(nullptr, 80, 24);
    win::InstallDisplay(&display);
    const HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kDialog), nullptr, DialogProc, 0);
    ASSERT_TRUE(dialog);
    const HWND edit = GetDlgItem(dialog, kPasswordEdit);
    SetWindowTextA(edit, kPassword);
    ASSERT_TRUE(win::input::Focus(edit));
    Pump(display);
    const RECT field = display.ScreenRect(edit);

    using Key = tuidriver::Key;
    struct Case {
        const char* what;
        std::function<void()> driverDoes;
    };
    const Case cases[] = {
        {"drawn", [&] {
             display.WindowChanged(edit, win::Change::Text);
             display.Render();
         }},
        {"typed into", [&] { display.Press(Key{Key::Char, U'x'}); }},
        {"clicked", [&] { display.Press(Key{Key::Click, 0, field.left + 1, field.top}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_freedHolding = false;
        g_watchedFor = kPassword;
        c.driverDoes();
        g_watchedFor = {};
        EXPECT_FALSE(g_freedHolding);
        Pump(display);
    }
    DestroyWindow(dialog);
    Pump(display);
}

}  // namespace
