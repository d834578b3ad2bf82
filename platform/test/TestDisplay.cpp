#include "test/TestDisplay.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "test/FixedTextExtent.h"

// AddressSanitizer, as g++ and clang++ each tell it.
#if defined(__SANITIZE_ADDRESS__)
#define TELVARIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TELVARIN_ASAN 1
#endif
#endif
#if defined(TELVARIN_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// As much as a thread of this machine gets; only what is used is ever backed by memory.
constexpr std::size_t kProgramStackSize = std::size_t{8} << 20;

// The display whose program is starting: makecontext passes its function no pointer.
TestDisplay* g_starting = nullptr;

[[noreturn]] void Fail(const char* what) {
    std::perror(what);
    std::abort();
}

}  // namespace

// A program that never ended leaves its frames on the stack; they are let go unrun.
TestDisplay::~TestDisplay() { ReleaseStack(); }

void TestDisplay::ReleaseStack() {
    if (!m_stack) return;
#if defined(TELVARIN_ASAN)
    // Its frames' red zones would else stay marked for whatever is mapped here next.
    ASAN_UNPOISON_MEMORY_REGION(m_stack, m_stackSize);
#endif
    munmap(m_stack, m_stackSize);
    m_stack = nullptr;
}

void TestDisplay::Start(std::function<int()> program) {
    m_programBody = std::move(program);
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    m_stackSize = kProgramStackSize + page;
    m_stack = mmap(nullptr, m_stackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                   -1, 0);
    if (m_stack == MAP_FAILED) {
        m_stack = nullptr;
        Fail("TestDisplay: the program's stack cannot be mapped");
    }
    // A guard page below the stack: running off its end faults at once.
    if (mprotect(m_stack, page, PROT_NONE) != 0) Fail("TestDisplay: the program's stack cannot be guarded");
    if (getcontext(&m_programContext) != 0) Fail("TestDisplay: getcontext");
    m_programContext.uc_stack.ss_sp = static_cast<char*>(m_stack) + page;
    m_programContext.uc_stack.ss_size = kProgramStackSize;
    m_programContext.uc_link = nullptr;  // RunProgram never returns
    makecontext(&m_programContext, &TestDisplay::RunProgram, 0);
    g_starting = this;
    ToProgram();
}

void TestDisplay::RunProgram() {
    TestDisplay* self = g_starting;
    g_starting = nullptr;
#if defined(TELVARIN_ASAN)
    __sanitizer_finish_switch_fiber(nullptr, &self->m_testStackBottom, &self->m_testStackSize);
#endif
    self->m_exitStatus = self->m_programBody();
    self->m_finished = true;
    self->ToTest();
    std::abort();  // a program that ended is never given the thread again
}

void TestDisplay::ToProgram() {
#if defined(TELVARIN_ASAN)
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, m_programContext.uc_stack.ss_sp, m_programContext.uc_stack.ss_size);
#endif
    if (swapcontext(&m_testContext, &m_programContext) != 0) Fail("TestDisplay: swapcontext");
#if defined(TELVARIN_ASAN)
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
}

void TestDisplay::ToTest() {
#if defined(TELVARIN_ASAN)
    // Leaving for good: the program's fake frames go with it.
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(m_finished ? nullptr : &fakeStack, m_testStackBottom, m_testStackSize);
#endif
    if (swapcontext(&m_programContext, &m_testContext) != 0) Fail("TestDisplay: swapcontext");
#if defined(TELVARIN_ASAN)
    __sanitizer_finish_switch_fiber(fakeStack, &m_testStackBottom, &m_testStackSize);
#endif
}

void TestDisplay::RunUntil(std::uint64_t tick) {
    if (m_finished) return;
    m_runUntil = std::max(tick, m_now);
    ToProgram();
}

void TestDisplay::Join() {
    if (m_finished) ReleaseStack();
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
    if (deadline && *deadline <= m_runUntil) {
        m_now = std::max(m_now, *deadline);
        return;
    }
    m_now = std::max(m_now, m_runUntil);
    ToTest();
}

void TestDisplay::NotificationAreaGoes() {
    m_notificationArea = false;
    win::input::NotificationAreaGone();
}

void TestDisplay::NotificationAreaStarts() {
    m_notificationArea = true;
    win::input::NotificationAreaStarted();
}
