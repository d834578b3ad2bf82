#include "tui/CursesTerminal.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "tui/StandardErrorLog.h"
#include "win/signals.h"

#undef Key  // ncurses has none, but be safe against macros of the same names
#undef Char

namespace tuidriver {

namespace {

// What gives the terminal back, prepared while the terminal is taken, so that a signal
// handler needs only write(2) and tcsetattr(3), which are async-signal-safe.
struct Restore {
    bool taken = false;
    termios saved{};
    char sequence[256]{};
    std::size_t length = 0;
};
Restore g_restore;
// How long after an Escape the rest of a key's sequence may come: as tmux waits by default.
// Over a slow link a key's bytes come tens of milliseconds apart, and one that came apart
// would be Escape, which ends the main window; an Escape alone takes this long to count.
constexpr int kEscapeDelayMs = 500;

int g_resizePipe[2] = {-1, -1};
// Set once the terminal is given back, or has gone and has no one to give it back to.
volatile sig_atomic_t g_ended = 0;

void Append(const char* s) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr) tigetstr's (char*)-1: not a string capability
    if (!s || s == reinterpret_cast<const char*>(-1)) return;
    const std::size_t n = std::strlen(s);
    if (g_restore.length + n >= sizeof g_restore.sequence) return;
    std::memcpy(g_restore.sequence + g_restore.length, s, n);
    g_restore.length += n;
}

// The way back for a process ending in a signal: the screen and modes, then the signal again.
void RestoreFromSignal(int sig) {
    if (g_restore.taken && !g_ended) {
        g_ended = 1;
        ssize_t ignored = write(STDOUT_FILENO, g_restore.sequence, g_restore.length);
        (void)ignored;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_restore.saved);
        GiveBackStandardErrorFromSignal();
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void OnResize(int) {
    const int saved = errno;
    const char byte = 'r';
    ssize_t ignored = write(g_resizePipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

// The normal end: ncurses gives the terminal back itself, and then it shows what was
// written on standard error meanwhile. A terminal that has gone is shown nothing.
void RestoreAtExit() {
    if (!g_restore.taken) return;
    if (g_ended) return GiveBackStandardError(false);
    g_ended = 1;
    endwin();
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_restore.saved);
    GiveBackStandardError(true);
}

// Whether standard input, as poll found it, is a terminal that has gone: hung up or closed,
// or at its end, readable with nothing to read.
bool AtItsEnd(const pollfd& in) {
    if (in.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    int queued = 0;
    return (in.revents & POLLIN) && (ioctl(in.fd, FIONREAD, &queued) != 0 || queued == 0);
}

void Handle(int sig, void (*handler)(int)) {
    struct sigaction action {};
    // A request to end that was ignored when the program started (nohup, a job started
    // with &) stays ignored; a fault cannot be.
    if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP || sig == SIGQUIT) {
        sigaction(sig, nullptr, &action);
        if (action.sa_handler == SIG_IGN) return;
    }
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = sig == SIGWINCH ? SA_RESTART : SA_RESETHAND;
    sigaction(sig, &action, nullptr);
}

attr_t CursesAttr(std::uint8_t attr) {
    attr_t out = A_NORMAL;
    if (attr & kBold) out |= A_BOLD;
    if (attr & kReverse) out |= A_REVERSE;
    if (attr & kUnderline) out |= A_UNDERLINE;
    if (attr & kDim) out |= A_DIM;
    return out;
}

class CursesTerminal final : public Terminal {
public:
    CursesTerminal() { UpdateSize(); }
    ~CursesTerminal() override { RestoreAtExit(); }

    int Width() override { return width_; }
    int Height() override { return height_; }

    void Show(const Screen& now, const Screen* before, const Area& drawn, std::optional<std::pair<int, int>> cursor) override {
        if (gone_) return;
        if (!before) clearok(stdscr, TRUE);
        const Area all{0, 0, std::min(now.Width(), width_), std::min(now.Height(), height_)};
        const Area area = before ? Area{std::max(drawn.left, 0), std::max(drawn.top, 0), std::min(drawn.right, all.right),
                                        std::min(drawn.bottom, all.bottom)}
                                 : all;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) {
                const Cell& cell = now.At(x, y);
                if (before && cell == before->At(x, y)) continue;
                const wchar_t ch[2] = {static_cast<wchar_t>(cell.ch), L'\0'};
                cchar_t c;
                setcchar(&c, ch, CursesAttr(cell.attr), 0, nullptr);
                // The last cell of the screen scrolls it on some terminals: written in place.
                if (y == height_ - 1 && x == width_ - 1) mvins_wch(y, x, &c);
                else mvadd_wch(y, x, &c);
            }
        if (cursor) {
            curs_set(1);
            move(cursor->second, cursor->first);
        } else {
            curs_set(0);
        }
        refresh();
    }

    std::optional<Key> NextKey() override {
        if (gone_) return std::nullopt;
        if (pendingResize_) {
            pendingResize_ = false;
            return Key{Key::Resize};
        }
        for (;;) {
            wint_t ch = 0;
            const int kind = wget_wch(stdscr, &ch);
            if (kind == ERR) return std::nullopt;
            if (kind == KEY_CODE_YES) {
                switch (ch) {
                case KEY_BTAB: return Key{Key::BackTab};
                case KEY_ENTER: return Key{Key::Enter};
                case KEY_BACKSPACE: return Key{Key::Backspace};
                case KEY_LEFT: return Key{Key::Left};
                case KEY_RIGHT: return Key{Key::Right};
                case KEY_UP: return Key{Key::Up};
                case KEY_DOWN: return Key{Key::Down};
                case KEY_F(4): return Key{Key::CloseBox};
                case KEY_RESIZE:
                    UpdateSize();
                    return Key{Key::Resize};
                case KEY_MOUSE: {
                    MEVENT event{};
                    if (getmouse(&event) == OK && (event.bstate & (BUTTON1_CLICKED | BUTTON1_PRESSED | BUTTON1_RELEASED))) {
                        // A press and its release make one click: the release is the click.
                        if (event.bstate & BUTTON1_PRESSED) continue;
                        return Key{Key::Click, 0, event.x, event.y};
                    }
                    continue;
                }
                default: continue;
                }
            }
            switch (ch) {
            case L'\t': return Key{Key::Tab};
            case L'\r':
            case L'\n': return Key{Key::Enter};
            case 0x1B:
                if (DropRestOfSequence()) continue;
                return Key{Key::Escape};
            case 0x7F:
            case 0x08: return Key{Key::Backspace};
            case 0x17: return Key{Key::CloseBox};  // Ctrl+W, as terminal programs close a window
            case 0x0C: return Key{Key::Repaint};   // Ctrl+L, as terminal programs draw the screen again
            default:
                if (ch < 0x20) continue;
                return Key{Key::Char, static_cast<char32_t>(ch)};
            }
        }
    }

    void WaitForKey(int timeoutMs) override {
        // A signal asking the program to end stops the wait too; the core takes it. A terminal
        // that has gone is readable for ever, and is no longer waited on.
        pollfd fds[3] = {{gone_ ? -1 : STDIN_FILENO, POLLIN, 0}, {g_resizePipe[0], POLLIN, 0}, {win::SignalWakeFd(), POLLIN, 0}};
        const int n = poll(fds, 3, timeoutMs);  // a negative fd is passed over
        if (n > 0 && !gone_ && AtItsEnd(fds[0])) {
            // Nothing is left to give back either: writing to it could only fail.
            gone_ = true;
            g_ended = 1;
        }
        if (n > 0 && (fds[1].revents & POLLIN)) {
            char buffer[64];
            while (read(g_resizePipe[0], buffer, sizeof buffer) > 0) {
            }
            // The handler is ours, not ncurses': ncurses learns the new size here.
            winsize size{};
            if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
                resize_term(size.ws_row, size.ws_col);
            UpdateSize();
            pendingResize_ = true;
        }
    }

    bool Gone() override { return gone_; }

private:
    // What came with an Escape: ncurses waits kEscapeDelayMs after one for the rest of the
    // keys it knows, so what is there now is the rest of one it does not know (or an Alt
    // with a key). That is dropped whole, and is no Escape; an Escape alone is the key.
    static bool DropRestOfSequence() {
        wint_t ch = 0;
        if (wget_wch(stdscr, &ch) == ERR) return false;
        if (ch == L'[') {
            // A control sequence: parameters and intermediates, then one final byte.
            while (wget_wch(stdscr, &ch) != ERR && !(ch >= 0x40 && ch <= 0x7E)) {
            }
        } else if (ch == L'O') {
            wget_wch(stdscr, &ch);
        }
        return true;
    }

    void UpdateSize() {
        getmaxyx(stdscr, height_, width_);
    }
    int width_ = 0, height_ = 0;
    bool pendingResize_ = false;
    bool gone_ = false;
};

bool Utf8Locale() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace

std::unique_ptr<Terminal> OpenCursesTerminal() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
    // The terminal speaks UTF-8 whatever the locale says of messages: Cyrillic needs it.
    if (!std::setlocale(LC_CTYPE, "") || !Utf8Locale()) std::setlocale(LC_CTYPE, "C.UTF-8");
    if (tcgetattr(STDIN_FILENO, &g_restore.saved) != 0) return nullptr;
    if (!newterm(nullptr, stdout, stdin)) return nullptr;
    if (pipe2(g_resizePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        endwin();
        return nullptr;
    }
    // The sequences that give the screen back; read from terminfo once, now.
    Append(tigetstr(const_cast<char*>("sgr0")));
    Append(tigetstr(const_cast<char*>("cnorm")));
    Append("\033[?1000l\033[?1002l\033[?1006l");  // mouse reporting off
    Append(tigetstr(const_cast<char*>("rmkx")));
    Append(tigetstr(const_cast<char*>("rmcup")));
    g_restore.taken = true;
    std::atexit(RestoreAtExit);
    TakeStandardError();
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        Handle(sig, RestoreFromSignal);
    Handle(SIGWINCH, OnResize);

    cbreak();  // Ctrl+C stays a signal, which gives the terminal back and ends the program
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(kEscapeDelayMs);
    mousemask(BUTTON1_CLICKED | BUTTON1_PRESSED | BUTTON1_RELEASED, nullptr);
    mouseinterval(0);
    return std::make_unique<CursesTerminal>();
}

}  // namespace tuidriver
