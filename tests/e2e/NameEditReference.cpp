// What the main window's name edit must look like with a given text ("Нет подключения"
// unless another is given), drawn by the driver's own widget for that edit with the text
// put in by Qt, past the program, the core and the code page. Prints the window's client
// size, the edit's rectangle in it and the received-bytes edit's rectangle, as the core
// computes them from the template, for the end-to-end test to crop its screenshots.
#include <QApplication>
#include <QLineEdit>

#include <cstdio>

#include "qt/QtDisplay.h"
#include "win/display.h"
#include "res/resource.h"
#include "win/win32.h"

namespace {

INT_PTR Inert(HWND, UINT, WPARAM, LPARAM) { return FALSE; }  // no focus, no texts of the program

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [TEXT]\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    qtdriver::QtDisplay display;
    win::InstallDisplay(&display);

    const HWND window = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_TELVARIN_DIALOG), nullptr, Inert, 0);
    const auto windowView = win::Describe(window);
    const auto editView = win::Describe(GetDlgItem(window, IDC_NAME));
    const auto receivedView = win::Describe(GetDlgItem(window, IDC_RECEIVED));
    auto* edit = qobject_cast<QLineEdit*>(display.WidgetFor(GetDlgItem(window, IDC_NAME)));
    if (!windowView || !editView || !receivedView || !edit) {
        std::fprintf(stderr, "no name edit in the main window\n");
        return 1;
    }
    edit->setText(QString::fromUtf8(argc == 3 ? argv[2] : "Нет подключения"));
    edit->setCursorPosition(0);

    const RECT w = windowView->rect, e = editView->rect, r = receivedView->rect;
    // Through the window, so that the corners show the dialog behind the edit's frame.
    if (!edit->window()->grab(edit->geometry()).save(QString::fromLocal8Bit(argv[1]))) return 1;
    std::printf("%ld %ld %ld %ld %ld %ld %ld %ld %ld %ld\n", long(w.right - w.left), long(w.bottom - w.top), long(e.left),
                long(e.top), long(e.right - e.left), long(e.bottom - e.top), long(r.left), long(r.top), long(r.right - r.left),
                long(r.bottom - r.top));
    DestroyWindow(window);
    return 0;
}
