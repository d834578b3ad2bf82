// The telvarin executable: the class library runs the program over the Qt display driver
// on a desktop, or over the text driver, a module loaded then, in a terminal.
#include <QApplication>
#include <QIcon>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <variant>
#include <vector>

#include "ras/DialEnding.h"
#include "ras/DialWatch.h"
#include "telvarin_version.h"
#include "qt/QtDisplay.h"
#include "main/DriverChoice.h"
#include "main/PlatformChoice.h"
#include "mfc/mfc.h"
#include "tui/TextModule.h"
#include "win/display.h"
#include "win/signals.h"

namespace {

// The program's own status, or the shell's 128 + N when signal N ended it.
int EndStatus(int status) {
    const int sig = win::EndingSignal();
    return sig ? 128 + sig : status;
}

// The signals that end the program end a dial in progress too, at once, rather than when the
// modem gives up.
void EndOnSignalsEvenWhileDialing() {
    win::EndOnSignals();
    ras::EndDialsWhenReadable(win::SignalWakeFd());
}

// Where the text driver's module is: the first folder on the executable's own library search
// path (LD_LIBRARY_PATH, its run path, the system's) that holds it, as the loader searches
// for a library the executable opens: the private library directory, in the build tree as
// once installed. dlopen with the name alone would search the run path of the code that
// calls it, which under the sanitizers is their interceptor, not telvarin. The name alone
// when no folder holds it: dlopen then says what is missing.
std::string TextModulePath() {
    constexpr char kName[] = TELVARIN_TEXT_MODULE;
    void* self = dlopen(nullptr, RTLD_NOW);
    Dl_serinfo size{};
    if (!self || dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0) return kName;
    std::vector<Dl_serinfo> buffer(size.dls_size / sizeof(Dl_serinfo) + 1);
    Dl_serinfo* search = buffer.data();
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, search) != 0 || dlinfo(self, RTLD_DI_SERINFO, search) != 0) return kName;
    for (unsigned i = 0; i < search->dls_cnt; ++i) {
        std::string path = std::string(search->dls_serpath[i].dls_name) + "/" + kName;
        if (access(path.c_str(), F_OK) == 0) return path;
    }
    return kName;
}

// The text driver is a module of its own, loaded here and nowhere else: on a desktop the
// process maps neither it nor ncurses.
int RunInTerminal() {
    void* module = dlopen(TextModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto open =
        module ? reinterpret_cast<decltype(&telvarin_text_open_display)>(dlsym(module, tuidriver::kModuleEntry)) : nullptr;
    if (!open) {
        const char* why = dlerror();
        std::fprintf(stderr, "telvarin: cannot start: the text driver (%s) cannot be loaded: %s\n", TELVARIN_TEXT_MODULE,
                     why ? why : "it has no entry point");
        return start::kNoDisplayStatus;
    }
    // Never destroyed, and the module never unloaded: the core may still tell the display of
    // windows while the process ends, and ExitProcess ends it without unwinding main. The
    // terminal goes back at exit.
    static win::Display* const display = open();
    if (!display) {
        std::fputs("telvarin: cannot start: the terminal cannot be driven (TERM unknown?)\n", stderr);
        return start::kNoDisplayStatus;
    }
    win::InstallDisplay(display);
    EndOnSignalsEvenWhileDialing();  // after the terminal's own handlers, which give it back on a second
    ras::WatchDials([](bool dialing) { display->SetBusy(dialing); });
    const int status = AfxWinMain();
    ras::WatchDials(nullptr);
    return EndStatus(status);
}

// What every program of the system answers before it opens anything. The program itself
// reads no command line; these two are the executable's.
constexpr char kUsage[] =
    "Usage: telvarin [--help | --version]\n"
    "A dial-up connection monitor and dialer, on the desktop or in a terminal.\n"
    "It takes no other option: TELVARIN_RAS chooses the line (pppd, the default; simulated;\n"
    "none), TELVARIN_DISPLAY the display (qt or text). See telvarin(1).\n";

// An answer to the command line when it asks for one, or the status to end with.
std::optional<int> AnswerCommandLine(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    const std::string_view option = argv[1];
    if (argc == 2 && (option == "--help" || option == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && option == "--version") {
        std::printf("telvarin %s\n", TELVARIN_VERSION);
        return 0;
    }
    std::fprintf(stderr, "telvarin: unknown option '%s'\nTry 'telvarin --help'.\n", argc == 2 ? argv[1] : argv[argc - 1]);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto answered = AnswerCommandLine(argc, argv)) return *answered;
    const start::Surroundings around = start::CurrentSurroundings();
    switch (start::ChooseDriver(around)) {
    case start::Driver::Text: return RunInTerminal();
    case start::Driver::None:
        std::fputs(start::NoDriverReason(around), stderr);
        return start::kNoDisplayStatus;
    case start::Driver::Qt: break;
    }
    // Qt aborts when the platform it picks cannot start: the choice is made first.
    const auto platform = start::ChoosePlatform(start::CurrentPlatformSurroundings());
    if (const auto* none = std::get_if<start::NoPlatform>(&platform)) {
        std::fputs(none->reason.c_str(), stderr);
        return start::kNoDisplayStatus;
    }
    if (const auto* platforms = std::get_if<std::string>(&platform); platforms && !platforms->empty()) {
        setenv("QT_QPA_PLATFORM", platforms->c_str(), 1);
    }
    // On X11 the windows go to the server over the connection, not through shared memory.
    // They are small, and a second's change is a few fields: with shared memory, every paint
    // of a place painted before waits on a round trip to the server, two more wake-ups of
    // the process each second for as long as a link is up. Unless the user chose otherwise.
    setenv("QT_XCB_NO_MITSHM", "1", 0);
    // A display that goes away while Qt writes to it is Qt's to report ("The X11 connection
    // broke", status 1), not a silent end by SIGPIPE; the pppd a dial starts gets it back.
    std::signal(SIGPIPE, SIG_IGN);
    // Qt gets only the program's name.
    static int qtArgc = 1;
    static char* qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setQuitOnLastWindowClosed(false);  // the program decides when it ends
    // The running program belongs to telvarin.desktop: WM_CLASS "telvarin", "Telvarin" (the
    // entry's StartupWMClass), the Wayland app id, and the theme's icon where no window has one.
    QApplication::setApplicationName(QStringLiteral("Telvarin"));
    QApplication::setDesktopFileName(QStringLiteral("telvarin"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("telvarin")));

    EndOnSignalsEvenWhileDialing();
    qtdriver::QtDisplay display;
    win::InstallDisplay(&display);
    ras::WatchDials([&display](bool dialing) { display.SetBusy(dialing); });
    const int status = AfxWinMain();
    ras::WatchDials(nullptr);
    return EndStatus(status);
}
